#pragma once

// Calls from a capture thread onto the user-interface thread. run() waits
// until the call has run there, as the displays and the end of a delayed
// write need; post() does not wait. A shutdown cancels: a capture thread
// waiting in run() is released at once, and a call that has not run yet
// never runs afterwards, so the user-interface thread can stop and join a
// capture thread at any time without either waiting for the other.

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ardyn {

class TUiCallDispatcher;

class TUiCall {
public:
    // ui: an object living in the user-interface thread.
    explicit TUiCall(QObject* ui);
    ~TUiCall();
    TUiCall(const TUiCall&) = delete;
    TUiCall& operator=(const TUiCall&) = delete;

    // Capture thread: runs fn on the user-interface thread and waits. False,
    // and fn not run (nor ever to run), when cancelled.
    bool run(const std::function<void()>& fn);
    // Capture thread: queues fn to run on the user-interface thread (unless
    // cancelled first) and goes on.
    void post(std::function<void()> fn);
    // User-interface thread: releases a waiting run(); later calls return
    // false at once and queued ones do not run.
    void cancel();
    // User-interface thread: while held, calls wait in their queue (a modal
    // loop of the user-interface thread runs none of them); released, they
    // run in their order.
    void hold(bool held);

    struct Shared;
    struct Job;

private:
    bool enqueue(const std::shared_ptr<Job>& job);

    std::shared_ptr<Shared> shared_;
    QPointer<QObject> ui_;
    QPointer<TUiCallDispatcher> dispatcher_;
};

} // namespace ardyn
