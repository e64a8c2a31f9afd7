#pragma once

// The signal displays the IQ thread feeds, in their order (vector diagram,
// panorama, spectrum, histogram). Each display is a window that takes a
// block while it is visible; the hub watches the windows being shown and
// hidden and tells the IQ thread whether any display wants data. A window
// destroyed before the hub (at the program's end) simply drops out.

#include "capture/IQRWThreadUnit.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace ardyn {

class TIqDisplayHub : public QObject, public IIqDisplays {
public:
    // A display takes a buffer (bytes), told how many bytes of the stream went
    // by unseen before it.
    using Deliver = std::function<void(const std::uint8_t*, std::uint32_t, std::uint64_t missedBytes)>;

    void add(QWidget* window, Deliver deliver) {
        displays_.push_back({window, std::move(deliver)});
        window->installEventFilter(this);
    }
    // The thread that takes the wish (null: none yet).
    void setThread(TRWThread_IQ* thread) {
        thread_ = thread;
        visibilityChanged();
    }
    bool wanted() const {
        for (const Display& d : displays_)
            if (d.window && d.window->isVisible())
                return true;
        return false;
    }

    void deliverIq(const std::uint8_t* data, std::uint32_t length, std::uint64_t missedBytes) override {
        for (const Display& d : displays_)
            if (d.window && d.window->isVisible())
                d.deliver(data, length, missedBytes);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            visibilityChanged();
        return false;
    }

private:
    struct Display {
        QPointer<QWidget> window; // null once the window is gone
        Deliver deliver;
    };
    void visibilityChanged() {
        if (thread_)
            thread_->setDisplaysWanted(wanted());
    }

    std::vector<Display> displays_;
    TRWThread_IQ* thread_ = nullptr;
};

} // namespace ardyn
