#pragma once

// A board driver's named event: the POSIX named semaphore
// "/kvbus<slot>evnt<dma>" that the driver posts when it filled buffers of a
// DMA channel. The capture threads wait on it with a time-out.

#include <string>

namespace ardyn {

class TNamedEvent {
public:
    TNamedEvent() = default;
    ~TNamedEvent();
    TNamedEvent(const TNamedEvent&) = delete;
    TNamedEvent& operator=(const TNamedEvent&) = delete;

    // The event of a DMA channel of the board in a slot.
    static std::string nameOf(int slot, int dma);

    // Opens an existing event; false when the driver has none of that name.
    bool open(const std::string& name);
    bool isOpen() const { return sem_ != nullptr; }
    // Waits until the event is signalled (true) or the time-out passed (false).
    bool wait(int milliseconds);
    // Signals the event: a thread waiting on it wakes at once (to end).
    void signal();

private:
    void* sem_ = nullptr; // sem_t*
};

} // namespace ardyn
