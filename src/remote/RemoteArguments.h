#pragma once

// The arguments of the control socket's requests, read and checked before
// anything is changed: every number against its range before it is
// converted, every word against its list. What the console then does with
// them (the windows' own controls) is the console's.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace ardyn {

// A word of a list given as the word (any case) or its index; -1 for
// anything else.
int remoteIndexOfWord(const QJsonValue& value, const char* const* words, int count);
// true/false, on/off, 1/0 (as JSON or as text).
std::optional<bool> remoteBool(const QJsonValue& value);
// The text a number field receives for a value.
QString remoteFieldText(const QJsonValue& value);
// A name a client gave, as an answer repeats it: at most 64 characters
// (a longer one cut, with its length said).
QString remoteShownName(const QString& name);

// "channel": 1 ... count; the channel's index (0-based), or nothing with the error.
std::optional<int> readRemoteChannel(const QJsonObject& body, int count, QString& error);

// The recording formats and destinations as requests name them.
inline constexpr const char* kRemoteFormats[] = {"adc16", "iq8", "iq16", "decoder", "debug"};
inline constexpr const char* kRemoteDestinations[] = {"file", "shm", "host"};
// The delayed write's memory sizes (MiB).
inline constexpr int kRemoteDelayedMiB[] = {1, 32, 128, 256, 512};

struct TRecordStartArguments {
    int format = -1;      // index; -1 when not given
    int destination = -1; // index; -1 when not given
    std::optional<std::array<bool, 8>> channels;
    std::optional<QString> bufferSize; // the text of the buffer list's item
    int tarvoChannel = -1;             // -1 when not given
    std::optional<QString> name;
    std::optional<QString> address;
    bool overwrite = false;
    std::optional<bool> delayed;
    int delayedSizeIndex = -1; // index of kRemoteDelayedMiB; -1 when not given
};

struct TRecordStartLimits {
    int channelCount = 8;
    int formatCount = 4;  // items of the format list (the debug format is the fifth)
    int tarvoChannels = 16;
};

// The arguments of "record.start", or nothing with the error.
std::optional<TRecordStartArguments> readRecordStart(const QJsonObject& body, const TRecordStartLimits& limits,
                                                     QString& error);

} // namespace ardyn
