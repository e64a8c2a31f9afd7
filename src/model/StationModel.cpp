/*
 * Describes the station's items for clients and carries out reads and writes of them by name and
 * scope. A set goes through fixed stages: find picks the item, typed turns the JSON value into the
 * item's form, the item's present and unavailable callbacks may refuse it, its own set applies it,
 * and a read-back through its get decides the outcome. The model keeps no values of its own, so
 * each get asks the item. describeItem and itemTableRow render the same descriptions as JSON and
 * as Markdown.
 */
#include "model/StationModel.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace ardyn {

QString itemKindName(TItemKind kind) {
    switch (kind) {
    case TItemKind::Number:
        return QStringLiteral("number");
    case TItemKind::Whole:
        return QStringLiteral("whole");
    case TItemKind::Hex:
        return QStringLiteral("hex");
    case TItemKind::List:
        return QStringLiteral("list");
    case TItemKind::Flag:
        return QStringLiteral("flag");
    case TItemKind::Text:
        return QStringLiteral("text");
    }
    // A kind without a case above gets an empty name.
    return {};
}

QJsonObject describeItem(const TStationItem& item) {
    QJsonObject o{{QStringLiteral("name"), item.name},
                  {QStringLiteral("window"), item.window},
                  {QStringLiteral("kind"), itemKindName(item.kind)},
                  {QStringLiteral("channel"), item.perChannel},
                  {QStringLiteral("range"), item.range},
                  {QStringLiteral("key"), item.key},
                  {QStringLiteral("remote"), item.remoteSettable}};
    // From here on a key is written only when it applies to the item, so a reader must take a
    // missing key as "does not apply".
    if (item.secret)
        o.insert(QStringLiteral("secret"), true);
    if (!item.unit.isEmpty())
        o.insert(QStringLiteral("unit"), item.unit);
    // The limits are written even for an item with windowChecksRange, for which typed does not
    // enforce them.
    if (item.kind == TItemKind::Number || item.kind == TItemKind::Whole) {
        o.insert(QStringLiteral("minimum"), item.minimum);
        o.insert(QStringLiteral("maximum"), item.maximum);
    }
    if (item.kind == TItemKind::Hex)
        o.insert(QStringLiteral("width"), item.width);
    if (item.kind == TItemKind::Text)
        o.insert(QStringLiteral("maxLength"), item.maxLength);
    // The entries come from a callback that is run for each description. An empty result still
    // writes "items" as an empty array; without a callback the key is left out.
    if (item.kind == TItemKind::List && item.entries) {
        QJsonArray ids;
        for (const TListEntry& e : item.entries())
            ids.append(QJsonObject{{QStringLiteral("id"), e.id}, {QStringLiteral("text"), e.text}});
        o.insert(QStringLiteral("items"), ids);
    }
    if (item.stationReach)
        o.insert(QStringLiteral("bus"), false);
    if (!item.check.isEmpty())
        o.insert(QStringLiteral("check"), item.check);
    if (!item.boardCall.isEmpty())
        o.insert(QStringLiteral("boardCall"), item.boardCall);
    return o;
}

QString itemTableHeader() {
    return QStringLiteral("| item | of | kind | values | check | board call | saved as | remote |\n"
                          "|---|---|---|---|---|---|---|---|\n");
}

QString itemTableRow(const TStationItem& item) {
    QString values = item.range;
    // A list shows its ids in place of the range text; a list without a callback falls through and
    // keeps item.range.
    if (item.kind == TItemKind::List && item.entries) {
        QStringList ids;
        for (const TListEntry& e : item.entries())
            ids << QStringLiteral("`%1`").arg(e.id);
        values = ids.join(QStringLiteral(", "));
    } else if (item.kind == TItemKind::Hex) {
        values = QStringLiteral("1 … %1 hexadecimal digits").arg(item.width);
    } else if (item.kind == TItemKind::Text) {
        values = QStringLiteral("%1 (at most %2 characters)").arg(item.range).arg(item.maxLength);
    }
    // An unescaped '|' in a text would start a new column and shift the rest of the row.
    const auto cell = [](QString s) { return s.replace(QLatin1Char('|'), QStringLiteral("\\|")); };
    // All eight texts go in through one arg call, so a percent sign followed by a digit inside one
    // of them is not taken for a place marker.
    return QStringLiteral("| `%1` | %2 | %3 | %4 | %5 | %6 | %7 | %8 |\n")
        .arg(item.name, item.perChannel ? QStringLiteral("channel") : QStringLiteral("station"), itemKindName(item.kind),
             cell(values), cell(item.check), cell(item.boardCall), cell(item.key),
             !item.remoteSettable ? QStringLiteral("get")
             : item.stationReach  ? QStringLiteral("set (not over the bus), get")
                                  : QStringLiteral("set, get"));
}

TStationModel::TStationModel(QObject* parent) : QObject(parent) {}

// Replacing overwrites the whole item but keeps its position, so the order of items() is that of
// first adding. A channel item and a station item may share a name, since both name and scope must
// match.
void TStationModel::add(TStationItem item) {
    for (TStationItem& have : items_) {
        if (have.name == item.name && have.perChannel == item.perChannel) {
            have = std::move(item);
            return;
        }
    }
    items_.push_back(std::move(item));
}

// The pointer leads into items_, so a later add may leave it dangling or put another item's data
// behind it. Do not keep it across an add.
const TStationItem* TStationModel::find(const QString& name, bool perChannel) const {
    for (const TStationItem& item : items_) {
        if (item.perChannel == perChannel && item.name == name)
            return &item;
    }
    return nullptr;
}

// The cast is sound because this method is not const and items_ is not either. Changing name or
// perChannel through the pointer bypasses the duplicate check in add.
TStationItem* TStationModel::edit(const QString& name, bool perChannel) {
    return const_cast<TStationItem*>(find(name, perChannel));
}

namespace {

// Renders a rejected value for a refusal text. Seventeen significant digits tell any two doubles
// apart, at the price that 0.1 reads 0.10000000000000001. A string over 40 characters is cut to
// its first 40, with the full length added.
QString shown(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::String: {
        const QString s = v.toString();
        return s.size() > 40 ? QStringLiteral("\"%1…\" (%2 characters)").arg(s.left(40)).arg(s.size())
                             : QStringLiteral("\"%1\"").arg(s);
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

QString rangeText(double low, double high) {
    return QStringLiteral("%1 … %2").arg(QString::number(low, 'g', 17), QString::number(high, 'g', 17));
}

} // namespace

// Writes why only when it refuses. On success the result is the value to hand to the item's set
// and to compare with afterwards, which for a hexadecimal word differs from the input in case.
std::optional<QJsonValue> TStationModel::typed(const TStationItem& item, const QJsonValue& value, QString& why) {
    const QString& name = item.name;
    switch (item.kind) {
    case TItemKind::Number:
    case TItemKind::Whole: {
        if (!value.isDouble()) {
            why = QStringLiteral("\"%1\" is a number, not %2").arg(name, shown(value));
            return std::nullopt;
        }
        const double v = value.toDouble();
        // With windowChecksRange the limits are not tested here, but an infinite or NaN value is
        // still refused. Both limits are themselves allowed values.
        if (!std::isfinite(v) || (!item.windowChecksRange && (v < item.minimum || v > item.maximum))) {
            why = QStringLiteral("\"%1\" is %2%3, not %4")
                      .arg(name, rangeText(item.minimum, item.maximum),
                           item.unit.isEmpty() ? QString() : QLatin1Char(' ') + item.unit, shown(value));
            return std::nullopt;
        }
        // JSON has a single number type, so wholeness is tested by value: 3.0 passes, 3.5 does
        // not.
        if (item.kind == TItemKind::Whole && v != std::floor(v)) {
            why = QStringLiteral("\"%1\" is a whole number, not %2").arg(name, shown(value));
            return std::nullopt;
        }
        return value;
    }
    case TItemKind::Hex: {
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
        const QString s = value.toString();
        if (!value.isString() || !hex.match(s).hasMatch() || s.size() > item.width) {
            why = QStringLiteral("\"%1\" is 1 to %2 hexadecimal digits (a text), not %3")
                      .arg(name)
                      .arg(item.width)
                      .arg(shown(value));
            return std::nullopt;
        }
        // "1a2f" becomes "1A2F". No zeros are added to a short word, and set compares the
        // read-back with exactly this spelling, so the item's get has to return it in the same
        // form.
        return QJsonValue(s.toUpper());
    }
    case TItemKind::List: {
        // Without a callback the list is empty and every value is refused. Ids match exactly,
        // including case.
        const std::vector<TListEntry> entries = item.entries ? item.entries() : std::vector<TListEntry>{};
        QStringList ids;
        for (const TListEntry& e : entries) {
            if (value.isString() && e.id == value.toString())
                return value;
            ids << e.id;
        }
        why = QStringLiteral("\"%1\" is one of the ids %2, not %3").arg(name, ids.join(QStringLiteral(", ")), shown(value));
        return std::nullopt;
    }
    case TItemKind::Flag:
        if (!value.isBool()) {
            why = QStringLiteral("\"%1\" is true or false, not %2").arg(name, shown(value));
            return std::nullopt;
        }
        return value;
    case TItemKind::Text:
        if (!value.isString()) {
            why = QStringLiteral("\"%1\" is a text, not %2").arg(name, shown(value));
            return std::nullopt;
        }
        // QString counts UTF-16 units, so a character outside the Basic Multilingual Plane, such
        // as an emoji, uses up two of maxLength.
        if (value.toString().size() > item.maxLength) {
            why = QStringLiteral("\"%1\" holds at most %2 characters, not %3")
                      .arg(name)
                      .arg(item.maxLength)
                      .arg(value.toString().size());
            return std::nullopt;
        }
        return value;
    }
    why = QStringLiteral("\"%1\" takes no value").arg(name);
    return std::nullopt;
}

// The sign of channel selects the scope: 0 or more looks only among channel items, a negative
// number only among station items. All checks come before the item's own set, so a refusal by one
// of them means that set was not called.
TSetOutcome TStationModel::set(const QString& name, int channel, const QJsonValue& value, Asker asker) {
    const TStationItem* item = find(name, channel >= 0);
    if (!item)
        return TSetOutcome::refused(QStringLiteral("no item \"%1\"").arg(name));
    if (asker == Asker::Remote && !item->remoteSettable)
        return TSetOutcome::refused(QStringLiteral("\"%1\" is set at the station only").arg(name));
    QString why;
    const std::optional<QJsonValue> v = typed(*item, value, why);
    if (!v)
        return TSetOutcome::refused(why + QStringLiteral("; nothing changed"));
    // Both callbacks are optional; one that is not given does not block the set. unavailable
    // supplies its own reason, and an empty one means the item can be set now.
    if (item->present && !item->present(channel))
        return TSetOutcome::refused(QStringLiteral("\"%1\" is not offered by this board or mode").arg(name));
    if (item->unavailable) {
        if (const QString no = item->unavailable(channel); !no.isEmpty())
            return TSetOutcome::refused(no);
    }
    if (!item->set)
        return TSetOutcome::refused(QStringLiteral("\"%1\" takes no value").arg(name));
    TSetOutcome outcome = item->set(channel, *v);
    if (!outcome.ok)
        return outcome;
    // Sent before the read-back is judged, so views refresh even when the value that stands turns
    // out not to be the one asked for. Station items report channel -1.
    emit changed(item->name, item->perChannel ? channel : -1);
    // The answer is true: what stands is what was asked (a secret: whether one is set).
    const QJsonValue stands = item->get ? item->get(channel) : QJsonValue();
    // A secret's get reports only whether a text is set, so only that can be confirmed, and the
    // refusal does not quote the text.
    if (item->secret) {
        if (stands != QJsonValue(v->toString().isEmpty() ? QString() : QStringLiteral("set")))
            return TSetOutcome::refused(QStringLiteral("\"%1\" did not take the text").arg(name));
        return outcome;
    }
    // Numbers may come back with a small rounding error. The tolerance is absolute up to 1 and
    // relative above it: 1e-9 when 0.5 was asked, 0.002 when 2000000 was asked. Other types must
    // match exactly. An item without a get reads back as null, which matches no typed value, so a
    // settable item needs a get as well.
    const bool same = v->isDouble() && stands.isDouble()
                          ? std::fabs(stands.toDouble() - v->toDouble()) <= 1e-9 * std::max(1.0, std::fabs(v->toDouble()))
                          : stands == *v;
    if (!same)
        return TSetOutcome::refused(QStringLiteral("\"%1\" stands at %2, not %3").arg(name, shown(stands), shown(*v)));
    return outcome;
}

// An item that exists but has no get also yields undefined, so the result alone does not prove
// that the name is unknown.
QJsonValue TStationModel::get(const QString& name, int channel) const {
    const TStationItem* item = find(name, channel >= 0);
    return item && item->get ? item->get(channel) : QJsonValue(QJsonValue::Undefined);
}

} // namespace ardyn
