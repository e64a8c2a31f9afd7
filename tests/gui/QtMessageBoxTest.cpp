/*
 * Checks the message box wrapper against real Qt boxes, with no user present. A call to show
 * blocks until its box is answered, so each test first arms a polling timer and then calls show;
 * the timer fires inside the box's own event loop, inspects the box and presses a button. The
 * values seen there are kept in the test's locals and compared once show has returned. Arming has
 * to come before show, or nothing would answer the box.
 */
#include "window_kit/QtMessageBox.h"

#include "support/QtPrinters.h"
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace ardyn;

namespace {

// Runs act on the message box as soon as it is shown.
void whenShown(std::function<void(QMessageBox&)> act) {
    // On the heap because it must outlive this call: it fires later, from the event loop that show
    // runs.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Until a message box is the active modal widget the cast gives null, and the next tick, 5
        // ms later, tries again.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so an event loop entered from act cannot run it a second
            // time. Deletion is deferred because this code is running from the timer's own signal.
            timer->stop();
            timer->deleteLater();
            act(*box);
        }
    });
    timer->start();
}

TEST(QtMessageBox, ShowsKindCaptionButtonsAndReturnsTheClickedOne) {
    QtMessageBox messages;
    struct Row {
        MsgKind kind;
        MsgButtons buttons;
        QMessageBox::StandardButton click;
        MsgAnswer answer;
        QMessageBox::Icon icon;
        QString caption;
        QMessageBox::StandardButtons shown;
    };
    // The warning row clicks Cancel rather than Ok, so an answer fixed at Ok would fail there.
    const Row rows[] = {
        {MsgKind::Error, MsgButtons::Ok, QMessageBox::Ok, MsgAnswer::Ok, QMessageBox::Critical,
         QStringLiteral("Error"), QMessageBox::Ok},
        {MsgKind::Warning, MsgButtons::OkCancel, QMessageBox::Cancel, MsgAnswer::Cancel,
         QMessageBox::Warning, QStringLiteral("Warning"), QMessageBox::Ok | QMessageBox::Cancel},
        {MsgKind::Confirmation, MsgButtons::YesNo, QMessageBox::Yes, MsgAnswer::Yes,
         QMessageBox::Question, QStringLiteral("Confirm"), QMessageBox::Yes | QMessageBox::No},
        {MsgKind::Information, MsgButtons::Ok, QMessageBox::Ok, MsgAnswer::Ok,
         QMessageBox::Information, QStringLiteral("Information"), QMessageBox::Ok},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(kindName(r.kind));
        QMessageBox::Icon seenIcon{};
        QString seenCaption, seenText;
        QMessageBox::StandardButtons seenButtons;
        // Capturing the loop's locals by reference holds because the action runs while show below
        // is still blocking.
        whenShown([&](QMessageBox& box) {
            seenIcon = box.icon();
            seenCaption = box.windowTitle();
            seenText = box.text();
            seenButtons = box.standardButtons();
            box.button(r.click)->click();
        });
        const MessageResult result =
            messages.show({r.kind, QStringLiteral("Текст\r\nline"), r.buttons});
        EXPECT_EQ(result.answer, r.answer);
        EXPECT_EQ(seenIcon, r.icon);
        EXPECT_EQ(seenCaption, r.caption);
        EXPECT_EQ(seenText, QStringLiteral("Текст\r\nline"));
        EXPECT_EQ(seenButtons, r.shown);
    }
}

TEST(QtMessageBox, EscapeGivesTheSafeAnswerAndTheCheckBoxIsReported) {
    QtMessageBox messages;
    // QDialog handles the Escape key by calling reject, so this takes the same path without a key
    // event.
    whenShown([](QMessageBox& box) { box.reject(); });
    EXPECT_EQ(messages.show({MsgKind::Error, QStringLiteral("Reboot?"), MsgButtons::YesNo}).answer,
              MsgAnswer::No);

    whenShown([](QMessageBox& box) {
        ASSERT_NE(box.checkBox(), nullptr);
        EXPECT_EQ(box.checkBox()->text(), QStringLiteral("Do not show again"));
        box.checkBox()->setChecked(true);
        box.button(QMessageBox::Ok)->click();
    });
    // The buttons stay at the request's default, which has to include Ok since the action clicks
    // it.
    MessageRequest request{MsgKind::Warning, QStringLiteral("Clock frequency limiting.")};
    request.checkBoxText = QStringLiteral("Do not show again");
    const MessageResult result = messages.show(request);
    EXPECT_EQ(result.answer, MsgAnswer::Ok);
    EXPECT_TRUE(result.checkBoxChecked);
}

// The same informing box asked for again while it is open (a timer's failing
// call): no second box; a question is still asked.
TEST(QtMessageBox, AnOpenInformingBoxIsNotStackedAgain) {
    QtMessageBox messages;
    MessageRequest error;
    error.kind = MsgKind::Error;
    error.buttons = MsgButtons::Ok;
    error.text = QStringLiteral("Error -113 in function libquarn_setDataChannel");
    int boxesSeen = 0;
    // Starts as Cancel so that the Ok expected below can only come from the nested call.
    MsgAnswer repeated = MsgAnswer::Cancel;
    whenShown([&](QMessageBox& box) {
        ++boxesSeen;
        repeated = messages.show(error).answer; // returns at once
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(messages.show(error).answer, MsgAnswer::Ok);
    EXPECT_EQ(boxesSeen, 1);
    EXPECT_EQ(repeated, MsgAnswer::Ok);
    // Once it is closed, the same text opens a box again.
    whenShown([&](QMessageBox& box) {
        // Reaching 2 shows that the text is held back only while its box is open.
        ++boxesSeen;
        box.button(QMessageBox::Ok)->click();
    });
    messages.show(error);
    EXPECT_EQ(boxesSeen, 2);
}

} // namespace
