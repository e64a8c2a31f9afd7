#pragma once

// The signal displays the IQ thread feeds, in their order (vector diagram,
// panorama, spectrum, histogram). Each display registers how to tell whether
// it is visible and how it takes a block; the IQ thread is told to hand
// blocks over only while some display is visible.

#include "capture/IQRWThreadUnit.h"

#include <functional>
#include <vector>

namespace ardyn {

class TIqDisplayHub : public IIqDisplays {
public:
    struct Display {
        std::function<bool()> visible;
        std::function<void(const std::uint8_t*, std::uint32_t)> deliver;
    };

    void add(Display display) { displays_.push_back(std::move(display)); }
    // The thread that takes the wish (null: none yet).
    void setThread(TRWThread_IQ* thread) {
        thread_ = thread;
        visibilityChanged();
    }
    // A display was shown or hidden.
    void visibilityChanged() {
        if (thread_)
            thread_->setDisplaysWanted(wanted());
    }
    bool wanted() const {
        for (const Display& d : displays_)
            if (d.visible())
                return true;
        return false;
    }

    void deliverIq(const std::uint8_t* data, std::uint32_t length) override {
        for (const Display& d : displays_)
            if (d.visible())
                d.deliver(data, length);
    }

private:
    std::vector<Display> displays_;
    TRWThread_IQ* thread_ = nullptr;
};

} // namespace ardyn
