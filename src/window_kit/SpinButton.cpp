/*
 * Stacks two arrow buttons without gaps and passes their clicks on as the widget's own upClick and
 * downClick signals; being children of the widget, the buttons are deleted with it.
 */
#include "window_kit/SpinButton.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace ardyn {

TSpinButton::TSpinButton(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    // A name of sbTime gives sbTimeUp and sbTimeDown.
    up_->setObjectName(name + QStringLiteral("Up"));
    up_->setArrowType(Qt::UpArrow);
    up_->setFixedSize(16, 11);
    down_ = new QToolButton(this);
    down_->setObjectName(name + QStringLiteral("Down"));
    down_->setArrowType(Qt::DownArrow);
    down_->setFixedSize(16, 11);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, &TSpinButton::upClick);
    connect(down_, &QToolButton::clicked, this, &TSpinButton::downClick);
}

} // namespace ardyn
