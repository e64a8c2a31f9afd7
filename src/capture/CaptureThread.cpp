#include "capture/CaptureThread.h"

#include "device/ArdynHWClass.h"
#include "platform/ThreadPriority.h"
#include "platform/ThreadScheduling.h"

#include <QStringList>

#include <mutex>
#include <string>
#include <utility>

#include <pthread.h>

#include <cstring>

namespace ardyn {

namespace {

// What a capture thread asks for: a stall of it costs the DMA ring's few
// milliseconds of room.
constexpr int kCaptureRealTimePriority = 10;
constexpr int kCaptureNiceSteps = 10;
// Its recorder's writers: one step below, above everything else the machine
// runs, so a busy machine costs them no more than the queue absorbs.
constexpr int kWriterRealTimePriority = kCaptureRealTimePriority - 1;

// The name a thread shows in the system's tools (top -H, /proc).
void nameCallingThread(const std::string& name) {
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

} // namespace

// What the writer threads got, told on the user-interface thread through
// the capture thread's calls; a writer that starts before anyone listens is
// told once someone does.
struct TCaptureThread::WriterPriority {
    explicit WriterPriority(TUiCall& u) : ui(u) {}
    std::mutex mutex;
    std::function<void(const QString&)> say;
    TUiCall& ui; // outlives the recorder, whose writers tell
    QStringList untold;

    void tell(const QString& text) {
        std::lock_guard lock(mutex);
        if (!say) {
            untold.append(text);
            return;
        }
        ui.post([say = say, text] { say(text); });
    }
    void listen(std::function<void(const QString&)> s) {
        std::lock_guard lock(mutex);
        say = std::move(s);
        if (!say)
            return;
        for (const QString& text : std::exchange(untold, {}))
            ui.post([say = say, text] { say(text); });
    }
};

TCaptureThread::TCaptureThread(TArdynHWClass& hw, int dma, std::uint32_t buffersPerChannel, int stream,
                               const TarvoLibrary& tarvo, TNetworkManager& network, QObject* ui)
    : hw_(hw), dma_(dma), n_(buffersPerChannel), ui_(ui), writerPriority_(std::make_shared<WriterPriority>(ui_)),
      recorder_(stream, tarvo, network, recordingQueueBudget(),
                [priority = writerPriority_, stream] {
                    nameCallingThread(stream == 8 ? std::string("ardyn-wr-iq")
                                                  : "ardyn-wr-dmd" + std::to_string(stream));
                    const TThreadPriority granted =
                        raiseCallingThreadPriority(kWriterRealTimePriority, kCaptureNiceSteps);
                    priority->tell(describeThreadPriority(granted));
                }) {
    if (!event_.open(TNamedEvent::nameOf(hw.SlotNum, dma)))
        finished_.store(true, std::memory_order_release);
}

void TCaptureThread::onWriterPriority(std::function<void(const QString&)> say) {
    writerPriority_->listen(std::move(say));
}

std::uint32_t TCaptureThread::ringBufferBytes() const {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    return hw_.readBufferDescriptor(n_ * static_cast<std::uint32_t>(dma_), data, length) ? length : 0;
}

TCaptureThread::~TCaptureThread() {
    Terminate();
}

void TCaptureThread::start() {
    if (finished() || thread_.joinable())
        return;
    thread_ = std::thread([this] {
        nameCallingThread(dma_ == 1 ? std::string("ardyn-iq") : "ardyn-dmd" + std::to_string(dma_ / 2));
        const TThreadPriority granted = raiseCallingThreadPriority(kCaptureRealTimePriority, kCaptureNiceSteps);
        if (sayPriority_)
            ui_.post([say = sayPriority_, text = describeThreadPriority(granted)] { say(text); });
        Execute();
        finished_.store(true, std::memory_order_release);
    });
}

void TCaptureThread::markTransfer(bool recordingGoesOn) {
    std::uint32_t counter = 0;
    if (hw_.readInterruptCount(static_cast<std::uint32_t>(dma_), counter) != 0)
        return;
    // Only the user-interface thread writes the mark.
    transferMark_.store(packTransferMark(nextTransferMark(transferMark(), counter, recordingGoesOn)),
                        std::memory_order_release);
}

void TCaptureThread::beginFollowing(TRingFollower& follower) {
    std::uint32_t counter = 0;
    hw_.readInterruptCount(static_cast<std::uint32_t>(dma_), counter);
    follower.begin(counter, transferMark());
}

bool TCaptureThread::copyWhole(const TRingFollower& follower, const TRingFollower::Buffer& b,
                               std::vector<std::uint8_t>& into) {
    // Counter first, then the mark: a new transfer's mark is set before it
    // fills anything the counter shows.
    std::uint32_t counter = 0;
    if (hw_.readInterruptCount(static_cast<std::uint32_t>(dma_), counter) != 0 ||
        !follower.whole(b, counter, transferMark()))
        return false;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    if (!hw_.readBufferDescriptor(n_ * static_cast<std::uint32_t>(dma_) + b.slot, data, length))
        return false;
    if (into.size() < length)
        into.resize(length);
    std::memcpy(into.data(), data, length);
    copyLength_ = length;
    // The board may have come round to the slot while it was copied.
    return hw_.readInterruptCount(static_cast<std::uint32_t>(dma_), counter) == 0 &&
           follower.whole(b, counter, transferMark());
}

void TCaptureThread::Terminate() {
    terminate_.store(true, std::memory_order_release);
    ui_.cancel();     // a call it waits for is released
    event_.signal();  // a wait for the driver ends now
    if (thread_.joinable())
        thread_.join();
    recorder_.close();
    finished_.store(true, std::memory_order_release);
}

} // namespace ardyn
