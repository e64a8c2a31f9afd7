#pragma once

// An up/down button pair (a spin button without a value of its own).

#include <QWidget>

class QToolButton;

namespace ardyn {

class TSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TSpinButton(const QString& name, QWidget* parent = nullptr);
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void upClick();
    void downClick();

private:
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace ardyn
