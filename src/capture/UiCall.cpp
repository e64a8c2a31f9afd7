#include "capture/UiCall.h"

#include <QMetaObject>

namespace ardyn {

struct TUiCall::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool cancelled = false;
};

TUiCall::TUiCall(QObject* ui) : shared_(std::make_shared<Shared>()), ui_(ui) {}

TUiCall::~TUiCall() {
    cancel();
}

bool TUiCall::run(const std::function<void()>& fn) {
    struct Job {
        bool running = false;
        bool done = false;
        bool abandoned = false;
    };
    auto job = std::make_shared<Job>();
    auto shared = shared_;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->cancelled || !ui_)
            return false;
    }
    QMetaObject::invokeMethod(
        ui_.data(),
        [shared, job, fn] {
            {
                std::lock_guard lock(shared->mutex);
                if (job->abandoned || shared->cancelled)
                    return;
                job->running = true;
            }
            fn(); // without the lock: it may show a box, whose loop runs other calls
            std::lock_guard lock(shared->mutex);
            job->done = true;
            shared->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared->mutex);
    // A call that began runs to its end; one that did not is abandoned on a cancel.
    shared->cv.wait(lock, [&] { return job->done || (shared->cancelled && !job->running); });
    if (!job->done)
        job->abandoned = true;
    return job->done;
}

void TUiCall::post(std::function<void()> fn) {
    auto shared = shared_;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->cancelled || !ui_)
            return;
    }
    QMetaObject::invokeMethod(
        ui_.data(),
        [shared, fn = std::move(fn)] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->cancelled)
                    return;
            }
            fn();
        },
        Qt::QueuedConnection);
}

void TUiCall::cancel() {
    std::lock_guard lock(shared_->mutex);
    shared_->cancelled = true;
    shared_->cv.notify_all();
}

} // namespace ardyn
