// The station model under the main window and the control socket: every
// channel item set through the model, through the socket and through its
// window's control stores the same value with the same board calls; a
// refused value changes nothing on any path; list ids do not depend on the
// interface language; the model's description is what the protocol
// document lists.

#include "ConsoleFixture.h"
#include "SocketRequests.h"

#include "config/WindowSettings.h"
#include "display/ui/PanoramaWindow.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/VectorWindow.h"
#include "model/StationModel.h"
#include "sync/ui/SyncWindow.h"
#include "program/MainWindow.h"
#include "program/SettingsRegistry.h"
#include "remote/RemoteProtocol.h"

#include "support/FreePort.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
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
    void open(const char* mode = "tdma") {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QString::fromLatin1(mode),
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

// The displays' and the synchronisation window's items: a good value set
// through the socket while the window is closed is stored and shown when it
// opens, one set while it is open is shown at once (the window's field and
// what it computes with agree), and a value of the wrong kind or one the
// window would have replaced with its limit changes nothing.
TEST_F(StationModelTest, DisplayItemsAreStoredWhileClosedAndShownByTheOpenWindow) {
    open("tdma-dw"); // the packet length is DirectWay's
    const TWindowSettings& w = main().windowSettings();
    TfmSpectr& spectrum = program->spectrumWindow();
    TfmPanorama& panorama = program->panoramaWindow();
    TfmVectDiag& vector = program->vectorWindow();
    TfmSyncHWCounters& sync = program->syncWindow();
    const auto number = [](const QLineEdit* e) { return QJsonValue(e->text().toDouble()); };
    const auto agreeing = [](const QJsonValue& field, double used) {
        return field.toDouble() == used ? field : QJsonValue(QStringLiteral("the window uses %1").arg(used));
    };
    const QStringList joins = {QStringLiteral("maximum"), QStringLiteral("average")};
    const QStringList speeds = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    const double widest = panorama.maximumViewBand();
    const quint16 port = freePort();
    struct Row {
        const char* name;
        const char* display; // opened with display.open, or "sync" (shown and hidden)
        QJsonValue closed, open;
        std::function<QJsonValue()> stored; // what the console keeps
        std::function<QJsonValue()> shown;  // what the open window shows
        std::vector<QJsonValue> refused;
    };
    const Row rows[] = {
        {"spectrum_waterfall", "spectrum", true, false, [&] { return QJsonValue(w.SpectrumWaterfall); },
         [&] { return QJsonValue(spectrum.chbWaterfall->isChecked()); }, {1, QStringLiteral("true")}},
        {"waterfall_rate", "spectrum", 40, 10, [&] { return QJsonValue(w.WaterfallRate); },
         [&] { return QJsonValue(spectrum.findChild<QSpinBox*>(QStringLiteral("seWfRate"))->value()); },
         {4, 51, 25.5, QStringLiteral("30")}},
        {"waterfall_join", "spectrum", QStringLiteral("average"), QStringLiteral("maximum"),
         [&] { return QJsonValue(joins.value(w.WaterfallJoin)); },
         [&] { return QJsonValue(joins.value(spectrum.findChild<QComboBox*>(QStringLiteral("cbWfJoin"))->currentIndex())); },
         {QStringLiteral("median"), 1, QStringLiteral("Average")}},
        {"panorama_waterfall", "panorama", true, false, [&] { return QJsonValue(w.PanoramaWaterfall); },
         [&] { return QJsonValue(panorama.chbWaterfall->isChecked()); }, {0, QStringLiteral("false")}},
        {"panorama_averaging", "panorama", 32, 4, [&] { return QJsonValue(w.UsredNew); },
         [&] { return agreeing(number(panorama.edUsred), panorama.engine.UsredNew); },
         {0, 257, 65537, 99999999, 2.5, QStringLiteral("16")}},
        {"panorama_speed", "panorama", QStringLiteral("high"), QStringLiteral("low"),
         [&] { return QJsonValue(speeds.value(w.RefSpeed)); },
         [&] { return QJsonValue(speeds.value(panorama.cbSpeed->currentIndex())); },
         {QStringLiteral("fast"), 2, QStringLiteral("High")}},
        {"panorama_reference", "panorama", -20.5, 3, [&] { return QJsonValue(static_cast<double>(w.Opora)); },
         [&] { return agreeing(number(panorama.edOpora), panorama.engine.Reference); },
         {1e6, 0.123456789, QStringLiteral("3")}},
        {"panorama_band", "panorama", 20, 36, [&] { return QJsonValue(w.ViewBand); },
         [&] { return number(panorama.edViewBand); }, {0.5, widest + 1, QStringLiteral("36")}},
        {"vector_packet_length", "vector", 1000, 4000, [&] { return QJsonValue(static_cast<qint64>(w.TiaPackLen)); },
         [&] { return agreeing(number(vector.edPackLen), vector.TiaPackLen); },
         {99999999, 15, 6001, -1, 100.5, QStringLiteral("4000")}},
        {"sync_port", "sync", 30021, port, [&] { return QJsonValue(sync.clientPort()); },
         [&] { return number(sync.edClientPort); }, {0, 65536, 30022.5, QStringLiteral("30023")}},
        {"sync_client", "sync", true, false, [&] { return QJsonValue(sync.clientListens()); },
         [&] { return QJsonValue(sync.chbClientEnable->isChecked()); }, {1, QStringLiteral("yes")}},
    };
    const auto show = [&](const char* display, bool shown) {
        if (QByteArray(display) == "sync") {
            sync.setVisible(shown);
            return;
        }
        const QJsonObject answer = ask({{"request", shown ? "display.open" : "display.close"}, {"display", display}});
        ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << display << " " << json(answer);
    };
    const auto id = [](const QJsonValue& v) { return v.isObject() ? v.toObject().value(QStringLiteral("id")) : v; };
    // The packet length is taken in packet mode, the operator's box.
    show("vector", true);
    vector.chbPackMode->click();
    show("vector", false);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = QString::fromLatin1(r.name);
        QJsonObject answer = ask({{"request", "set"}, {"field", name}, {"value", r.closed}});
        EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << json(answer);
        EXPECT_EQ(json(r.stored()), json(r.closed));
        EXPECT_EQ(json(id(ask({{"request", "get"}, {"field", name}}).value(QStringLiteral("value")))), json(r.closed));
        show(r.display, true);
        EXPECT_EQ(json(r.shown()), json(r.closed));
        answer = ask({{"request", "set"}, {"field", name}, {"value", r.open}});
        EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << json(answer);
        EXPECT_EQ(json(r.stored()), json(r.open));
        EXPECT_EQ(json(r.shown()), json(r.open));
        for (const QJsonValue& bad : r.refused) {
            answer = ask({{"request", "set"}, {"field", name}, {"value", bad}});
            EXPECT_FALSE(answer.value(QStringLiteral("ok")).toBool()) << json(bad) << " " << json(answer);
            EXPECT_EQ(json(r.stored()), json(r.open)) << json(bad);
            EXPECT_EQ(json(r.shown()), json(r.open)) << json(bad);
        }
        show(r.display, false);
    }
    // The client's port does not change while the client listens.
    ASSERT_TRUE(ask({{"request", "set"}, {"field", "sync_client"}, {"value", true}}).value(QStringLiteral("ok")).toBool());
    const QJsonObject listening = ask({{"request", "set"}, {"field", "sync_port"}, {"value", 30024}});
    EXPECT_FALSE(listening.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(listening.value(QStringLiteral("error")).toString().contains(QStringLiteral("listens"))) << json(listening);
    EXPECT_EQ(sync.clientPort(), port);
    EXPECT_TRUE(ask({{"request", "set"}, {"field", "sync_client"}, {"value", false}}).value(QStringLiteral("ok")).toBool());
    // Out of packet mode the packet length is not taken.
    vector.chbPackMode->click();
    EXPECT_FALSE(ask({{"request", "set"}, {"field", "vector_packet_length"}, {"value", 2000}}).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(w.TiaPackLen, 4000u);
}

} // namespace
} // namespace ardyn::test
