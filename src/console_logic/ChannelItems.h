#pragma once

// The main window's items of a channel in the station model: the
// demodulator page (frequencies, filter, PLL, tracking, the second gain
// stage, modulation), the decoder page (inversion, order, scrambler,
// packet length, header) and the recording page's per-channel items
// (format, buffer, shared-memory channel, bit order). Each reads the
// controller or the decoder control and sets through TChannelEditing, the
// same code the window's handlers call, with replacements refused. The
// configuration keys are the settings registry's, added by the program.

#include <QString>

#include <functional>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TChannelEditing;
class TCheckClass;
class TDECClass;
class TStationModel;

struct TChannelItemHost {
    std::function<TArdynHWClass*()> hw;
    std::function<TDECClass*()> decoder;
    std::function<TChannelEditing*()> editing;
    std::function<TCheckClass*()> check;
    // Makes a channel the current one (the window shows it).
    std::function<void(int channel)> makeCurrent;
    // A list's text at an index as the window shows it now (language, mode);
    // the list by its item name.
    std::function<QString(const QString& item, int index)> listText;
    // Whether the recording page is locked (a recording runs).
    std::function<bool()> recordingLocked;
    // The format's name change of the record file when the format changes.
    std::function<void(int format)> recordFormatChanged;
};

void addChannelItems(TStationModel& model, AppContext& ctx, TChannelItemHost host);

} // namespace ardyn
