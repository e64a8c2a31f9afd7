/*
 * Checks the boxes that answer messages without a user and the code that selects, wraps or
 * bypasses them. A request carries a kind, a text, buttons and an optional check-box text; the
 * result carries an answer and the state of the check box. The recorder replies from a script and
 * keeps what it was asked, so a test can see what arrived or that nothing did. The routed dialog
 * can hand a message to the remote control instead of opening a box.
 */
#include "app/MessageLog.h"
#include "app/MessageRecorder.h"
#include "app/MessageRouting.h"
#include "app/UnattendedMessageBox.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

// The safe answer refuses wherever the buttons allow it, with Cancel or No. A box with Ok alone
// has nothing else to give.
TEST(Messages, SafeAnswers) {
    EXPECT_EQ(safeAnswer(MsgButtons::Ok), MsgAnswer::Ok);
    EXPECT_EQ(safeAnswer(MsgButtons::OkCancel), MsgAnswer::Cancel);
    EXPECT_EQ(safeAnswer(MsgButtons::YesNo), MsgAnswer::No);

    UnattendedMessageBox unattended;
    const MessageResult r = unattended.show({MsgKind::Warning,
                                             QStringLiteral("x"),
                                             MsgButtons::Ok,
                                             {},
                                             MsgIcon::ByKind,
                                             QStringLiteral("Do not show again")});
    EXPECT_EQ(r.answer, MsgAnswer::Ok);
    EXPECT_FALSE(r.checkBoxChecked);
    EXPECT_FALSE(askYesNo(unattended, MsgKind::Confirmation, QStringLiteral("Reboot?")));
}

TEST(Messages, RecorderAnswersFromItsScriptThenSafely) {
    MessageRecorder box;
    // The script is a queue used up in order: Yes makes the first question true, Ok with true
    // ticks the second box, and the third question finds it empty and falls back to the safe No.
    box.script(MsgAnswer::Yes);
    box.script(MsgAnswer::Ok, true);
    EXPECT_TRUE(askYesNo(box, MsgKind::Error, QStringLiteral("first")));
    EXPECT_TRUE(box.show({MsgKind::Warning, QStringLiteral("second")}).checkBoxChecked);
    EXPECT_FALSE(askYesNo(box, MsgKind::Error, QStringLiteral("third")));
    EXPECT_EQ(box.texts(), (QStringList{QStringLiteral("first"), QStringLiteral("second"),
                                        QStringLiteral("third")}));
}

TEST(Messages, LogWritesOneJsonLinePerMessageInTheGivenKeyOrder) {
    test::TempDir dir;
    auto recorder = std::make_unique<MessageRecorder>();
    // Scripted before the move, since the logged box owns the recorder afterwards and this pointer
    // is null.
    recorder->script(MsgAnswer::Yes);
    LoggedMessageBox logged(std::move(recorder), dir.file(QStringLiteral("messages.jsonl")));

    // Holds a line break and quotes, which must be escaped: a raw line break would split the
    // record over two lines.
    askYesNo(logged, MsgKind::Error, QStringLiteral("Need: 16.\r\nReboot \"now\"?"));
    logged.show({MsgKind::Warning,
                 QStringLiteral("Clock limited"),
                 MsgButtons::Ok,
                 {},
                 MsgIcon::ByKind,
                 QStringLiteral("Не показывать больше")});

    const QList<QByteArray> lines = dir.read(QStringLiteral("messages.jsonl")).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the empty rest after the last line end
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(lines[0].startsWith("{\"time\":\""));
    // Compared as raw bytes because a parsed QJsonObject does not keep the order of its keys. The
    // closing brace straight after the answer also shows that a message without a check box gets
    // no check-box keys.
    EXPECT_TRUE(lines[0].endsWith(",\"kind\":\"error\",\"text\":\"Need: 16.\\r\\nReboot "
                                  "\\\"now\\\"?\",\"buttons\":\"yes+no\","
                                  "\"answer\":\"yes\"}"))
        << lines[0].toStdString();

    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(second.value(QStringLiteral("kind")).toString(), QStringLiteral("warning"));
    EXPECT_EQ(second.value(QStringLiteral("buttons")).toString(), QStringLiteral("ok"));
    // The one scripted answer is spent, so this is the recorder's safe answer.
    EXPECT_EQ(second.value(QStringLiteral("answer")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(second.value(QStringLiteral("checkBox")).toString(),
              QStringLiteral("Не показывать больше"));
    EXPECT_FALSE(second.value(QStringLiteral("checked")).toBool());
    EXPECT_FALSE(second.value(QStringLiteral("time")).toString().isEmpty());
}

TEST(Messages, EnvironmentSelectsUnattendedAndLogged) {
    test::TempDir dir;
    bool interactiveMade = false;
    // The flag shows whether the factory was called at all: an unattended run must not even build
    // an interactive box.
    const auto makeInteractive = [&]() -> std::unique_ptr<IMessageBox> {
        interactiveMade = true;
        return std::make_unique<MessageRecorder>();
    };

    qputenv("ARDYN_UNATTENDED", "1");
    qputenv("ARDYN_MESSAGE_LOG", dir.file(QStringLiteral("log.jsonl")).toLocal8Bit());
    auto box = selectMessageBox(makeInteractive);
    EXPECT_FALSE(interactiveMade);
    EXPECT_EQ(box->show({MsgKind::Confirmation, QStringLiteral("q"), MsgButtons::OkCancel}).answer,
              MsgAnswer::Cancel);
    EXPECT_TRUE(dir.read(QStringLiteral("log.jsonl")).contains("\"answer\":\"cancel\""));

    qunsetenv("ARDYN_UNATTENDED");
    qunsetenv("ARDYN_MESSAGE_LOG");
    auto interactive = selectMessageBox(makeInteractive);
    EXPECT_TRUE(interactiveMade);
    // With neither variable set, the factory's own box comes back unwrapped; a wrapper around it
    // would make the cast give null.
    EXPECT_NE(dynamic_cast<MessageRecorder*>(interactive.get()), nullptr);
}

TEST(Messages, RoutedBoxCaptionsIconsAndButtons) {
    struct Row {
        MsgKind kind;
        MsgButtons asked;
        QString caption;
        MsgIcon icon;
        MsgButtons shown;
    };
    // The Confirmation row is the one whose buttons change: it asks for YesNo and is shown with Ok
    // alone. It also uses the information icon, while Custom has neither caption nor icon.
    const Row rows[] = {
        {MsgKind::Error, MsgButtons::Ok, QStringLiteral("Error"), MsgIcon::Error, MsgButtons::Ok},
        {MsgKind::Warning, MsgButtons::OkCancel, QStringLiteral("Warning"), MsgIcon::Warning,
         MsgButtons::OkCancel},
        {MsgKind::Confirmation, MsgButtons::YesNo, QStringLiteral("Confirm"), MsgIcon::Information,
         MsgButtons::Ok},
        {MsgKind::Information, MsgButtons::Ok, QStringLiteral("Information"), MsgIcon::Information,
         MsgButtons::Ok},
        {MsgKind::Custom, MsgButtons::OkCancel, QString(), MsgIcon::None, MsgButtons::OkCancel},
    };
    TRemoteControl remote;
    EXPECT_EQ(remote.Mode, RC_MODE_OFF);
    for (const Row& r : rows) {
        SCOPED_TRACE(kindName(r.kind));
        MessageRecorder box;
        // Scripts an answer the shown buttons can give, and Cancel where possible, so that
        // rrCancel proves the answer is passed on and not fixed at rrOk.
        box.script(r.shown == MsgButtons::OkCancel ? MsgAnswer::Cancel : MsgAnswer::Ok);
        const int result = RoutedMessageDlg(remote, box, QStringLiteral("m"), r.kind, r.asked);
        ASSERT_EQ(box.shown().size(), 1u);
        EXPECT_EQ(box.shown()[0].caption, r.caption);
        EXPECT_EQ(box.shown()[0].icon, r.icon);
        EXPECT_EQ(box.shown()[0].buttons, r.shown);
        EXPECT_EQ(result, r.shown == MsgButtons::OkCancel ? rrCancel : rrOk);
    }
}

TEST(Messages, RemoteControlThatTakesAMessageSuppressesTheLocalBox) {
    TRemoteControl remote;
    QString taken;
    // Returning true claims the message, so the dialog reports rrHandledRemotely and leaves the
    // local box alone.
    remote.TakeOver = [&](MsgKind, const QString& text) {
        taken = text;
        return true;
    };
    MessageRecorder box;
    EXPECT_EQ(RoutedMessageDlg(remote, box, QStringLiteral("m"), MsgKind::Error, MsgButtons::Ok),
              rrHandledRemotely);
    EXPECT_TRUE(box.shown().empty());
    EXPECT_EQ(taken, QStringLiteral("m"));
}

} // namespace
