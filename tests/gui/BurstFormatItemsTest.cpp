// The burst-format station items against the real console and the simulated
// board: a value set through the station model is stored in the channel's
// record and makes the same board calls as the window's Apply or Load with
// that value; a refused value changes nothing and calls nothing; the lists'
// ids are the windows' entries in both languages; an open window shows a
// value set through the model.

#include "ConsoleFixture.h"

#include "burst/BurstFormatItems.h"
#include "burst/IDirectFormat.h"
#include "burst/ui/ATdmaWindow.h"
#include "burst/ui/BurstWindows.h"
#include "burst/ui/IDirectWindows.h"
#include "burst/ui/UWOptionsWindow.h"
#include "device/DECUnit.h"
#include "model/StationModel.h"
#include "OperatorInput.h"
#include "program/SettingsRegistry.h"

#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace ardyn::test {
namespace {

// What the items and windows write: the records of every channel and the sub-modes.
struct TStands {
    TChannelParamArray p{};
    TSWMode sw = swUndef;
    TiDirMode idir = idirUndef;
};

// Field by field (the unique-word record has padding).
bool sameStands(const TStands& a, const TStands& b, QString& where) {
    for (std::size_t ch = 0; ch < a.p.size(); ++ch) {
        const TChannelParam& x = a.p[ch];
        const TChannelParam& y = b.p[ch];
        const bool words = std::memcmp(x.UWord.IWord, y.UWord.IWord, sizeof x.UWord.IWord) == 0 &&
                           std::memcmp(x.UWord.QWord, y.UWord.QWord, sizeof x.UWord.QWord) == 0 &&
                           x.UWord.PreambleLength == y.UWord.PreambleLength && x.UWord.Mask == y.UWord.Mask &&
                           x.UWord.CorrelTreshold == y.UWord.CorrelTreshold &&
                           x.UWord.PacketLength == y.UWord.PacketLength;
        const bool rest = x.Speed == y.Speed && std::memcmp(&x.iDir, &y.iDir, sizeof x.iDir) == 0 && x.dt == y.dt &&
                          std::memcmp(&x.ATdma, &y.ATdma, sizeof x.ATdma) == 0 &&
                          std::memcmp(&x.SW7000, &y.SW7000, sizeof x.SW7000) == 0;
        if (!words || !rest) {
            where = QStringLiteral("channel %1's record").arg(ch + 1);
            return false;
        }
    }
    if (a.sw != b.sw || a.idir != b.idir) {
        where = QStringLiteral("the sub-modes");
        return false;
    }
    return true;
}

class BurstFormatItemsTest : public ConsoleFixture {
protected:
    void open(const char* mode) {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QString::fromLatin1(mode)});
        ASSERT_TRUE(waitForMainWindow());
        model = std::make_unique<TStationModel>();
        addBurstFormatItems(*model, TBurstHost{*ctx, program->libraries().decoder(), [this] { return main().ArdynHW(); },
                                               [this] { return main().DecControl(); }, [this] { main().UpdateFace(); },
                                               [this] { main().setupDecTabControls(); }},
                            [this] { return burst().aTdmaTried(); });
        burst().setStationModel(model.get());
        box.clear();
        clearTrace();
    }
    void TearDown() override {
        if (program)
            burst().setStationModel(nullptr);
        model.reset();
        ConsoleFixture::TearDown();
    }
    TBurstWindows& burst() { return program->burstWindows(); }
    TArdynHWClass& hw() { return *main().ArdynHW(); }
    TStands stands() { return {hw().ChannelParam, ctx->dev.CurrentSWMode, ctx->dev.CurrentIDirMode}; }

    // The board calls since the last clearTrace, as the simulator traced
    // them (the decoder library's table look-ups of the Evolution window
    // reach no board: left out).
    QStringList boardCalls() const {
        QStringList out;
        QFile f(dir.file(QStringLiteral("trace.jsonl")));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty() || !o.contains(QStringLiteral("dev")))
                continue;
            for (const char* moment : {"t", "time", "ts", "us", "ms"})
                o.remove(QString::fromLatin1(moment));
            out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        }
        return out;
    }

    // The window's way: the channel current, the window opened as the
    // unique-word button opens it, its control set, its Apply or Load.
    QString throughWindow(const QString& name, int channel, const QJsonValue& value) {
        const TSettingItem* registered = settingItem(name, channel >= 0);
        if (!registered)
            return QStringLiteral("not registered");
        QString window = QString::fromLatin1(registered->window);
        const bool idirectMode = name == QLatin1String("idirect_mode");
        if (idirectMode)
            window = value.toString() == QLatin1String("infinity") ? QStringLiteral("infinity") : QStringLiteral("idirect");
        QWidget* w = nullptr;
        QAbstractButton* apply = nullptr;
        if (window == QLatin1String("uw")) {
            burst().uwOptions().show();
            w = &burst().uwOptions();
            apply = burst().uwOptions().bApply;
        } else if (window == QLatin1String("atdma")) {
            burst().aTdma().open();
            w = &burst().aTdma();
            apply = burst().aTdma().btnLoad;
        } else if (window == QLatin1String("idirect")) {
            burst().evolution().open();
            w = &burst().evolution();
            apply = burst().evolution().btnLoad;
        } else {
            burst().infinity().open();
            w = &burst().infinity();
            apply = burst().infinity().btnLoad;
        }
        QString refusal = idirectMode ? QString() : setSettingControl(w, *registered, value, TTyping::WithoutEnter);
        if (refusal.isEmpty()) {
            apply->click();
            if (w->isVisible())
                refusal = QStringLiteral("the window stayed open");
        }
        if (w->isVisible())
            w->close();
        return refusal;
    }

    std::unique_ptr<TStationModel> model;
};

struct TRow {
    int channel; // 0-based; -1: a station item
    const char* name;
    QJsonValue value;
    bool good; // a good value: the window's way and the model's agree; otherwise refused
};

TEST_F(BurstFormatItemsTest, EachValueGoesTheWindowsWayAndARefusedOneChangesNothing) {
    const QString longWord(kIDirUWTextMax + 1, QLatin1Char('A'));
    const struct {
        const char* mode;
        std::vector<TRow> rows;
    } modes[] = {
        {"tdma",
         {{1, "uw_i", "11223344", true},
          {1, "uw_q", "55667788", true},
          {1, "uw_mask", "FFFF0000", true},
          {1, "uw_packet_length", 200, true},
          {1, "uw_preamble_length", 16, true},
          {1, "uw_threshold", 3500, true},
          {1, "uw_i", "1122", false},               // the window would read it as 00001122
          {1, "uw_i", 5, false},                     // not a text
          {1, "uw_preamble_length", 40000, false},   // beyond the record's 16 bits
          {1, "uw_threshold", -1, false},
          {1, "uw_packet_length", 1.5, false},
          {1, "uw_code_rate", "3/4", false},         // disabled in MCH
          {1, "atdma_threshold", 500, false},        // another mode's window
          {8, "uw_threshold", 10, false},            // no such channel
          {-1, "skywan_mode", "7000", false}}},
        {"tdma-sw",
         {{1, "uw_i", "1ACFFC1D", true},
          {1, "uw_code_rate", "3/4", true},
          {1, "uw_packet_length", 300, true},
          {1, "uw_threshold", 120, true},
          {1, "uw_q", "00000000", false},            // follows the I word
          {1, "uw_mask", "00000000", false},
          {1, "uw_code_rate", "5/6", false},         // not an id of the list
          {1, "sw7000_pilots", 6, false},            // the standard sub-mode runs
          {-1, "skywan_mode", "7000", true},
          {1, "sw7000_inf_size", "3288", true},
          {1, "sw7000_code_rate", "3/4", true},
          {1, "sw7000_pilots", 6, true},
          {1, "sw7000_code_words", 2, true},
          {1, "sw7000_pilots", 256, false},
          {1, "uw_i", "11223344", false},            // hidden in SkyWAN 7000
          {-1, "skywan_mode", "std", true}}},
        {"atdma",
         {{1, "atdma_inf_length", "438", true},
          {1, "atdma_code_rate", "4/5", true},
          {1, "atdma_pilot_size", "4", true},
          {1, "atdma_pilot_period", 40, true},
          {1, "atdma_threshold", 700, true},
          {1, "atdma_packet_length", 900, true},
          {1, "atdma_pilot_period", 300, false},     // one byte
          {1, "atdma_threshold", "700", false},      // a text, not a number
          {1, "atdma_code_rate", 1, false},          // an index, not an id
          {1, "uw_i", "11223344", false}}},
        {"idirect",
         {{1, "idir_threshold", 3000, true},
          {1, "idir_burst_length", 400, true},
          {1, "idir_payload_length", 100, true},
          {1, "idir_p", 3, true},
          {1, "idir_y_puncture_period", 6, true},
          {1, "idir_y_puncture_pattern", "101", true},
          {1, "idir_q0", 1, true},
          {1, "idir_q1", 2, true},
          {1, "idir_q2", 3, true},
          {1, "idir_q3", 4, true},
          {1, "idir_pilot_period", 20, true},
          {1, "idir_pilot_block", 2, true},
          {1, "idir_preamble_length", 24, true},
          {1, "idir_uw", "ABCD0123", true},
          {1, "idir_uw_form", "iq", true},
          {1, "idir_uw_i", "12345678", true},
          {1, "idir_uw_q", "9ABCDEF0", true},
          {1, "idir_uw_form", "text", true},
          {1, "idir_calc_uw", true, true},
          {1, "idir_uw", "0C33ABF0", true},
          {1, "idir_calc_uw", false, true},
          {1, "idir_uw", "AB CD", false},            // the window stores it with a warning
          {1, "idir_uw", "XYZ", false},
          {1, "idir_uw", longWord, false},           // the window keeps 128 characters
          {1, "idir_y_puncture_pattern", "1 0 1", false}, // the window drops the blanks
          {1, "idir_y_puncture_pattern", "0101", false},  // the record keeps no leading zero
          {1, "idir_y_puncture_pattern", "1x0", false},   // the window reads x as a 1 bit
          {1, "idir_threshold", 2147483648.0, false},
          {1, "idir_pilot1", 5, false},              // 8PSK only
          {1, "idir_uw_i", "12345678", false},       // the text form runs
          {1, "idir_inf_threshold", 5000, false},    // Evolution runs
          {-1, "idirect_mode", "infinity", true},
          {1, "idir_inf_mode", "32,26x32,26", true},
          {1, "idir_inf_threshold", 5000, true},
          {5, "idir_inf_threshold", 5000, false},    // channels 1 to 4 only
          {1, "idir_threshold", 2000, false},        // Infinity runs
          {-1, "idirect_mode", "evolution", true}}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        open(m.mode);
        if (HasFatalFailure())
            return;
        for (const TRow& r : m.rows) {
            SCOPED_TRACE(QStringLiteral("%1 = %2").arg(QString::fromLatin1(r.name), QString::fromUtf8(QJsonDocument(QJsonArray{r.value}).toJson(QJsonDocument::Compact))).toStdString());
            hw().setCurrentChannel(static_cast<std::uint8_t>(std::clamp(r.channel, 0, 7)));
            const TStands before = stands();
            const QJsonValue was = model->get(QString::fromLatin1(r.name), r.channel);
            QString where;
            if (!r.good) {
                clearTrace();
                const TSetOutcome outcome = model->set(QString::fromLatin1(r.name), r.channel, r.value);
                EXPECT_FALSE(outcome.ok);
                EXPECT_FALSE(outcome.message.isEmpty());
                EXPECT_EQ(boardCalls(), QStringList{});
                EXPECT_TRUE(sameStands(stands(), before, where)) << where.toStdString();
                EXPECT_EQ(model->get(QString::fromLatin1(r.name), r.channel), was);
                continue;
            }
            // The window's way first, then everything as it was (a sub-mode
            // back through the model, the board set up again), then the model's.
            clearTrace();
            box.clear();
            ASSERT_EQ(throughWindow(QString::fromLatin1(r.name), r.channel, r.value), QString());
            EXPECT_EQ(box.texts(), QStringList{});
            const QStringList windowCalls = boardCalls();
            const TStands windowStands = stands();
            if (r.channel < 0) {
                ASSERT_TRUE(model->set(QString::fromLatin1(r.name), r.channel, was).ok);
            }
            hw().ChannelParam = before.p; // (setting the board up again rewrites them)
            ASSERT_TRUE(sameStands(stands(), before, where)) << where.toStdString();
            clearTrace();
            const TSetOutcome outcome = model->set(QString::fromLatin1(r.name), r.channel, r.value, TStationModel::Asker::Window);
            EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
            EXPECT_FALSE(windowCalls.isEmpty() && ctx->dev.CurrentTdmaMode != tmDirectWay);
            EXPECT_EQ(boardCalls(), windowCalls);
            EXPECT_TRUE(sameStands(stands(), windowStands, where)) << where.toStdString();
            QJsonValue asked = r.value;
            if (asked.isString() && model->find(QString::fromLatin1(r.name), r.channel >= 0)->kind == TItemKind::Hex)
                asked = asked.toString().toUpper();
            EXPECT_EQ(model->get(QString::fromLatin1(r.name), r.channel), asked);
            EXPECT_EQ(box.texts(), QStringList{});
        }
        endSession();
    }
}

// Every registered item of the burst-format windows is a station item of
// the kind its window's control gives, present in the modes that have its
// window, and each list's ids are the window's
// entries in their order (the model sets a list by position), in both
// interface languages.
TEST_F(BurstFormatItemsTest, EveryWindowItemIsThereAndListsKeepTheirIdsInBothLanguages) {
    open("tdma-sw");
    ASSERT_FALSE(HasFatalFailure());
    int listed = 0;
    for (const TSettingItem& registered : settingsRegistry()) {
        const QString window = QString::fromLatin1(registered.window);
        const QString name = QString::fromLatin1(registered.name);
        if (window != QLatin1String("uw") && window != QLatin1String("atdma") && window != QLatin1String("idirect") &&
            window != QLatin1String("infinity"))
            continue;
        SCOPED_TRACE(registered.name);
        const TStationItem* item = model->find(name, registered.perChannel);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->window, window);
        // SkyWAN has its unique-word window's items (7000's too), no other mode's.
        ASSERT_TRUE(item->present);
        EXPECT_EQ(item->present(1), window == QLatin1String("uw") && name != QLatin1String("idirect_mode"));
        const bool choice = registered.kind == TSettingKind::List || registered.kind == TSettingKind::Choice;
        const TItemKind expected = choice                                   ? TItemKind::List
                                   : registered.kind == TSettingKind::Check ? TItemKind::Flag
                                   : registered.kind == TSettingKind::Hex   ? TItemKind::Hex
                                   : registered.kind == TSettingKind::Text  ? TItemKind::Text
                                                                            : TItemKind::Whole;
        EXPECT_EQ(itemKindName(item->kind), itemKindName(expected));
        if (!choice)
            continue;
        ++listed;
        QWidget* host = window == QLatin1String("uw")       ? static_cast<QWidget*>(&burst().uwOptions())
                        : window == QLatin1String("atdma")  ? static_cast<QWidget*>(&burst().aTdma())
                        : window == QLatin1String("idirect") ? static_cast<QWidget*>(&burst().evolution())
                                                             : static_cast<QWidget*>(&burst().infinity());
        std::vector<QStringList> ids;
        for (std::uint8_t language : {0, 1}) {
            ctx->UiLanguage = language;
            burst().TranslateUWOptionsForm();
            burst().TranslateATdmaOptions();
            burst().TranslateIdrOptions();
            QStringList these;
            for (const TListEntry& e : item->entries())
                these << e.id;
            ids.push_back(these);
            if (registered.kind == TSettingKind::List) {
                // The entries in the window's order, named as it shows them.
                auto* list = host->findChild<QComboBox*>(QString::fromLatin1(registered.control));
                ASSERT_NE(list, nullptr);
                QStringList shown;
                for (int i = 0; i < list->count(); ++i)
                    shown << list->itemText(i);
                QStringList texts;
                for (const TListEntry& e : item->entries())
                    texts << e.text;
                EXPECT_EQ(these, shown) << int{language};
                EXPECT_EQ(texts, shown) << int{language};
            } else if (registered.words) {
                // A radio group: the ids are the protocol's words in the order of its buttons.
                EXPECT_EQ(these, QString::fromLatin1(registered.words).split(QLatin1Char('|'))) << int{language};
            }
        }
        EXPECT_EQ(ids[0], ids[1]);
    }
    EXPECT_EQ(listed, 10); // uw_code_rate, sw7000 x2, atdma x3, idir_uw_form, idir_inf_mode, the two sub-modes
}

// A value set through the model while its window is open shows there; a
// refused one leaves the window as it was.
TEST_F(BurstFormatItemsTest, AnOpenWindowShowsTheValueSetThroughTheModel) {
    open("atdma");
    ASSERT_FALSE(HasFatalFailure());
    TfmATdmaOptions& a = burst().aTdma();
    hw().setCurrentChannel(2);
    a.open();
    ASSERT_TRUE(model->set(QStringLiteral("atdma_threshold"), 2, 777).ok);
    EXPECT_EQ(a.edCorrelatorThreshold->text(), QStringLiteral("777"));
    EXPECT_EQ(a.tmpFormParams[2].correlatorThreshold, 777);
    ASSERT_TRUE(model->set(QStringLiteral("atdma_code_rate"), 2, QStringLiteral("3/4")).ok);
    EXPECT_EQ(a.cbSpeed->currentText(), QStringLiteral("3/4"));
    // Another channel's value: its copy, not the form of the current channel.
    ASSERT_TRUE(model->set(QStringLiteral("atdma_threshold"), 4, 555).ok);
    EXPECT_EQ(a.tmpFormParams[4].correlatorThreshold, 555);
    EXPECT_EQ(a.edCorrelatorThreshold->text(), QStringLiteral("777"));
    EXPECT_FALSE(model->set(QStringLiteral("atdma_pilot_period"), 2, 300).ok);
    EXPECT_EQ(a.edPilotPeriod->text(), QString::number(hw().ChannelParam[2].ATdma.pilotPeriod));
    // The window's Load afterwards keeps what the model set.
    a.btnLoad->click();
    EXPECT_EQ(hw().ChannelParam[2].ATdma.correlatorThreshold, 777);
    EXPECT_EQ(hw().ChannelParam[4].ATdma.correlatorThreshold, 555);
    // The packet statistics would give the channels their values back at their close.
    burst().openHistogram();
    clearTrace();
    const TSetOutcome tried = model->set(QStringLiteral("atdma_code_rate"), 2, QStringLiteral("1/2"));
    EXPECT_FALSE(tried.ok);
    EXPECT_TRUE(tried.message.contains(QStringLiteral("packet statistics"))) << tried.message.toStdString();
    EXPECT_EQ(boardCalls(), QStringList{});
    burst().closeAll();
    EXPECT_EQ(hw().ChannelParam[2].ATdma.speed, 2);
    endSession();

    open("tdma");
    ASSERT_FALSE(HasFatalFailure());
    TfmUWOptions& uw = burst().uwOptions();
    hw().setCurrentChannel(1);
    uw.show();
    ASSERT_TRUE(model->set(QStringLiteral("uw_i"), 1, QStringLiteral("a1b2c3d4")).ok);
    EXPECT_EQ(uw.beUW_I[0]->text(), QStringLiteral("A1B2C3D4"));
    uw.reject();
    endSession();
}

} // namespace
} // namespace ardyn::test
