// The station model's one set path: the JSON type and range of a value
// against its item's kind, before the item's own set runs; a refused value
// reaches no item; what stands must be what was asked.

#include "model/StationModel.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace ardyn {
namespace {

// Fills in the limits of all kinds at once, so one helper serves each row: 1 to 600 for numbers, 4
// digits for hex, 8 characters for text, two entries for a list. The get and set functions are
// left to the test.
TStationItem item(const char* name, TItemKind kind) {
    TStationItem i;
    i.name = QString::fromLatin1(name);
    i.kind = kind;
    i.minimum = 1;
    i.maximum = 600;
    i.width = 4;
    i.maxLength = 8;
    // An entry is the id followed by its shown text; a value is matched against the id, case
    // included, so "udp" is taken and "UDP" is not.
    i.entries = [] { return std::vector<TListEntry>{{QStringLiteral("tcp"), QStringLiteral("TCP")},
                                                    {QStringLiteral("udp"), QStringLiteral("UDP")}}; };
    return i;
}

TEST(StationItem, AValueMustBeOfItsItemsKind) {
    struct Case {
        TItemKind kind;
        QJsonValue value;
        bool taken;
        // Compared for accepted rows only; refused rows leave it empty.
        QJsonValue typed; // as the item's set receives it
    };
    // Refusals sit close to the limits: 601 and 0.5 fall outside 1 to 600, 30.5 is in range but
    // not whole, and nine characters exceed the eight allowed. Hex "1a2B" is accepted but reaches
    // the set in capitals, as "1A2B".
    const Case cases[] = {
        {TItemKind::Number, 2.5, true, 2.5},
        {TItemKind::Number, QStringLiteral("2.5"), false, {}},
        {TItemKind::Number, 601, false, {}},
        {TItemKind::Number, 0.5, false, {}},
        {TItemKind::Whole, 30, true, 30},
        {TItemKind::Whole, 30.5, false, {}},
        {TItemKind::Whole, true, false, {}},
        {TItemKind::Hex, QStringLiteral("1a2B"), true, QStringLiteral("1A2B")},
        {TItemKind::Hex, QStringLiteral("12345"), false, {}}, // wider than the word
        {TItemKind::Hex, QStringLiteral("12G"), false, {}},
        {TItemKind::Hex, QStringLiteral(""), false, {}},
        {TItemKind::Hex, 1234, false, {}},
        {TItemKind::List, QStringLiteral("udp"), true, QStringLiteral("udp")},
        {TItemKind::List, QStringLiteral("UDP"), false, {}}, // a text, not the id
        {TItemKind::List, 1, false, {}},                     // an index
        {TItemKind::Flag, false, true, false},
        {TItemKind::Flag, QStringLiteral("false"), false, {}},
        {TItemKind::Flag, 0, false, {}},
        {TItemKind::Text, QStringLiteral("north-1"), true, QStringLiteral("north-1")},
        {TItemKind::Text, true, false, {}},
        {TItemKind::Text, QString(9, QLatin1Char('x')), false, {}},
        {TItemKind::Text, QJsonArray{}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(itemKindName(c.kind).toStdString() + " " + QJsonValue(c.value).toVariant().toString().toStdString());
        TStationModel model;
        int calls = 0;
        QJsonValue received;
        TStationItem i = item("x", c.kind);
        // Returns what the set stored, so for an accepted row the value that stands equals the one
        // asked for and the model can report success.
        i.get = [&](int) { return received; };
        i.set = [&](int, const QJsonValue& v) {
            ++calls;
            received = v;
            return TSetOutcome::done();
        };
        model.add(i);
        const TSetOutcome outcome = model.set(QStringLiteral("x"), -1, c.value);
        EXPECT_EQ(outcome.ok, c.taken) << outcome.message.toStdString();
        // A count of 0 shows that the refusal came before the item's own set, not from it.
        EXPECT_EQ(calls, c.taken ? 1 : 0);
        if (c.taken)
            EXPECT_EQ(received, c.typed);
        else
            EXPECT_TRUE(outcome.message.contains(QStringLiteral("nothing changed"))) << outcome.message.toStdString();
    }
}

TEST(StationItem, OnlyWhatStandsAsAskedIsDoneAndOnlyRemoteSettableItemsAreSetFromOutside) {
    TStationModel model;
    int changed = 0;
    QObject::connect(&model, &TStationModel::changed, [&](const QString&, int) { ++changed; });
    double stands = 0;
    TStationItem limit = item("agc2_limit", TItemKind::Whole);
    limit.maximum = 5000;
    limit.get = [&](int) { return QJsonValue(stands); };
    limit.set = [&](int, const QJsonValue& v) { // a set that takes a limit instead
        // Asked for 4500, this stores 4032 and still reports done. The failure expected below
        // therefore has to come from the model comparing what stands with what was asked, and its
        // message names the 4032.
        stands = std::min(v.toDouble(), 4032.0);
        return TSetOutcome::done();
    };
    model.add(limit);
    EXPECT_TRUE(model.set(QStringLiteral("agc2_limit"), -1, 100).ok);
    const TSetOutcome replaced = model.set(QStringLiteral("agc2_limit"), -1, 4500);
    EXPECT_FALSE(replaced.ok);
    EXPECT_TRUE(replaced.message.contains(QStringLiteral("4032"))) << replaced.message.toStdString();

    TStationItem viewer = item("signal_viewer", TItemKind::Text);
    // With this off, a set with the default asker is refused, while the same item accepts one from
    // Asker::Window.
    viewer.remoteSettable = false;
    viewer.get = [](int) { return QJsonValue(QStringLiteral("")); };
    viewer.set = [](int, const QJsonValue&) { return TSetOutcome::done(); };
    model.add(viewer);
    EXPECT_FALSE(model.set(QStringLiteral("signal_viewer"), -1, QStringLiteral("x")).ok);
    EXPECT_TRUE(model.set(QStringLiteral("signal_viewer"), -1, QStringLiteral(""), TStationModel::Asker::Window).ok);
    EXPECT_FALSE(model.set(QStringLiteral("nothing"), -1, 1).ok);
    EXPECT_FALSE(model.set(QStringLiteral("agc2_limit"), 0, 1).ok); // a station item is no channel's
    // Three sets ran: 100, the 4500 that became 4032, and the one from the window. The signal thus
    // also follows a set whose outcome is not ok, because the value may have moved; the three
    // refused calls add nothing.
    EXPECT_EQ(changed, 3);
}

} // namespace
} // namespace ardyn
