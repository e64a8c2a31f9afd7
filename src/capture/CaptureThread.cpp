#include "capture/CaptureThread.h"

#include "device/ArdynHWClass.h"
#include "platform/ThreadPriority.h"

namespace ardyn {

namespace {

// What a capture thread asks for: a stall of it costs the DMA ring's few
// milliseconds of room.
constexpr int kCaptureRealTimePriority = 10;
constexpr int kCaptureNiceSteps = 10;

} // namespace

TCaptureThread::TCaptureThread(TArdynHWClass& hw, int dma, std::uint32_t buffersPerChannel, int stream,
                               const TarvoLibrary& tarvo, TNetworkManager& network, QObject* ui)
    : hw_(hw), n_(buffersPerChannel), recorder_(stream, tarvo, network), ui_(ui) {
    if (!event_.open(TNamedEvent::nameOf(hw.SlotNum, dma)))
        finished_.store(true, std::memory_order_release);
}

TCaptureThread::~TCaptureThread() {
    Terminate();
}

void TCaptureThread::start() {
    if (finished() || thread_.joinable())
        return;
    thread_ = std::thread([this] {
        const TThreadPriority granted = raiseCallingThreadPriority(kCaptureRealTimePriority, kCaptureNiceSteps);
        if (sayPriority_)
            ui_.post([say = sayPriority_, text = describeThreadPriority(granted)] { say(text); });
        Execute();
        finished_.store(true, std::memory_order_release);
    });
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
