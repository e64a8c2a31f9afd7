#pragma once

// The iDirect burst formats of a channel: Evolution (the demodulator block
// with the unique word as text or as an I/Q pair, the decoder block and the
// "Calc UW by IQ" switch of the record's TIDirParam) and Infinity (mode and
// correlator threshold, channels 1 to 4). Their loads store every channel's
// format, set the iDirect sub-mode and load the board (loadIdrParameters).

#include "device/ChannelParam.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace ardyn {

class AppContext;
class DecoderLibrary;
class TArdynHWClass;
class TDECClass;

// Per channel the Evolution blocks and the switch (the other fields unused).
using TEvolutionFormats = std::array<TIDirParam, 8>;

struct TInfinityFormat {
    std::uint8_t mode = 0; // index into infinityModes()
    std::int32_t threshold = 0;
};
using TInfinityFormats = std::array<TInfinityFormat, 8>;

// The unique word's text holds at most this many characters.
inline constexpr int kIDirUWTextMax = 128;
// The decoder takes the Infinity format of channels 1 to 4 only.
inline constexpr int kInfinityChannels = 4;

QStringList infinityModes(); // "32,21x32,21", "32,21x32,26", "32,26x32,26", "64,57x64,57"

// The Evolution blocks and the switch copied from one record to another.
void copyEvolution(TIDirParam& to, const TIDirParam& from);
// The unique word's text stored (its first 128 characters) with its length.
void setUWText(TIDirParam& p, const QString& text);
// A text of at most 8 hexadecimal digits as a word.
std::optional<std::uint32_t> hexWord(const QString& text);

// "Calc UW by IQ": the I/Q words of a unique word's text (blanks dropped)
// for the modulation, both empty (nullopt) when the library cannot convert
// it. The text must be a valid unique word.
std::optional<std::pair<std::uint32_t, std::uint32_t>> uwWordsOfText(const DecoderLibrary& library,
                                                                    const QString& text, std::int32_t preambleLength,
                                                                    std::uint8_t modulation);
// The text of an I/Q pair for the modulation; empty when the library cannot convert it.
QString uwTextOfWords(const DecoderLibrary& library, std::uint32_t i, std::uint32_t q, std::int32_t preambleLength,
                      std::uint8_t modulation);
// The form that is not edited follows the edited one, as the window does
// while "Calc UW by IQ" is on: the I/Q pair from the text (0 and 0 when the
// library cannot convert it; an invalid text leaves them), or the text from
// the pair (empty when it cannot). False when the record's switch is off.
bool followUW(const DecoderLibrary& library, TIDirParam& p, std::uint8_t modulation);

// The window's message for a unique word that is no valid text (0-based channel).
QString invalidUWMessage(const AppContext& ctx, int channel);

TEvolutionFormats evolutionFormatsOf(const TArdynHWClass& hw);
TInfinityFormats infinityFormatsOf(const TArdynHWClass& hw);

// The Evolution window's Load: the formats stored, the sub-mode Evolution,
// loadIdrParameters.
void applyEvolutionFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, const TEvolutionFormats& formats);
// The Infinity window's Load: the formats stored, the sub-mode Infinity,
// loadIdrParameters.
void applyInfinityFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, const TInfinityFormats& formats);

} // namespace ardyn
