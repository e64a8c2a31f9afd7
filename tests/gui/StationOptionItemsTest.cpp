// The options window's values as items of the station model, on the
// console offscreen against the simulator with a fresh data folder: each
// item set through the model stands, reads back and is saved under its key
// exactly as the same value set in the window's control and applied; what
// the window would refuse or replace is refused and changes and saves
// nothing; the lists' ids do not follow the interface language; the open
// window shows what the model set.

#include "ConsoleFixture.h"

#include "capture/NetworkManager.h"
#include "config/WindowSettings.h"
#include "console_logic/StationOptionItems.h"
#include "device/ArdynHWClass.h"
#include "model/StationModel.h"
#include "program/OptionsWindow.h"
#include "program/StationOptionsHost.h"

#include "support/QtPrinters.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <map>
#include <set>

namespace ardyn::test {
namespace {

std::string shown(const QJsonValue& v) {
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// One value: as the model sets it, as the window's control takes it, what
// `get` answers then, and the element its file holds once the console closed.
struct Row {
    const char* name;
    QJsonValue value;
    std::function<void(TfmOptions&)> control;
    bool actsAtOnce; // the control acts without Apply (the language, the gain limit's Enter)
    QJsonValue stands;
    const char* file; // null: not saved
    const char* saved;
};

std::vector<Row> rows() {
    const auto text = [](QLineEdit* TfmOptions::*edit, const char* t) {
        return [edit, t](TfmOptions& w) { (w.*edit)->setText(QString::fromLatin1(t)); };
    };
    return {
        {"show_clock_warnings", false, [](TfmOptions& w) { w.chbShowClkWarnings->setChecked(false); }, false, false,
         "Config.xml", "<ShowClkWarnings>False</ShowClkWarnings>"},
        {"software_test_signal", true, [](TfmOptions& w) { w.chbSwTestSignal->setChecked(true); }, false, true, nullptr,
         nullptr},
        {"default_board", true, [](TfmOptions& w) { w.chbDefaultDev->setChecked(true); }, false, true, "Config.xml",
         "<UseDefault>"},
        {"network_role", QStringLiteral("server"), [](TfmOptions& w) { w.rbServer->setChecked(true); }, false,
         QStringLiteral("server"), "Config.xml", "<Mode>1</Mode>"},
        {"network_port", 30100, text(&TfmOptions::edBasePort, "30100"), false, 30100, "Config.xml", "<Port>30100</Port>"},
        {"network_timeout", 7, text(&TfmOptions::edConnectionTimeout, "7"), false, 7, "Config.xml",
         "<ConnectionTimeout>7</ConnectionTimeout>"},
        {"network_bind", QStringLiteral("127.0.0.1"), text(&TfmOptions::edBindAddress, "127.0.0.1"), false,
         QStringLiteral("127.0.0.1"), "Config.xml", "<BindAddress>127.0.0.1</BindAddress>"},
        {"network_allowed", QStringLiteral("10.0.0.1 10.0.0.2"), text(&TfmOptions::edAllowedHosts, "10.0.0.1 10.0.0.2"),
         false, QStringLiteral("10.0.0.1 10.0.0.2"), "Config.xml", "<AllowedHosts>10.0.0.1 10.0.0.2</AllowedHosts>"},
        {"snr_kind", QStringLiteral("eb-no"), [](TfmOptions& w) { w.cbSNRKind->setCurrentIndex(1); }, false,
         QStringLiteral("eb-no"), "Config0.xml", "<SNRKind>1</SNRKind>"},
        {"demodulator_mode", QStringLiteral("if70"), [](TfmOptions& w) { w.cbDemMode->setCurrentIndex(2); }, false,
         QStringLiteral("if70"), "Config0.xml", "<DemMode>2</DemMode>"},
        {"agc2_limit", 4000,
         [](TfmOptions& w) {
             w.edMaxARU2->setText(QStringLiteral("4000"));
             QTest::keyClick(w.edMaxARU2, Qt::Key_Return);
         },
         true, 4000, "Config0.xml", "<MaxARU2>4000</MaxARU2>"},
        {"point_colour", QStringLiteral("green"), [](TfmOptions& w) { selectColour(w.ColorBox2, 0x008000); }, false,
         QStringLiteral("green"), "Config0.xml", "<PointColor>32768</PointColor>"},
        {"background_colour", QStringLiteral("navy"), [](TfmOptions& w) { selectColour(w.ColorBox1, 0x800000); }, false,
         QStringLiteral("navy"), "Config0.xml", "<BGColor>8388608</BGColor>"},
        {"signal_viewer", QStringLiteral("/usr/bin/true"), text(&TfmOptions::edPath, "/usr/bin/true"), false,
         QStringLiteral("/usr/bin/true"), "Config.xml", "<SignalPath>/usr/bin/true</SignalPath>"},
        {"bitflow_viewer", QStringLiteral("/usr/bin/false"), text(&TfmOptions::edPath2, "/usr/bin/false"), false,
         QStringLiteral("/usr/bin/false"), "Config.xml", "<BitFlowPath>/usr/bin/false</BitFlowPath>"},
        {"fleet_station", QStringLiteral("north-1"), text(&TfmOptions::edFleetStation, "north-1"), false,
         QStringLiteral("north-1"), "Config.xml", "<Station>north-1</Station>"},
        // The credentials file is saved, and read back only as "set".
        {"fleet_credentials", QStringLiteral("/etc/ardyn/station.creds"),
         text(&TfmOptions::edFleetCredentials, "/etc/ardyn/station.creds"), false, QStringLiteral("set"), "Config.xml",
         "<Credentials>/etc/ardyn/station.creds</Credentials>"},
        {"fleet_nkey", QStringLiteral("UABC"), text(&TfmOptions::edFleetNKey, "UABC"), false, QStringLiteral("UABC"),
         "Config.xml", "<NKey>UABC</NKey>"},
        {"fleet_servers", QStringLiteral("nats://127.0.0.1:1"), text(&TfmOptions::edFleetServers, "nats://127.0.0.1:1"),
         false, QStringLiteral("nats://127.0.0.1:1"), "Config.xml", "<Servers>nats://127.0.0.1:1</Servers>"},
        // Last: the language changes the window's texts.
        {"language", QStringLiteral("ru"),
         [](TfmOptions& w) {
             w.cbLang->setCurrentIndex(0);
             emit w.cbLang->activated(0);
         },
         true, QStringLiteral("ru"), "Config.xml", "<Language>0</Language>"},
    };
}

class StationOptionItemsTest : public ConsoleFixture {
protected:
    void open() {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")});
        ASSERT_TRUE(waitForMainWindow());
        model = std::make_unique<TStationModel>();
        addStationOptionItems(*model, stationOptionsHost(*ctx, main(), [this] { ++fleetRestarts; }));
        options().setStationModel(model.get());
        box.clear();
    }
    void TearDown() override {
        if (program)
            options().setStationModel(nullptr);
        model.reset();
        ConsoleFixture::TearDown();
    }
    TfmOptions& options() { return program->optionsWindow(); }
    void openOptions() {
        find<QAction>(main(), "mConfig")->trigger();
        ASSERT_TRUE(options().isVisible());
    }
    QJsonValue get(const char* name) { return model->get(QString::fromLatin1(name), -1); }
    TSetOutcome set(const char* name, const QJsonValue& v) {
        return model->set(QString::fromLatin1(name), -1, v, TStationModel::Asker::Window);
    }
    // Closes the console (it saves its files) and checks every row's element.
    void closeAndCheckSaved() {
        main().close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main().isVisible(); }, 5000));
        const QByteArray config = dir.read(QStringLiteral("Config.xml"));
        const QByteArray board = dir.read(QStringLiteral("Config0.xml"));
        for (const Row& r : rows()) {
            if (r.file) {
                EXPECT_TRUE((QByteArray(r.file) == "Config.xml" ? config : board).contains(r.saved)) << r.name << " " << r.saved;
            }
        }
    }

    std::unique_ptr<TStationModel> model;
    int fleetRestarts = 0;
};

// Every item of the options is in the model, once, as a station item.
TEST_F(StationOptionItemsTest, EveryOptionIsAStationItem) {
    open();
    EXPECT_EQ(model->items().size(), static_cast<std::size_t>(stationOptionItemNames().size()));
    for (const QString& name : stationOptionItemNames()) {
        const TStationItem* item = model->find(name, false);
        ASSERT_NE(item, nullptr) << name.toStdString();
        EXPECT_EQ(item->window, QStringLiteral("options"));
        EXPECT_TRUE(item->get && item->set) << name.toStdString();
        EXPECT_FALSE(item->key.isEmpty()) << name.toStdString();
    }
    // The rows cover every item.
    std::set<QString> covered;
    for (const Row& r : rows())
        covered.insert(QString::fromLatin1(r.name));
    covered.insert(QStringLiteral("network_protocol")); // only "tcp" is offered: a refusal below
    for (const QString& name : stationOptionItemNames())
        EXPECT_TRUE(covered.count(name)) << name.toStdString();
}

// The window's control and Apply: the reference the model's items are held to.
TEST_F(StationOptionItemsTest, TheWindowsControlsStoreEachValue) {
    open();
    for (const Row& r : rows()) {
        openOptions();
        r.control(options());
        if (!r.actsAtOnce)
            options().BitBtn2Click();
        else
            options().close();
        EXPECT_FALSE(options().isVisible()) << r.name;
        EXPECT_EQ(get(r.name), r.stands) << r.name << " " << shown(get(r.name));
    }
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('\n')).toStdString();
    closeAndCheckSaved();
}

// The same values through the model: the same state, the same files, no box.
TEST_F(StationOptionItemsTest, TheModelStoresEachValueAsTheWindowDoes) {
    open();
    clearTrace();
    for (const Row& r : rows()) {
        const TSetOutcome outcome = set(r.name, r.value);
        EXPECT_TRUE(outcome.ok) << r.name << " " << outcome.message.toStdString();
        EXPECT_EQ(get(r.name), r.stands) << r.name << " " << shown(get(r.name));
    }
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('\n')).toStdString();
    // The operating mode moved every carrier to its centre; the gain limit reached every channel.
    EXPECT_EQ(main().ArdynHW()->CentralFreq, 70000);
    for (int ch = 0; ch < ctx->dev.ChannelCount; ++ch)
        EXPECT_EQ(main().ArdynHW()->CarrFreq[ch], 70000) << ch;
    EXPECT_GE(calls(QStringLiteral("setCarrierFrequency")).size(), static_cast<std::size_t>(ctx->dev.ChannelCount));
    // The fleet's link started again once per fleet value that changed.
    EXPECT_EQ(fleetRestarts, 4);
    EXPECT_EQ(main().NetworkManager().serverAccess().allowed.size(), 2u);
    EXPECT_EQ(ctx->UiLanguage, 0);
    closeAndCheckSaved();
}

// What the window refuses, or would replace with a default or a limit, the
// model refuses: nothing changes, nothing is saved, no box appears.
TEST_F(StationOptionItemsTest, ARefusedValueChangesAndSavesNothing) {
    open();
    struct Refusal {
        const char* name;
        QJsonValue value;
        const char* says; // a part of the reason
    };
    const QString longText(60000, QLatin1Char('x'));
    const Refusal refusals[] = {
        {"network_port", QStringLiteral("30100"), "is a number"},
        // The window's own message for a port or time-out outside its range.
        {"network_port", 70000, "'Base port': the value '70000' is not in 1 ... 65527."},
        {"network_port", 0, "'Base port': the value '0' is not in 1 ... 65527."},
        {"network_port", 1e20, "'Base port': the value '1e+20' is not in 1 ... 65527."},
        {"network_port", 30100.5, "whole number"},
        {"network_timeout", 601, "'Connection timeout, s': the value '601' is not in 1 ... 600."},
        {"agc2_limit", 5000, "0 … 4032"},       // the field would take 4032
        {"agc2_limit", 12.5, "whole number"},   // the field would take 4032 with message 12
        {"agc2_limit", -1, "0 … 4032"},
        {"network_bind", QStringLiteral("1.2.3"), "'Server address': '1.2.3' is not an IPv4 address."},
        {"network_bind", QStringLiteral(" 127.0.0.2"), "blanks"},
        {"network_allowed", QStringLiteral("10.0.0.1, nobody"), "'Allowed receivers': 'nobody' is not an IPv4 address."},
        {"signal_viewer", longText, "at most 4096 characters"},
        {"signal_viewer", QStringLiteral("a\nb"), "one line"},
        {"fleet_station", QStringLiteral("a.b"), "a.b"},
        {"fleet_station", 12, "is a text"},
        {"fleet_servers", QStringLiteral("nats://op:secret@host:4222"), "…@host:4222"},
        {"language", QStringLiteral("Russian"), "ids ru, en"},
        {"network_protocol", QStringLiteral("udp"), "UDP"},
        {"network_role", QStringLiteral("Server"), "ids server, client"},
        {"point_colour", QStringLiteral("Green"), "ids black"},
        {"point_colour", QStringLiteral("#123456"), "ids black"},
        {"show_clock_warnings", QStringLiteral("false"), "true or false"},
        {"demodulator_mode", 2, "ids l-band, if140, if70"},
    };
    // A limit other than the one the field would take instead.
    ASSERT_TRUE(set("agc2_limit", 1000).ok);
    for (const Refusal& r : refusals) {
        const QJsonValue before = get(r.name);
        const TSetOutcome outcome = set(r.name, r.value);
        EXPECT_FALSE(outcome.ok) << r.name << " " << shown(r.value);
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(r.says))) << r.name << ": " << outcome.message.toStdString();
        EXPECT_FALSE(outcome.message.contains(QStringLiteral("secret"))) << outcome.message.toStdString();
        EXPECT_EQ(get(r.name), before) << r.name;
    }
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(fleetRestarts, 0);
    // A remote client's refusal is the same; its set is the same path.
    EXPECT_FALSE(model->set(QStringLiteral("network_bind"), -1, QStringLiteral("10.0.0.9.9")).ok);
    EXPECT_TRUE(model->set(QStringLiteral("network_port"), -1, 30200).ok); // a remote client may set the port
    main().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main().isVisible(); }, 5000));
    const QByteArray config = dir.read(QStringLiteral("Config.xml"));
    const QByteArray board = dir.read(QStringLiteral("Config0.xml"));
    EXPECT_TRUE(config.contains("<Port>30200</Port>"));
    for (const char* never : {"1.2.3<", "127.0.0.2", "nobody", "xxxx", "a.b", "secret", "10.0.0.9.9", "<Language>0"})
        EXPECT_FALSE(config.contains(never)) << never;
    EXPECT_TRUE(board.contains("<MaxARU2>1000</MaxARU2>"));
    EXPECT_TRUE(board.contains("<DemMode>0</DemMode>"));
}

// The lists answer with the same ids in both interface languages; their texts are the window's.
TEST_F(StationOptionItemsTest, ListIdsDoNotFollowTheLanguage) {
    open();
    std::map<QString, std::vector<TListEntry>> byLanguage[2];
    for (int language : {0, 1}) {
        ASSERT_TRUE(set("language", language == 1 ? QStringLiteral("en") : QStringLiteral("ru")).ok);
        ASSERT_EQ(ctx->UiLanguage, language);
        for (const TStationItem& item : model->items()) {
            if (item.kind == TItemKind::List)
                byLanguage[language][item.name] = item.entries();
        }
    }
    ASSERT_EQ(byLanguage[0].size(), 7u);
    for (const auto& [name, russian] : byLanguage[0]) {
        const std::vector<TListEntry>& english = byLanguage[1][name];
        ASSERT_EQ(russian.size(), english.size()) << name.toStdString();
        for (std::size_t i = 0; i < russian.size(); ++i)
            EXPECT_EQ(russian[i].id, english[i].id) << name.toStdString();
    }
    // The texts are those of the window's lists in each language.
    EXPECT_EQ(byLanguage[0][QStringLiteral("demodulator_mode")][2].text, QStringLiteral("ПЧ-70"));
    EXPECT_EQ(byLanguage[1][QStringLiteral("demodulator_mode")][2].text, QStringLiteral("IF-70"));
    EXPECT_EQ(byLanguage[0][QStringLiteral("point_colour")][2].text, QStringLiteral("Зелёный"));
    EXPECT_EQ(byLanguage[1][QStringLiteral("point_colour")][2].text, QStringLiteral("Green"));
    EXPECT_EQ(byLanguage[0][QStringLiteral("network_role")][0].text, QStringLiteral("Сервер"));
    EXPECT_EQ(byLanguage[1][QStringLiteral("network_role")][0].text, QStringLiteral("Server"));
    for (int i = 0; i < options().cbDemMode->count(); ++i)
        EXPECT_EQ(options().cbDemMode->itemText(i), byLanguage[1][QStringLiteral("demodulator_mode")][i].text);
}

// The open window shows what the model set; what the operator typed elsewhere stays.
TEST_F(StationOptionItemsTest, TheOpenWindowShowsWhatTheModelSet) {
    open();
    openOptions();
    options().edConnectionTimeout->setText(QStringLiteral("9"));
    ASSERT_TRUE(set("network_port", 30300).ok);
    EXPECT_EQ(options().edBasePort->text(), QStringLiteral("30300"));
    ASSERT_TRUE(set("point_colour", QStringLiteral("red")).ok);
    EXPECT_EQ(colourOf(options().ColorBox2), 0x0000FF);
    ASSERT_TRUE(set("agc2_limit", 1000).ok);
    EXPECT_EQ(options().edMaxARU2->text(), QStringLiteral("1000"));
    ASSERT_TRUE(set("demodulator_mode", QStringLiteral("if140")).ok);
    EXPECT_EQ(options().cbDemMode->currentIndex(), 1);
    EXPECT_EQ(options().edConnectionTimeout->text(), QStringLiteral("9"));
    // Apply then keeps what the model set.
    options().BitBtn2Click();
    EXPECT_EQ(main().NetworkManager().Getport(), 30300);
    EXPECT_EQ(main().NetworkManager().GetconnectionTimeout(), 9);
    EXPECT_EQ(main().ArdynHW()->DemMode, 1);
    EXPECT_EQ(main().windowSettings().PointColor, 0x0000FF);
}

} // namespace
} // namespace ardyn::test
