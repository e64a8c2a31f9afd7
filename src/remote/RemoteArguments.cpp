/*
 * Turns the loosely typed JSON values of a request into checked indexes, flags and texts. The
 * small readers accept several spellings of a value and report a bad one as -1 or as nothing;
 * readRecordStart runs them field by field and turns such a result into an error text for the
 * client. The first bad field ends the reading and the half-filled result is discarded, so a
 * caller gets a complete set of arguments or none. Nothing here touches the console.
 */
#include "remote/RemoteArguments.h"

#include "app/NumberText.h"
#include "remote/RemoteProtocol.h"

#include <QJsonArray>

namespace ardyn {

// A number is taken as the index itself, if it is whole and within the list: with five words 4
// gives 4, while 5 and 1.5 give -1. An index written as text, such as "2", is compared as a word.
// A value of another type reads as an empty text.
int remoteIndexOfWord(const QJsonValue& value, const char* const* words, int count) {
    if (value.isDouble())
        return static_cast<int>(remoteWholeNumber(value, 0, count - 1).value_or(-1));
    for (int i = 0; i < count; ++i) {
        if (value.toString().compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<bool> remoteBool(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    // As a JSON number everything but 0 is true; as text only the words below count, so 2 is true
    // but "2" is nothing.
    if (value.isDouble())
        return value.toDouble() != 0;
    const QString word = value.toString().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("on") || word == QLatin1String("1"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("off") || word == QLatin1String("0"))
        return false;
    return std::nullopt;
}

QString remoteFieldText(const QJsonValue& value) {
    if (value.isDouble())
        return shortestDecimal(value.toDouble());
    return value.toString();
}

std::optional<int> readRemoteChannel(const QJsonObject& body, int count, QString& error) {
    // A missing "channel" is undefined, not a number, and so ends in the same error as one out of
    // range. Channel 3 is returned as index 2.
    const auto n = remoteWholeNumber(body.value(QStringLiteral("channel")), 1, count);
    if (!n) {
        error = QStringLiteral("\"channel\" is a channel from 1 to %1").arg(count);
        return std::nullopt;
    }
    return static_cast<int>(*n) - 1;
}

std::optional<TRecordStartArguments> readRecordStart(const QJsonObject& body, const TRecordStartLimits& limits,
                                                     QString& error) {
    TRecordStartArguments a;
    const auto fail = [&](const QString& why) {
        error = why;
        return std::nullopt;
    };
    // Only an absent field is undefined and keeps its default. A JSON null counts as given, so
    // "format": null is refused.
    if (const QJsonValue v = body.value(QStringLiteral("format")); !v.isUndefined()) {
        a.format = remoteIndexOfWord(v, kRemoteFormats, 5);
        // The word list has five formats but the limit may be lower: with formatCount 4, "debug"
        // is found at index 4 and refused here.
        if (a.format < 0 || a.format >= limits.formatCount)
            return fail(QStringLiteral("\"format\" is adc16, iq8, iq16 or decoder"));
    }
    if (const QJsonValue v = body.value(QStringLiteral("to")); !v.isUndefined()) {
        a.destination = remoteIndexOfWord(v, kRemoteDestinations, 3);
        if (a.destination < 0)
            return fail(QStringLiteral("\"to\" is file, shm or host"));
    }
    if (const QJsonValue list = body.value(QStringLiteral("channels")); !list.isUndefined()) {
        if (!list.isArray() || list.toArray().isEmpty())
            return fail(QStringLiteral("\"channels\" is a list of channels, such as [1, 3]"));
        // Makes eight flags, all false, so a given list is the whole choice: [1, 3] sets flags 0
        // and 2 and leaves the others off. Without a list the optional stays empty, which a caller
        // can tell from a choice.
        a.channels.emplace();
        for (const QJsonValue& n : list.toArray()) {
            // The flags end at eight, so the range does too, even if the board's limit is higher;
            // a larger number would write past the array.
            const auto ch = remoteWholeNumber(n, 1, std::min(limits.channelCount, 8));
            if (!ch)
                return fail(QStringLiteral("\"channels\" holds channels from 1 to %1").arg(limits.channelCount));
            (*a.channels)[static_cast<std::size_t>(*ch) - 1] = true;
        }
    }
    if (const QJsonValue v = body.value(QStringLiteral("bufferSize")); !v.isUndefined())
        a.bufferSize = remoteFieldText(v);
    if (const QJsonValue v = body.value(QStringLiteral("tarvoChannel")); !v.isUndefined()) {
        // -1 stands for "not given" in the result, so a given value that yields it must be refused
        // below. With 16 channels 15 is taken and 16 is not.
        a.tarvoChannel = static_cast<int>(remoteWholeNumber(v, 0, limits.tarvoChannels - 1).value_or(-1));
        if (a.tarvoChannel < 0)
            return fail(QStringLiteral("\"tarvoChannel\" is 0 to %1").arg(limits.tarvoChannels - 1));
    }
    if (const QJsonValue v = body.value(QStringLiteral("name")); !v.isUndefined()) {
        if (!v.isString() || v.toString().isEmpty())
            return fail(QStringLiteral("\"name\" is a file name"));
        a.name = v.toString();
    }
    if (const QJsonValue v = body.value(QStringLiteral("address")); !v.isUndefined()) {
        // Unlike the name, the address may be an empty text.
        if (!v.isString())
            return fail(QStringLiteral("\"address\" is a host's address"));
        a.address = v.toString();
    }
    if (const QJsonValue v = body.value(QStringLiteral("overwrite")); !v.isUndefined()) {
        const auto on = remoteBool(v);
        if (!on)
            return fail(QStringLiteral("\"overwrite\" is true or false"));
        a.overwrite = *on;
    }
    if (const QJsonValue v = body.value(QStringLiteral("delayed")); !v.isUndefined()) {
        a.delayed = remoteBool(v);
        // Tests whether a value could be read, not the value itself: "delayed": false passes. The
        // field stays optional so that false can be told from not given.
        if (!a.delayed)
            return fail(QStringLiteral("\"delayed\" is true or false"));
    }
    if (const QJsonValue v = body.value(QStringLiteral("delayedMiB")); !v.isUndefined()) {
        const auto mib = remoteWholeNumber(v, 1, 512);
        // The range alone is not enough: 128 matches the third size and gives index 2, while 64
        // matches none, leaves -1 and is refused.
        for (int i = 0; mib && i < 5; ++i) {
            if (*mib == kRemoteDelayedMiB[i])
                a.delayedSizeIndex = i;
        }
        if (a.delayedSizeIndex < 0)
            return fail(QStringLiteral("\"delayedMiB\" is 1, 32, 128, 256 or 512"));
    }
    return a;
}

QString remoteShownName(const QString& name) {
    constexpr qsizetype kShown = 64;
    if (name.size() <= kShown)
        return name;
    // A name of 70 characters shows its first 64, then the ellipsis and "(70 characters)".
    return QStringLiteral("%1… (%2 characters)").arg(name.left(kShown)).arg(name.size());
}

} // namespace ardyn
