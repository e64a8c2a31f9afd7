#pragma once

// Editing the current channel's settings from the demodulator and decoder
// pages: each operation checks what the operator entered (warning and
// falling back as the input checks do, or refusing while the checks refuse
// replacements), stores it in the controller or the decoder control, and
// applies it to the board at once. The window refreshes
// itself from the controller afterwards.

#include <QString>

#include <cstdint>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TCheckClass;
class TDECClass;

class TChannelEditing {
public:
    TChannelEditing(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, TCheckClass& check);

    // Numeric fields, on Enter, with the field's text.
    void centralFreq(const QString& text); // MHz
    void carrierFreq(const QString& text); // kHz
    void clockFreq(const QString& text);   // kHz
    void tuneStep(const QString& text);    // kHz
    void agc2Coefficient(const QString& text);
    void agc2TimeConstant1(const QString& text);
    void agc2TimeConstant2(const QString& text);
    void scrambler(const QString& text);    // hexadecimal
    void packetLength(const QString& text); // decimal

    // The carrier spin buttons: one tuning step up or down, kept inside the
    // input range of the demodulator's input mode.
    void stepCarrier(bool up);

    // Lists and check boxes.
    void filter(int index);
    void pllBand(int index);
    void carrierTracking(bool on);
    void clockTracking(bool on);
    void agc2Mode(int index);
    // The modulation item chosen; returns the item that stands (the QPSK item
    // when the index has no modulation), or -1 when the mode has no choice.
    int modulation(int index);
    void spectrumInversion(bool on);
    void channelOrder(bool on);
    void scramblerEnable(bool on);
    void header(bool on);

    // The apply-to-all popup: the current channel's value to every channel
    // in use, in ascending order.
    enum class ToAll { CarrierFreq, ClockFreq, Filter, PllBand, TuneStep, ClockTracking, CarrierTracking };
    void applyToAll(ToAll item);
    // "Select all" / "Clear selection": every channel recorded or none.
    void recordAll(bool on);

    // The channel the operations act on: the current one, or the one a
    // script names (set for the call, so that a refused value leaves even the
    // current channel as it was).
    void target(int channel) { target_ = channel; }
    void targetCurrent() { target_ = -1; }

    // Largest packet length the decoder page takes.
    static constexpr std::int64_t kMaxPacketLength = 2147483647;

    // Input range of a demodulator input mode (kHz); false for a mode without one.
    static bool inputRange(std::uint8_t demMode, double& low, double& high);

private:
    std::uint8_t current() const;
    // A check warned since the count was taken while replacements are
    // refused: nothing is stored.
    bool refusedSince(int warningsBefore) const;

    AppContext& ctx_;
    TArdynHWClass& hw_;
    TDECClass& dec_;
    TCheckClass& check_;
    int target_ = -1;
};

} // namespace ardyn
