// The station model under the main window and the control socket: every
// channel item set through the model, through the socket and through its
// window's control stores the same value with the same board calls; a
// refused value changes nothing on any path; list ids do not depend on the
// interface language; the model's description is what the protocol
// document lists.

#include "ConsoleFixture.h"
#include "SocketRequests.h"

#include "model/StationModel.h"
#include "program/MainWindow.h"
#include "program/SettingsRegistry.h"
#include "remote/RemoteProtocol.h"

#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace ardyn::test {
namespace {

std::string json(const QJsonValue& v) {
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

class StationModelTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        qputenv("ARDYN_REMOTE_SOCKET", dir.file(QStringLiteral("ctl.sock")).toLocal8Bit());
    }
    void TearDown() override {
        socket.abort();
        ConsoleFixture::TearDown();
        qunsetenv("ARDYN_REMOTE_SOCKET");
    }
    void open() {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma"),
                      QStringLiteral("--remote")});
        ASSERT_TRUE(waitForMainWindow());
        socket.connectToServer(dir.file(QStringLiteral("ctl.sock")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 3000));
        box.clear();
    }
    QJsonObject ask(QJsonObject request) { return askOnSocket(socket, reader_, lastId_, std::move(request)); }
    TStationModel& model() { return main().stationModel(); }
    // The board calls since the trace was cleared, by name, without the channel.
    // What the console sets; the status it reads meanwhile is not the item's,
    // and neither is the second gain stage's record that every refresh of the
    // window sends again (unless the item is the gain stage's).
    std::vector<std::string> callNames(const QString& item = QString()) const {
        std::vector<std::string> names;
        for (const QJsonObject& c : calls(QString())) {
            const QString fn = c.value(QStringLiteral("fn")).toString();
            if (fn.startsWith(QLatin1String("get")) || fn.startsWith(QLatin1String("read")) ||
                (fn == QLatin1String("setGC2") && !item.startsWith(QLatin1String("agc2"))))
                continue;
            names.push_back(fn.toStdString());
        }
        return names;
    }
    // Sets an item as the operator does, through its control on the main window.
    void throughControl(const TStationItem& item, int channel, const QJsonValue& v) {
        auto* channels = main().findChild<QListWidget*>(QStringLiteral("clbSelectChannel"));
        channels->setCurrentRow(channel);
        const TSettingItem* registered = settingItem(item.name, true);
        ASSERT_NE(registered, nullptr) << item.name.toStdString();
        QWidget* control = main().findChild<QWidget*>(QString::fromLatin1(registered->control));
        ASSERT_NE(control, nullptr) << item.name.toStdString();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setFocus();
            edit->selectAll();
            const QString text = v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 15);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            int index = -1;
            const std::vector<TListEntry> entries = item.entries();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].id == v.toString())
                    index = static_cast<int>(i);
            }
            ASSERT_GE(index, 0);
            list->setCurrentIndex(index);
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            if (check->isChecked() != v.toBool())
                check->click();
        } else {
            FAIL() << item.name.toStdString() << ": no control to set";
        }
    }

    QLocalSocket socket;

private:
    TRemoteLineReader reader_{qsizetype{64} << 20};
    int lastId_ = 0;
};

TEST_F(StationModelTest, EveryChannelItemIsTheSameThroughTheModelTheSocketAndItsControl) {
    open();
    // A good value of each item that differs from what a channel starts with,
    // and a refused one (of the wrong JSON type, outside the range, or one the
    // window would replace).
    struct Case {
        QJsonValue good;
        QJsonValue refused;
    };
    const std::map<QString, Case> cases = {
        {QStringLiteral("central"), {1100, 1105}},
        {QStringLiteral("carrier"), {1105000, 9999999}},
        {QStringLiteral("clock"), {2500, QStringLiteral("2500")}},
        {QStringLiteral("step"), {0.5, 5000}},
        {QStringLiteral("agc2_coef"), {1.1, 2.5}},
        {QStringLiteral("agc2_t1"), {3, 2.5}},
        {QStringLiteral("agc2_t2"), {2, 9}},
        {QStringLiteral("filter"), {QStringLiteral("nyq-0.3"), 3}},
        {QStringLiteral("pll"), {QStringLiteral("1/50"), QStringLiteral("1/3")}},
        {QStringLiteral("agc2_mode"), {QStringLiteral("pulse"), QStringLiteral("Пользовательский")}},
        {QStringLiteral("modulation"), {QStringLiteral("8psk"), QStringLiteral("ФМ8")}},
        {QStringLiteral("carrier_tracking"), {false, 0}},
        {QStringLiteral("clock_tracking"), {false, QStringLiteral("false")}},
        {QStringLiteral("spectrum_inversion"), {true, 1}},
        {QStringLiteral("channel_order"), {true, QStringLiteral("yes")}},
        {QStringLiteral("scrambler"), {QStringLiteral("1A2B"), QStringLiteral("12345")}},
        {QStringLiteral("scrambler_enable"), {true, 1}},
        {QStringLiteral("packet_length"), {188, -1}},
        {QStringLiteral("header"), {true, QStringLiteral("")}},
        {QStringLiteral("record_format"), {QStringLiteral("iq16"), QStringLiteral("debug")}},
        {QStringLiteral("record_buffer"), {QStringLiteral("32768"), 32768}},
        {QStringLiteral("record_tarvo_channel"), {QStringLiteral("3"), QStringLiteral("16")}},
        {QStringLiteral("reverse_bits"), {true, QStringLiteral("true")}},
    };
    // The second gain stage's user values stand in its user mode.
    for (int ch = 0; ch < 3; ++ch)
        ASSERT_TRUE(model().set(QStringLiteral("agc2_mode"), ch, QStringLiteral("user")).ok);
    int walked = 0;
    for (const TStationItem& item : model().items()) {
        if (!item.perChannel || item.window != QLatin1String("main"))
            continue;
        SCOPED_TRACE(item.name.toStdString());
        const auto c = cases.find(item.name);
        ASSERT_NE(c, cases.end()) << "an item without a case";
        if (!item.present(0) || (item.unavailable && !item.unavailable(0).isEmpty()))
            continue; // not offered by this board and mode
        ++walked;

        // Refused: nothing changes on the model's path nor the socket's.
        const QJsonValue before = model().get(item.name, 0);
        clearTrace();
        EXPECT_FALSE(model().set(item.name, 0, c->second.refused).ok);
        const QJsonObject refused = ask({{"request", "set"}, {"channel", 1}, {"field", item.name}, {"value", c->second.refused}});
        EXPECT_FALSE(refused.value(QStringLiteral("ok")).toBool()) << json(refused);
        EXPECT_EQ(model().get(item.name, 0), before) << json(model().get(item.name, 0));
        EXPECT_TRUE(callNames().empty()) << callNames().front();
        box.clear();

        // The same value through the three paths, on channels 1, 2 and 3,
        // each made current first (a change of channel makes its own calls).
        // An item of the whole board (the decoder's) is put back first.
        const auto current = [&](int ch) {
            if (model().get(item.name, ch) != before) {
                ASSERT_TRUE(model().set(item.name, ch, before).ok);
            }
            main().findChild<QListWidget*>(QStringLiteral("clbSelectChannel"))->setCurrentRow(ch);
            clearTrace();
        };
        current(0);
        const TSetOutcome done = model().set(item.name, 0, c->second.good);
        EXPECT_TRUE(done.ok) << done.message.toStdString();
        const std::vector<std::string> byModel = callNames(item.name);
        current(1);
        const QJsonObject answer = ask({{"request", "set"}, {"channel", 2}, {"field", item.name}, {"value", c->second.good}});
        EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << json(answer);
        const std::vector<std::string> bySocket = callNames(item.name);
        current(2);
        throughControl(item, 2, c->second.good);
        const std::vector<std::string> byControl = callNames(item.name);
        EXPECT_TRUE(box.shown().empty());
        box.clear();
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(model().get(item.name, ch), c->second.good) << "channel " << ch + 1;
        EXPECT_EQ(byModel, bySocket);
        EXPECT_EQ(byModel, byControl);
    }
    EXPECT_GT(walked, 15);

    // Saved under the item's key: the configuration file holds what stands.
    const QString file = dir.file(QStringLiteral("Userconfig/saved.xml"));
    ASSERT_TRUE(ask({{"request", "config.save"}, {"file", "saved.xml"}}).value(QStringLiteral("ok")).toBool());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("1105000"))) << "the carrier";
    EXPECT_TRUE(text.contains(QStringLiteral("2500"))) << "the clock";
}

TEST_F(StationModelTest, ListIdsAreTheSameInBothLanguagesAndTheDocumentListsEveryItem) {
    open();
    const auto ids = [&] {
        std::map<QString, QStringList> all;
        for (const TStationItem& item : model().items()) {
            if (item.kind != TItemKind::List)
                continue;
            for (const TListEntry& e : item.entries())
                all[item.name] << e.id;
        }
        return all;
    };
    const auto english = ids();
    const QString englishText = model().find(QStringLiteral("filter"), true)->entries().back().text;
    ctx->UiLanguage = 0;
    main().SetLang();
    EXPECT_EQ(ids(), english);
    EXPECT_NE(model().find(QStringLiteral("filter"), true)->entries().back().text, englishText);
    ctx->UiLanguage = 1;
    main().SetLang();

    // docs/remote-control.md holds the table the model describes.
    QFile document(QStringLiteral(ARDYN_DOCS_DIR "remote-control.md"));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(document.readAll());
    // ARDYN_WRITE_ITEM_TABLE=file writes the table the model describes, to
    // paste into the document when items change.
    QString table = itemTableHeader();
    for (const TStationItem& item : model().items())
        table += itemTableRow(item);
    if (const QString out = qEnvironmentVariable("ARDYN_WRITE_ITEM_TABLE"); !out.isEmpty()) {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(table.toUtf8());
    }
    EXPECT_TRUE(text.contains(table)) << "docs/remote-control.md does not hold the item table the model describes; "
                                         "write it with ARDYN_WRITE_ITEM_TABLE=file";
}

} // namespace
} // namespace ardyn::test
