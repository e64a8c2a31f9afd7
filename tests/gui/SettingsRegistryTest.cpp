// The settings registry against the windows themselves: every control of
// the windows either holds a registered setting or is named with the reason
// it holds none; every station setting is reached through the socket, goes
// through its window's checks, is saved under its key and read back; the
// displays' actions answer with what the windows show.

#include "ConsoleFixture.h"
#include "SocketRequests.h"

#include "burst/ui/ATdmaWindow.h"
#include "burst/ui/BurstWindows.h"
#include "config/ConfigXML.h"
#include "program/ConsoleProgram.h"
#include "program/MainWindow.h"
#include "program/SettingsRegistry.h"
#include "remote/RemoteProtocol.h"

#include "support/TempDir.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocalSocket>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ardyn::test {
namespace {

std::string json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

class SettingsRegistryTest : public ConsoleFixture {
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
    }
    QJsonObject ask(QJsonObject request) { return askOnSocket(socket, reader_, lastId_, std::move(request)); }
    QWidget* window(const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const QString type = QString::fromLatin1(w->metaObject()->className());
            if ((name == QLatin1String("main") && type == QLatin1String("ardyn::TfmMain")) ||
                (name == QLatin1String("options") && type == QLatin1String("ardyn::TfmOptions")) ||
                (name == QLatin1String("sync") && type == QLatin1String("ardyn::TfmSyncHWCounters")) ||
                (name == QLatin1String("spectrum") && type == QLatin1String("ardyn::TfmSpectr")) ||
                (name == QLatin1String("panorama") && type == QLatin1String("ardyn::TfmPanorama")) ||
                (name == QLatin1String("vector") && type == QLatin1String("ardyn::TfmVectDiag")) ||
                (name == QLatin1String("uw") && type == QLatin1String("ardyn::TfmUWOptions")) ||
                (name == QLatin1String("atdma") && type == QLatin1String("ardyn::TfmATdmaOptions")) ||
                (name == QLatin1String("idirect") && type == QLatin1String("ardyn::TfmIDirectParam")) ||
                (name == QLatin1String("infinity") && type == QLatin1String("ardyn::TfmIDirectInfParam")) ||
                (name == QLatin1String("histogram") && type == QLatin1String("ardyn::TfmHistogramm")))
                return w;
        }
        return nullptr;
    }

    QLocalSocket socket;

private:
    TRemoteLineReader reader_{qsizetype{64} << 20};
    int lastId_ = 0;
};

TEST_F(SettingsRegistryTest, EveryControlOfTheWindowsIsASettingOrSaysWhyItIsNone) {
    open();
    std::set<std::pair<QString, QString>> known;
    for (const TSettingItem& item : settingsRegistry()) {
        for (const QString& control : QString::fromLatin1(item.control).split(QLatin1Char('|')))
            known.emplace(QString::fromLatin1(item.window), control);
    }
    for (const TUnsavedControl& c : unsavedControls())
        known.emplace(QString::fromLatin1(c.window), QString::fromLatin1(c.control));

    for (const char* name :
         {"main", "options", "sync", "spectrum", "panorama", "vector", "uw", "atdma", "idirect", "infinity", "histogram"}) {
        QWidget* w = window(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        int controls = 0;
        for (QWidget* child : w->findChildren<QWidget*>()) {
            const bool input = qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
                               qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child) ||
                               qobject_cast<QAbstractSpinBox*>(child);
            // A list's or a spin box's own field is part of it.
            // Controls of the window itself, not of the windows it owns.
            if (!input || child->window() != w || qobject_cast<QComboBox*>(child->parentWidget()) ||
                qobject_cast<QAbstractSpinBox*>(child->parentWidget()))
                continue;
            ++controls;
            EXPECT_FALSE(child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_")))
                << name << ": a control without a name (" << child->metaObject()->className() << ")";
            EXPECT_TRUE(known.count({QString::fromLatin1(name), child->objectName()}))
                << name << "/" << child->objectName().toStdString()
                << " holds a value: name it in the settings registry or say why it holds no saved value";
        }
        EXPECT_GT(controls, 0) << name;
    }
    // And every registered control is there.
    for (const TSettingItem& item : settingsRegistry()) {
        QWidget* w = window(QString::fromLatin1(item.window));
        for (const QString& control : QString::fromLatin1(item.control).split(QLatin1Char('|')))
            EXPECT_NE(w ? w->findChild<QWidget*>(control) : nullptr, nullptr) << item.name;
    }
    // "list" names them all with kind, range and key.
    const QJsonArray listed = ask({{"request", "list"}}).value(QStringLiteral("items")).toArray();
    EXPECT_EQ(listed.size(), static_cast<qsizetype>(settingsRegistry().size()));
    for (const QJsonValue& v : listed) {
        const QJsonObject o = v.toObject();
        EXPECT_FALSE(o.value(QStringLiteral("kind")).toString().isEmpty() ||
                     o.value(QStringLiteral("key")).toString().isEmpty() ||
                     o.value(QStringLiteral("range")).toString().isEmpty())
            << json(o);
    }
}

TEST_F(SettingsRegistryTest, EveryStationSettingIsReachedSavedAndReadBack) {
    open();
    // Each station item: a value other than the default, and what its key
    // holds once the console closed.
    struct Row {
        const char* name;
        QJsonValue value;
        const char* file;
        const char* saved; // the element as the file holds it
    };
    const Row rows[] = {
        {"record_file", QStringLiteral("night.bin"), "Config0.xml", "<RecFName>night.bin</RecFName>"},
        {"record_destination", QStringLiteral("shmem"), "Config0.xml", "<RecDest>1</RecDest>"},
        {"language", QStringLiteral("ru"), "Config.xml", "<Language>0</Language>"},
        {"show_clock_warnings", false, "Config.xml", "<ShowClkWarnings>False</ShowClkWarnings>"},
        {"default_board", true, "Config.xml", "<UseDefault>"},
        {"network_role", QStringLiteral("client"), "Config.xml", "<Mode>2</Mode>"},
        {"network_port", 30100, "Config.xml", "<Port>30100</Port>"},
        {"network_timeout", 7, "Config.xml", "<ConnectionTimeout>7</ConnectionTimeout>"},
        {"network_bind", QStringLiteral("127.0.0.1"), "Config.xml", "<BindAddress>127.0.0.1</BindAddress>"},
        {"network_allowed", QStringLiteral("10.0.0.1 10.0.0.2"), "Config.xml", "<AllowedHosts>10.0.0.1 10.0.0.2</AllowedHosts>"},
        {"snr_kind", QStringLiteral("eb-no"), "Config0.xml", "<SNRKind>1</SNRKind>"},
        {"agc2_limit", 4000, "Config0.xml", "<MaxARU2>4000</MaxARU2>"},
        // A list item by its id, whatever the interface's language.
        {"point_colour", QStringLiteral("green"), "Config0.xml", "<PointColor>"},
        {"sync_port", 30020, "Config.xml", "<ClientPort>30020</ClientPort>"},
        {"fleet_station", QStringLiteral("north-1"), "Config.xml", "<Station>north-1</Station>"},
        {"fleet_credentials", QStringLiteral("/etc/ardyn/station.creds"), "Config.xml",
         "<Credentials>/etc/ardyn/station.creds</Credentials>"},
        {"fleet_nkey", QStringLiteral("UABC"), "Config.xml", "<NKey>UABC</NKey>"},
        // A bus nobody serves: the station joins the fleet and says it is not connected.
        {"fleet_servers", QStringLiteral("nats://127.0.0.1:1"), "Config.xml", "<Servers>nats://127.0.0.1:1</Servers>"},
    };
    std::set<QString> covered;
    for (const Row& r : rows) {
        const QJsonObject answer =
            ask({{"request", "set"}, {"field", QString::fromLatin1(r.name)}, {"value", r.value}});
        EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << r.name << " " << json(answer);
        const QJsonValue stands = ask({{"request", "get"}, {"field", QString::fromLatin1(r.name)}}).value(QStringLiteral("value"));
        EXPECT_EQ(stands, answer.value(QStringLiteral("value"))) << r.name;
        covered.insert(QString::fromLatin1(r.name));
    }
    // The displays' settings, with their windows open.
    const struct {
        const char* display;
        const char* name;
        QJsonValue value;
        const char* saved;
    } displays[] = {
        {"spectrum", "spectrum_waterfall", true, "<SpectrumWaterfall>True</SpectrumWaterfall>"},
        {"spectrum", "waterfall_rate", 30, "<WaterfallRate>30</WaterfallRate>"},
        {"spectrum", "waterfall_join", QStringLiteral("average"), "<WaterfallJoin>1</WaterfallJoin>"},
        {"panorama", "panorama_waterfall", true, "<PanoramaWaterfall>True</PanoramaWaterfall>"},
        {"panorama", "panorama_averaging", 16, "<UsredNew>16</UsredNew>"},
        {"panorama", "panorama_speed", QStringLiteral("medium"), "<RefSpeed>1</RefSpeed>"},
        {"panorama", "panorama_reference", 3, "<Opora>3</Opora>"},
        {"panorama", "panorama_band", 36, "<ViewBand>36</ViewBand>"},
    };
    // While a display is open the options window's menu item is locked: its
    // items are refused and nothing is applied from controls it never filled.
    ASSERT_TRUE(ask({{"request", "display.open"}, {"display", "spectrum"}}).value(QStringLiteral("ok")).toBool());
    const QJsonObject locked = ask({{"request", "set"}, {"field", "language"}, {"value", QStringLiteral("English")}});
    EXPECT_FALSE(locked.value(QStringLiteral("ok")).toBool()) << json(locked);
    EXPECT_EQ(ask({{"request", "get"}, {"field", "network_port"}}).value(QStringLiteral("value")).toInt(), 30100);
    EXPECT_EQ(ask({{"request", "get"}, {"field", "language"}}).value(QStringLiteral("value")).toObject().value(QStringLiteral("index")).toInt(), 0);
    ASSERT_TRUE(ask({{"request", "display.close"}, {"display", "spectrum"}}).value(QStringLiteral("ok")).toBool());
    // A display's setting is stored while its window is closed; the window shows it when it opens.
    const QJsonObject closed = ask({{"request", "set"}, {"field", "spectrum_waterfall"}, {"value", true}});
    EXPECT_TRUE(closed.value(QStringLiteral("ok")).toBool()) << json(closed);
    EXPECT_EQ(ask({{"request", "get"}, {"field", "spectrum_waterfall"}}).value(QStringLiteral("value")), QJsonValue(true));
    ASSERT_TRUE(ask({{"request", "display.open"}, {"display", "spectrum"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(find<QCheckBox>(*window(QStringLiteral("spectrum")), "chbWaterfall")->isChecked());
    ASSERT_TRUE(ask({{"request", "set"}, {"field", "spectrum_waterfall"}, {"value", false}}).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(find<QCheckBox>(*window(QStringLiteral("spectrum")), "chbWaterfall")->isChecked());
    ASSERT_TRUE(ask({{"request", "display.close"}, {"display", "spectrum"}}).value(QStringLiteral("ok")).toBool());
    for (const auto& d : displays) {
        ASSERT_TRUE(ask({{"request", "display.open"}, {"display", QString::fromLatin1(d.display)}})
                        .value(QStringLiteral("ok"))
                        .toBool())
            << d.display;
        const QJsonObject answer = ask({{"request", "set"}, {"field", QString::fromLatin1(d.name)}, {"value", d.value}});
        EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << d.name << " " << json(answer);
        covered.insert(QString::fromLatin1(d.name));
    }
    // The constellation's packet length is DirectWay's: hidden here, so refused.
    ASSERT_TRUE(ask({{"request", "display.open"}, {"display", "vector"}}).value(QStringLiteral("ok")).toBool());
    find<QCheckBox>(*window(QStringLiteral("vector")), "chbPackMode")->click();
    EXPECT_FALSE(ask({{"request", "set"}, {"field", "vector_packet_length"}, {"value", 4000}}).value(QStringLiteral("ok")).toBool());
    covered.insert(QStringLiteral("vector_packet_length")); // set in DirectWay with the burst formats
    // A value the window refuses changes nothing and says why; a number field takes numbers.
    for (const auto& [name, value] : std::vector<std::pair<const char*, QJsonValue>>{
             {"network_port", 70000}, {"network_bind", QStringLiteral("1.2.3")}, {"agc2_limit", QStringLiteral("12a")},
             {"language", QStringLiteral("Klingon")}, {"network_role", QStringLiteral("both")},
             {"signal_viewer", QStringLiteral("a\nb")}, {"fleet_station", QStringLiteral("a.b")},
             {"fleet_servers", QStringLiteral("nats://op:secret@host:4222")}}) {
        const QJsonValue before = ask({{"request", "get"}, {"field", QString::fromLatin1(name)}}).value(QStringLiteral("value"));
        const QJsonObject refused = ask({{"request", "set"}, {"field", QString::fromLatin1(name)}, {"value", value}});
        EXPECT_FALSE(refused.value(QStringLiteral("ok")).toBool()) << name << " " << json(refused);
        EXPECT_FALSE(json(refused).find("secret") != std::string::npos) << json(refused);
        EXPECT_EQ(ask({{"request", "get"}, {"field", QString::fromLatin1(name)}}).value(QStringLiteral("value")), before) << name;
        EXPECT_FALSE(window(QStringLiteral("options"))->isVisible()) << name;
    }

    // The programs the console starts are named at the station only: a
    // script's set is refused and says so.
    for (const char* name : {"signal_viewer", "bitflow_viewer"}) {
        const QJsonObject refused = ask({{"request", "set"}, {"field", name}, {"value", "/bin/sh"}});
        EXPECT_FALSE(refused.value(QStringLiteral("ok")).toBool()) << json(refused);
        EXPECT_TRUE(refused.value(QStringLiteral("error")).toString().contains(QStringLiteral("at the station only")))
            << json(refused);
        covered.insert(QString::fromLatin1(name));
    }

    // Every station item of the registry is in the test, or said why not.
    const std::set<QString> notHere = {
        QStringLiteral("software_test_signal"), // not saved (its own test)
        QStringLiteral("sync_client"),          // listens on a port (its own test)
        QStringLiteral("network_protocol"),     // disabled while the streams run
        QStringLiteral("demodulator_mode"),     // moves every carrier (its own test)
        QStringLiteral("background_colour"),    // as point_colour
        QStringLiteral("record_address"),       // taken at a recording's start
        QStringLiteral("skywan_mode"),          // with the burst formats of the modes
        QStringLiteral("idirect_mode"),
    };
    for (const TSettingItem& item : settingsRegistry()) {
        if (item.perChannel)
            continue;
        EXPECT_TRUE(covered.count(QString::fromLatin1(item.name)) || notHere.count(QString::fromLatin1(item.name)))
                << item.name;
    }

    // The station joined the fleet the options named.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ask({{"request", "status"}}).value(QStringLiteral("fleet")).toObject().value(QStringLiteral("station")) ==
                     QStringLiteral("north-1"); },
        5000));

    // Saved under their keys when the console closes.
    main().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main().isVisible(); }, 5000));
    const QByteArray config = dir.read(QStringLiteral("Config.xml"));
    const QByteArray board = dir.read(QStringLiteral("Config0.xml"));
    for (const Row& r : rows)
        EXPECT_TRUE((QByteArray(r.file) == "Config.xml" ? config : board).contains(r.saved)) << r.name << " " << r.saved;
    for (const auto& d : displays)
        EXPECT_TRUE(board.contains(d.saved)) << d.name << " " << d.saved;
}

// Each channel's burst format goes through the window of the mode (its
// checks, its Apply or Load, the board's loading) and is saved under its
// key; what the mode or the window does not offer is refused and changes
// nothing.
TEST_F(SettingsRegistryTest, BurstFormatOfEveryModeGoesThroughItsWindowAndIsSaved) {
    struct Row {
        int channel; // 0: a station item
        const char* field;
        QJsonValue value;
        QJsonValue stands; // undefined: refused
        const char* saved = nullptr; // the text its registry key holds once the console closed
    };
    const QJsonValue refused(QJsonValue::Undefined);
    // A list item as answered: its id, and the window's text beside it.
    const auto listed = [](const char* id, const char* text) {
        return QJsonObject{{"id", QString::fromLatin1(id)}, {"text", QString::fromLatin1(text)}};
    };
    const struct {
        const char* mode;
        std::vector<Row> rows;
    } modes[] = {
        {"tdma",
         {{2, "uw_i", "11223344", "11223344", "287454020"},
          {2, "uw_q", "55667788", "55667788", "1432778632"},
          {2, "uw_mask", "ffff0000", "FFFF0000", "-65536"},
          {2, "uw_packet_length", 200, 200, "200"},
          {2, "uw_preamble_length", 16, 16, "16"},
          {2, "uw_threshold", 3500, 3500, "3500"},
          {2, "uw_i", "1122334G", refused},         // the field's key filter
          {2, "uw_code_rate", "3/4", refused},      // disabled in MCH
          {2, "atdma_threshold", 500, refused},     // another mode's window
          {0, "skywan_mode", "7000", refused}}},
        {"tdma-sw",
         {{2, "uw_i", "1ACFFC1D", "1ACFFC1D", "449838109"},
          {2, "uw_q", "00000000", refused, "449838109"}, // follows the I word
          {2, "uw_code_rate", "3/4", listed("3/4", "3/4"), "1"},
          {2, "uw_mask", "00000000", refused},
          {2, "sw7000_pilots", 6, refused}, // the standard sub-mode runs
          {0, "skywan_mode", "7000", listed("7000", "SW-7000"), "1"},
          {2, "sw7000_inf_size", "3288", listed("3288", "3288"), "25"},
          {2, "sw7000_code_rate", "3/4", listed("3/4", "3/4"), "3"},
          {2, "sw7000_pilots", 6, 6, "6"},
          {2, "sw7000_code_words", 2, 2, "2"},
          {2, "uw_i", "11223344", refused}}}, // hidden in SkyWAN 7000
        {"atdma",
         {{2, "atdma_inf_length", "438", listed("438", "438"), "2"},
          {2, "atdma_code_rate", "4/5", listed("4/5", "4/5"), "3"},
          {2, "atdma_pilot_size", "4", listed("4", "4"), "2"},
          {2, "atdma_pilot_period", 40, 40, "40"},
          {2, "atdma_threshold", 700, 700, "700"},
          {2, "atdma_packet_length", 900, 900, "900"},
          {2, "atdma_pilot_period", 300, refused}, // one byte: the window's range message
          {2, "uw_i", "11223344", refused}}},
        {"idirect",
         {{2, "idir_threshold", 3000, 3000, "3000"},
          {2, "idir_y_puncture_pattern", "1 0 1", refused}, // blanks: not what the window stores
          {2, "idir_y_puncture_pattern", "101", "101", "5"},
          {2, "idir_calc_uw", true, true, "1"},
          {2, "idir_uw_form", "iq", listed("iq", "I (hex), Q (hex)")},
          {2, "idir_uw", "ABCD0123", refused}, // the I/Q form gives the text
          {2, "idir_uw_form", "text", listed("text", "UW"), "0"},
          {2, "idir_uw", "ABCD0123", "ABCD0123", "ABCD0123"},
          {2, "idir_uw", "AB CD", refused},
          {2, "idir_pilot1", 5, refused},         // 8PSK only
          {2, "idir_inf_threshold", 5000, refused}, // Evolution runs
          {0, "idirect_mode", "infinity", listed("infinity", "Infinity"), "1"},
          {2, "idir_inf_mode", "32,26x32,26", listed("32,26x32,26", "32,26x32,26"), "2"},
          {2, "idir_inf_threshold", 5000, 5000,
           "5000"},
          {6, "idir_inf_threshold", 5000, refused}, // channels 1 to 4 only
          {2, "idir_threshold", 2000, refused}}},   // Infinity runs
        {"tdma-dw", {{2, "uw_i", "11223344", refused}}}, // DirectWay offers no unique-word window
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        open(m.mode);
        clearTrace();
        const auto value = [&](int channel, const char* field) {
            QJsonObject request{{"request", "get"}, {"field", QString::fromLatin1(field)}};
            if (channel > 0)
                request.insert(QStringLiteral("channel"), channel);
            return ask(request).value(QStringLiteral("value"));
        };
        for (const Row& r : m.rows) {
            const QJsonValue before = value(r.channel, r.field);
            QJsonObject request{{"request", "set"}, {"field", QString::fromLatin1(r.field)}, {"value", r.value}};
            if (r.channel > 0)
                request.insert(QStringLiteral("channel"), r.channel);
            const QJsonObject answer = ask(request);
            if (r.stands.isUndefined()) {
                EXPECT_FALSE(answer.value(QStringLiteral("ok")).toBool()) << r.field << " " << json(answer);
                EXPECT_EQ(value(r.channel, r.field), before) << r.field;
            } else {
                EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << r.field << " " << json(answer);
                EXPECT_EQ(answer.value(QStringLiteral("value")), r.stands) << r.field << " " << json(answer);
                EXPECT_EQ(value(r.channel, r.field), r.stands) << r.field;
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                EXPECT_TRUE(w == &main() || !w->isVisible()) << r.field << ": " << w->metaObject()->className() << " left open";
        }
        if (QByteArray(m.mode) == "tdma") {
            // The words reached the channel's correlator.
            EXPECT_TRUE(lastRecord(QStringLiteral("loadCorrelator"), 1).startsWith(QStringLiteral("4433221188776655")))
                << lastRecord(QStringLiteral("loadCorrelator"), 1).toStdString();
        }
        if (QByteArray(m.mode) == "atdma") {
            // A window the operator has open is his.
            program->burstWindows().aTdma().open();
            const QJsonObject busy = ask({{"request", "set"}, {"channel", 2}, {"field", "atdma_threshold"}, {"value", 800}});
            EXPECT_FALSE(busy.value(QStringLiteral("ok")).toBool()) << json(busy);
            program->burstWindows().aTdma().close();
            EXPECT_EQ(value(2, "atdma_threshold"), QJsonValue(700));
        }
        const bool directWay = QByteArray(m.mode) == "tdma-dw";
        if (directWay) {
            // The constellation's packet length (of its packet mode, the operator's box for the session).
            ASSERT_TRUE(ask({{"request", "display.open"}, {"display", "vector"}}).value(QStringLiteral("ok")).toBool());
            find<QCheckBox>(*window(QStringLiteral("vector")), "chbPackMode")->click();
            const QJsonObject answer = ask({{"request", "set"}, {"field", "vector_packet_length"}, {"value", 4000}});
            EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << json(answer);
        }
        main().close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main().isVisible(); }, 5000));
        TConfigXML board;
        board.Config(dir.file(QStringLiteral("Config0.xml")), QStringLiteral("ARDYN"), false);
        board.BeginRead();
        // "board Demodulator/UWord.IWord<n>": the section, then the name with the channel's index from 0.
        const auto stored = [&](const char* field, int channel) {
            const TSettingItem* registered = settingItem(QString::fromLatin1(field), channel > 0);
            const QString key = registered ? QString::fromLatin1(registered->key).section(QLatin1Char(' '), 1) : QString();
            return board.ReadString(key.section(QLatin1Char('/'), 0, 0),
                                    key.section(QLatin1Char('/'), 1).replace(QStringLiteral("<n>"), QString::number(channel - 1)),
                                    QStringLiteral("(none)"));
        };
        for (const Row& r : m.rows) {
            if (r.saved) {
                EXPECT_EQ(stored(r.field, r.channel), QString::fromLatin1(r.saved)) << r.field;
            }
        }
        if (directWay) {
            EXPECT_EQ(stored("vector_packet_length", 0), QStringLiteral("4000"));
        }
        board.EndRead();
        socket.abort();
        endSession();
    }
}

TEST_F(SettingsRegistryTest, DisplaysAnswerWithWhatTheyShow) {
    open();
    ASSERT_TRUE(ask({{"request", "set"}, {"channel", 1}, {"field", "clock"}, {"value", 2000}}).value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(ask({{"request", "set"}, {"channel", 1}, {"field", "carrier"}, {"value", 1005000}}).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(ask({{"request", "spectrum"}}).value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(ask({{"request", "display.open"}, {"display", "spectrum"}}).value(QStringLiteral("ok")).toBool());
    QJsonObject spectrum;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            spectrum = ask({{"request", "spectrum"}});
            return !spectrum.value(QStringLiteral("spectrum")).toObject().value(QStringLiteral("levels_db")).toArray().isEmpty();
        },
        10000));
    const QJsonObject trace = spectrum.value(QStringLiteral("spectrum")).toObject();
    const QJsonArray f = trace.value(QStringLiteral("frequencies")).toArray();
    const QJsonArray l = trace.value(QStringLiteral("levels_db")).toArray();
    ASSERT_EQ(f.size(), l.size());
    // Offsets from the carrier across twice the clock.
    EXPECT_NEAR(f.first().toDouble(), -2000, 1);
    EXPECT_NEAR(f.last().toDouble(), 2000, 1);
    EXPECT_EQ(spectrum.value(QStringLiteral("carrier_khz")).toDouble(), 1005000);
    // The panorama closes the spectrum (they share the I/Q output).
    ASSERT_TRUE(ask({{"request", "display.open"}, {"display", "panorama"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(window(QStringLiteral("spectrum"))->isVisible());
    QJsonObject panorama;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            panorama = ask({{"request", "panorama"}});
            return !panorama.value(QStringLiteral("panorama")).toObject().value(QStringLiteral("levels_db")).toArray().isEmpty();
        },
        10000));
    EXPECT_TRUE(ask({{"request", "display.close"}, {"display", "panorama"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(window(QStringLiteral("panorama"))->isVisible());
    // The histogram belongs to A-TDMA: refused here, with the reason.
    EXPECT_FALSE(ask({{"request", "display.open"}, {"display", "histogram"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(ask({{"request", "histogram"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(ask({{"request", "display.open"}, {"display", "waterfall"}}).value(QStringLiteral("ok")).toBool());
}

} // namespace
} // namespace ardyn::test
