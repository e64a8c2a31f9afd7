/*
 * Builds a QMessageBox from a request, runs it in its own event loop and turns the button pressed
 * into a MessageResult. While that loop runs, the box stands in a list shared by all instances,
 * where openBox() reads the latest request and answerOpenBox() presses a button of the latest box;
 * both find something only when called from within such a loop. Requests that repeat an open
 * notice, or come when modal loops are refused, are answered without a box.
 */
#include "window_kit/QtMessageBox.h"

#include "app/ModalScope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

#include <utility>
#include <vector>

namespace ardyn {

namespace {

// An icon named in the request wins; ByKind is first resolved from the kind, so an Error request
// with ByKind ends as Critical.
QMessageBox::Icon iconFor(const MessageRequest& request) {
    MsgIcon icon = request.icon;
    if (icon == MsgIcon::ByKind) {
        switch (request.kind) {
        case MsgKind::Error:
            icon = MsgIcon::Error;
            break;
        case MsgKind::Warning:
            icon = MsgIcon::Warning;
            break;
        case MsgKind::Information:
            icon = MsgIcon::Information;
            break;
        case MsgKind::Confirmation:
            icon = MsgIcon::Question;
            break;
        case MsgKind::Custom:
            icon = MsgIcon::None;
            break;
        }
    }
    switch (icon) {
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::ByKind:
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

namespace {

// The boxes open now, the latest last.
struct OpenBox {
    // Points at a local of show(), so the entry must be gone before that call returns.
    QMessageBox* box;
    MessageRequest request;
};
std::vector<OpenBox>& openBoxes() {
    static std::vector<OpenBox> boxes;
    return boxes;
}

} // namespace

std::optional<MessageRequest> QtMessageBox::openBox() const {
    if (openBoxes().empty())
        return std::nullopt;
    return openBoxes().back().request;
}

// Clicks the real button, so show() ends as it would for the operator. False when no box is open
// or the latest one lacks that button, such as Yes on an Ok box.
bool QtMessageBox::answerOpenBox(MsgAnswer answer) {
    if (openBoxes().empty())
        return false;
    static const std::pair<MsgAnswer, QMessageBox::StandardButton> kButtons[] = {
        {MsgAnswer::Ok, QMessageBox::Ok}, {MsgAnswer::Cancel, QMessageBox::Cancel},
        {MsgAnswer::Yes, QMessageBox::Yes}, {MsgAnswer::No, QMessageBox::No}};
    for (const auto& [a, button] : kButtons) {
        if (a != answer)
            continue;
        if (QAbstractButton* b = openBoxes().back().box->button(button)) {
            b->click();
            return true;
        }
    }
    return false;
}

MessageResult QtMessageBox::show(const MessageRequest& request) {
    // A box that only informs, while the same one is still open: a timer
    // whose board call keeps failing would otherwise stack a new box on every
    // tick (each box's event loop lets the next tick in). The open one says it.
    static QStringList open;
    const QString key = request.caption + QLatin1Char('\n') + request.text;
    // Only a box with a single possible answer may be skipped; a question or a check box needs the
    // operator's own reply.
    if (request.buttons == MsgButtons::Ok && request.checkBoxText.isEmpty() && open.contains(key))
        return MessageResult{MsgAnswer::Ok, false};
    if (TModalScope::loopsRefused()) {
        // Ending on a termination request: nobody is there to answer.
        const QString caption = request.caption.isEmpty() ? standardCaption(request.kind) : request.caption;
        std::fprintf(stderr, "ardyn-console: %s: %s\n", qUtf8Printable(caption), qUtf8Printable(request.text));
        return MessageResult{safeAnswer(request.buttons), false};
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(request.caption.isEmpty() ? standardCaption(request.kind) : request.caption);
    box.setIcon(iconFor(request));
    box.setText(request.text);
    // Keeps markup characters in the text from being read as rich text.
    box.setTextFormat(Qt::PlainText);

    switch (request.buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(request.defaultAnswer == MsgAnswer::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(request.defaultAnswer == MsgAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    }

    QCheckBox* check = nullptr;
    if (!request.checkBoxText.isEmpty()) {
        check = new QCheckBox(request.checkBoxText, &box);
        box.setCheckBox(check);
    }
    if (request.height > 0)
        box.setMinimumHeight(request.height);

    {
        const TModalScope modal;
        open.append(key);
        // Entered before exec(), which blocks until the box closes. Boxes opened from inside this
        // loop finish before it does, so pop_back() removes this very entry.
        openBoxes().push_back({&box, request});
        box.exec();
        openBoxes().pop_back();
        open.removeOne(key);
    }

    MessageResult result;
    // With no button clicked, standardButton() gives NoButton and the default branch supplies the
    // answer.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        result.answer = MsgAnswer::Ok;
        break;
    case QMessageBox::Cancel:
        result.answer = MsgAnswer::Cancel;
        break;
    case QMessageBox::Yes:
        result.answer = MsgAnswer::Yes;
        break;
    case QMessageBox::No:
        result.answer = MsgAnswer::No;
        break;
    default:
        result.answer = safeAnswer(request.buttons);
        break;
    }
    // The check box is a child of the box and lives until this function returns; without one the
    // result is false.
    result.checkBoxChecked = check && check->isChecked();
    return result;
}

} // namespace ardyn
