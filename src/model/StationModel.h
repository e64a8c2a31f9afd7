#pragma once

// The station model: every item of the station (TStationItem), each
// described once, and the one path by which the windows, the control socket
// and the fleet read and set them. A set first checks the JSON type against
// the item's kind, the range, a hexadecimal word's width, a text's length
// and a list id, then calls the item's own set (the window's check and
// apply path), and finally confirms that the value that stands is the value
// asked (after stated normalisation: hexadecimal in upper case). Views hear
// of every change through `changed` and show the new value.

#include "model/StationItem.h"

#include <QObject>

#include <vector>

#include <QJsonObject>

namespace ardyn {

// An item as the control socket's "list" describes it: name, window, kind,
// whether per channel, range (and unit, limits, width or length), the ids
// and texts of a list, check, board call, configuration key, and whether a
// remote client may set it.
QJsonObject describeItem(const TStationItem& item);
// The protocol document's table of items: its header, and one row per item
// (Markdown; ids, never a language's texts).
QString itemTableHeader();
QString itemTableRow(const TStationItem& item);

class TStationModel : public QObject {
    Q_OBJECT
public:
    explicit TStationModel(QObject* parent = nullptr);

    // Adds an item; a later item of the same name and scope replaces it.
    void add(TStationItem item);
    const std::vector<TStationItem>& items() const { return items_; }
    // The item of a name, channel items or station items; null when none.
    const TStationItem* find(const QString& name, bool perChannel) const;
    // The same, to complete an item while the items are being built.
    TStationItem* edit(const QString& name, bool perChannel);

    // Who asks: a remote client may set only remoteSettable items.
    enum class Asker { Window, Remote };
    // Sets an item (channel: 0-based, ignored for station items). Refused:
    // nothing changed, the reason in the outcome.
    TSetOutcome set(const QString& name, int channel, const QJsonValue& value, Asker asker = Asker::Remote);
    // The value that stands (undefined for an unknown name).
    QJsonValue get(const QString& name, int channel) const;

    // The JSON value typed for the item, or why it is not of its kind.
    static std::optional<QJsonValue> typed(const TStationItem& item, const QJsonValue& value, QString& why);

signals:
    // An item's value may have changed (channel -1: a station item).
    void changed(const QString& name, int channel);

private:
    std::vector<TStationItem> items_;
};

} // namespace ardyn
