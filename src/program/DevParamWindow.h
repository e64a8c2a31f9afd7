#pragma once

// The device-parameters window: the probed details of one board in read-only
// fields. A small tool window that closes itself when it loses the focus.

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;

namespace ardyn {

struct DevsParams;

class TfmDevParam : public QWidget {
    Q_OBJECT
public:
    // embedded: a frame inside another window (it does not close itself).
    explicit TfmDevParam(QWidget* parent = nullptr, bool embedded = false);

    // Fills the fields from a record ("-" everywhere but the number for the demo row).
    void setRecord(const DevsParams& record);
    // Labels in a language (0 Russian, 1 English).
    void setLanguage(int language);
    // Shows the record beside the given window.
    void showRecord(const DevsParams& record, QWidget* over);
    // Where a window of the given frame size goes beside another window's
    // frame: to its right, else to its left, always wholly on the screen.
    static QPoint placeBeside(const QRect& window, const QSize& size, const QRect& screen);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::array<QLineEdit*, 7> fields_{};
    bool embedded_ = false;
};

} // namespace ardyn
