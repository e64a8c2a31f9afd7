#include "capture/UiCall.h"

#include <QMetaObject>

#include <deque>

namespace ardyn {

struct TUiCall::Job {
    std::function<void()> fn;
    bool running = false;
    bool done = false;
    bool abandoned = false;
};

// Calls travel through a queue under our own mutex; the event posted to the
// user-interface thread carries nothing but "take the next call". So every
// byte a capture thread hands over is passed under a lock that the race
// checker sees, not only under the event queue's lock inside Qt.
struct TUiCall::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool cancelled = false;
    bool held = false;
    std::deque<std::shared_ptr<TUiCall::Job>> queue;
};

class TUiCallDispatcher : public QObject {
    Q_OBJECT
public:
    TUiCallDispatcher(std::shared_ptr<TUiCall::Shared> shared, QObject* parent)
        : QObject(parent), shared_(std::move(shared)) {}

    // User-interface thread: runs the oldest queued call (one per event, so
    // a box's own loop inside a call runs the calls after it in order).
    Q_INVOKABLE void takeNext() {
        std::shared_ptr<TUiCall::Job> job;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->queue.empty() || shared_->held)
                return;
            job = shared_->queue.front();
            shared_->queue.pop_front();
            if (job->abandoned || shared_->cancelled)
                return;
            job->running = true;
        }
        job->fn(); // without the lock: it may show a box, whose loop runs other calls
        std::lock_guard lock(shared_->mutex);
        job->done = true;
        shared_->cv.notify_all();
    }

private:
    std::shared_ptr<TUiCall::Shared> shared_;
};

TUiCall::TUiCall(QObject* ui) : shared_(std::make_shared<Shared>()), ui_(ui) {
    if (ui)
        dispatcher_ = new TUiCallDispatcher(shared_, ui);
}

TUiCall::~TUiCall() {
    cancel();
    if (dispatcher_)
        dispatcher_->deleteLater();
}

bool TUiCall::enqueue(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->cancelled || !ui_ || !dispatcher_)
            return false;
        shared_->queue.push_back(job);
    }
    QMetaObject::invokeMethod(dispatcher_.data(), "takeNext", Qt::QueuedConnection);
    return true;
}

bool TUiCall::run(const std::function<void()>& fn) {
    auto job = std::make_shared<Job>();
    job->fn = fn;
    if (!enqueue(job))
        return false;
    std::unique_lock lock(shared_->mutex);
    // A call that began runs to its end; one that did not is abandoned on a cancel.
    shared_->cv.wait(lock, [&] { return job->done || (shared_->cancelled && !job->running); });
    if (!job->done)
        job->abandoned = true;
    return job->done;
}

void TUiCall::post(std::function<void()> fn) {
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    enqueue(job);
}

void TUiCall::hold(bool held) {
    std::size_t waiting = 0;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->held = held;
        waiting = shared_->queue.size();
    }
    // Each waiting call gets the event its posting could not use.
    if (!held && dispatcher_) {
        for (std::size_t i = 0; i < waiting; ++i)
            QMetaObject::invokeMethod(dispatcher_.data(), "takeNext", Qt::QueuedConnection);
    }
}

void TUiCall::cancel() {
    std::lock_guard lock(shared_->mutex);
    shared_->cancelled = true;
    shared_->queue.clear();
    shared_->cv.notify_all();
}

} // namespace ardyn

#include "UiCall.moc"
