/*
 * Two constant tables describe the controls of the program's windows, and four small functions
 * give access to them. The first ties a setting to its window, its control or group of buttons,
 * its kind, its scope (a channel or the station), the values it takes and the place where its
 * value is kept; the second lists controls without a setting of their own, with the reason. A
 * caller walks a table whole, or looks one setting up by name and scope and turns its kind into a
 * word. Nothing here touches a control or the board: call names and storage keys are plain text.
 */
#include "program/SettingsRegistry.h"

namespace ardyn {

namespace {

using K = TSettingKind;

// Channel items first (in the order "get" lists a channel's values), then
// the station's. "board" keys lie in the board's configuration file (the
// one "config.save" writes); "<n>" is the channel's number there.
const std::vector<TSettingItem> kItems = {
    {"central", "main", "edCentralFreq", K::Number, true, "MHz, the board's receive band", "range of the band (message)",
     "setCentralFrequency", "board Demodulator/CentralFreq"},
    {"carrier", "main", "edCarrierFreq", K::Number, true, "kHz, within the central frequency's band",
     "range (E72, E73)", "setCarrierFrequency", "board Demodulator/MCCarrFreq<n>"},
    {"clock", "main", "edFarawayBand", K::Number, true, "kHz, the mode's clock range", "range; clock warnings (213)",
     "setClockFrequency", "board Demodulator/MCClockFreq<n>"},
    {"filter", "main", "cbFilter", K::List, true, "the list's items", "", "setFilter", "board Demodulator/MCFilter<n>"},
    {"pll", "main", "cbPLL", K::List, true, "the list's items", "", "setPllBand", "board Demodulator/MCFapch<n>"},
    {"step", "main", "edTuneStep", K::Number, true, "kHz", "range", "", "board Demodulator/MCPerStep<n>"},
    {"modulation", "main", "cbModulation", K::List, true, "the mode's modulations", "", "setModulation",
     "board Demodulator/MCModKind<n>"},
    {"carrier_tracking", "main", "chbCarrierTracking", K::Check, true, "true/false", "", "setCarrierTracking",
     "board Demodulator/MCCarrMon<n>"},
    {"clock_tracking", "main", "chbClockTracking", K::Check, true, "true/false", "", "setClockTracking",
     "board Demodulator/MCClockFreqMon<n>"},
    {"agc2_mode", "main", "cbRegARU2", K::List, true, "the list's items", "", "setAgc2", "board Demodulator/RegARU2Arr.Kind<n>"},
    {"agc2_coef", "main", "edARUCoef", K::Number, true, "the coefficient's range", "range", "setAgc2",
     "board Demodulator/RegARU2Arr.ARUCoef<n>"},
    {"agc2_t1", "main", "edTHi", K::Number, true, "the time constant's range", "range", "setAgc2",
     "board Demodulator/RegARU2Arr.T_hi<n>"},
    {"agc2_t2", "main", "edTLo", K::Number, true, "the time constant's range", "range", "setAgc2",
     "board Demodulator/RegARU2Arr.T_lo<n>"},
    {"spectrum_inversion", "main", "cbDECInv", K::Check, true, "true/false", "", "decoder setup", "board Decoder/SpectrInv"},
    {"channel_order", "main", "CheckBox2", K::Check, true, "true/false", "", "decoder setup", "board Decoder/ChannelOrder"},
    {"scrambler", "main", "edDecScrambler", K::Hex, true, "hexadecimal", "hexadecimal digits", "decoder setup",
     "board Decoder/Scr"},
    {"scrambler_enable", "main", "chbDwScrEn", K::Check, true, "true/false", "", "decoder setup", "board Decoder/ScrEn"},
    {"packet_length", "main", "edDecPackLength", K::Number, true, "bytes", "range", "decoder setup",
     "board Decoder/AllPacketLength"},
    {"header", "main", "chbHeader", K::Check, true, "true/false", "", "decoder setup", "board Decoder/headerDW"},
    // The burst format of the channel, in the window of the mode (applied by
    // its Apply or Load button): unique words (MCH, SkyWAN), A-TDMA, iDirect
    // Evolution and Infinity.
    {"uw_i", "uw", "beUW0_CH0_I", K::Hex, true, "8 hexadecimal digits", "hexadecimal digits", "loadCorrelator",
     "board Demodulator/UWord.IWord<n>"},
    {"uw_q", "uw", "beUW0_CH0_Q", K::Hex, true, "8 hexadecimal digits (SkyWAN: follows uw_i)", "hexadecimal digits",
     "loadCorrelator", "board Demodulator/UWord.QWord<n>"},
    {"uw_mask", "uw", "beMASK", K::Hex, true, "8 hexadecimal digits (SkyWAN: all ones)", "hexadecimal digits",
     "loadCorrelator", "board Demodulator/UWord.Mask<n>"},
    {"uw_packet_length", "uw", "edPackLen", K::Number, true, "symbols", "digits (conversion message)",
     "loadCorrelator, loadDecParameters", "board Demodulator/UWord.PacketLength<n>"},
    {"uw_preamble_length", "uw", "edPreambleLen", K::Number, true, "symbols (MCH)", "digits (conversion message)",
     "setPllBand", "board Demodulator/UWord.PreambleLength<n>"},
    {"uw_threshold", "uw", "edCorelThresh", K::Number, true, "the correlator's threshold", "digits (conversion message)",
     "loadCorrelator", "board Demodulator/UWord.CorrelTreshold<n>"},
    {"uw_code_rate", "uw", "cbSpd", K::List, true, "1/2, 3/4 (SkyWAN)", "", "loadCorrelator, loadDecParameters",
     "board Decoder/Speed<n>"},
    {"sw7000_inf_size", "uw", "cbSW7000_infSize", K::List, true, "the list's sizes (SkyWAN 7000)", "",
     "loadDecParameters", "board Decoder/SW700<n>.infSize"},
    {"sw7000_code_rate", "uw", "cbSW7000_speed", K::List, true, "1/3 … 6/7 (SkyWAN 7000)", "", "loadDecParameters",
     "board Decoder/SW700<n>.speed"},
    {"sw7000_pilots", "uw", "edSW7000_pilotCount", K::Number, true, "0 … 255 (SkyWAN 7000)",
     "digits (conversion message)", "loadDecParameters", "board Decoder/SW700<n>.pilotCount"},
    {"sw7000_code_words", "uw", "edSW7000_codeWordCnt", K::Number, true, "0 … 255 (SkyWAN 7000)",
     "digits (conversion message)", "loadDecParameters", "board Decoder/SW700<n>.codeWordCount"},
    {"atdma_inf_length", "atdma", "cbInfLen", K::List, true, "100, 170, 438", "", "loadDecParameters",
     "board Demodulator/ATdma.infLen<n>"},
    {"atdma_code_rate", "atdma", "cbSpeed", K::List, true, "1/2, 2/3, 3/4, 4/5, 6/7", "", "loadDecParameters",
     "board Demodulator/ATdma.speed<n>"},
    {"atdma_pilot_size", "atdma", "cbPilotSize", K::List, true, "2, 3, 4", "", "loadDecParameters",
     "board Demodulator/ATdma.pilotSize<n>"},
    {"atdma_pilot_period", "atdma", "edPilotPeriod", K::Number, true, "0 … 255 symbols", "range (message)",
     "loadDecParameters", "board Demodulator/ATdma.pilotPeriod<n>"},
    {"atdma_threshold", "atdma", "edCorrelatorThreshold", K::Number, true, "the correlator's threshold",
     "digits; none: 1000", "loadCorrelator", "board Demodulator/ATdma.correlatorThreshold<n>"},
    {"atdma_packet_length", "atdma", "edCorPackLen", K::Number, true, "symbols", "digits; none: 0", "loadCorrelator",
     "board Demodulator/ATdma.correlatorPacketLength<n>"},
    {"idir_uw", "idirect", "edUW", K::Text, true, "hexadecimal digits, up to 128 (the text form)",
     "hexadecimal digits (message 189)", "loadCorrelator", "board Demodulator/iDir.uw<n>"},
    {"idir_uw_form", "idirect", "rbUWAll|rbUWIQ", K::Choice, true, "text, iq", "", "loadCorrelator",
     "board Demodulator/iDir.useIQUW<n>", "text|iq"},
    {"idir_uw_i", "idirect", "edUWI", K::Hex, true, "8 hexadecimal digits (the I/Q form)", "hexadecimal digits",
     "loadCorrelator", "board Demodulator/iDir.uwI<n>"},
    {"idir_uw_q", "idirect", "edUWQ", K::Hex, true, "8 hexadecimal digits (the I/Q form)", "hexadecimal digits",
     "loadCorrelator", "board Demodulator/iDir.uwQ<n>"},
    {"idir_calc_uw", "idirect", "chbCalkUW", K::Check, true, "true/false: one form of the word follows the other", "",
     "convertIdirUW", "board Demodulator/iDir.calkUW<n>"},
    {"idir_preamble_length", "idirect", "edPreambleLength", K::Number, true, "symbols", "digits (conversion message)",
     "loadCorrelator, setPllBand", "board Demodulator/iDir.preambleLength<n>"},
    {"idir_burst_length", "idirect", "edBurstLength", K::Number, true, "symbols", "digits (conversion message)",
     "loadCorrelator", "board Demodulator/iDir.burstLength<n>"},
    {"idir_threshold", "idirect", "edCorellatorThreshold", K::Number, true, "the correlator's threshold",
     "digits (conversion message)", "loadCorrelator", "board Demodulator/iDir.correlatorThreshold<n>"},
    {"idir_payload_length", "idirect", "edPayloadLength", K::Number, true, "bytes", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.payloadLength<n>"},
    {"idir_p", "idirect", "edP", K::Number, true, "the decoder's P", "digits (conversion message)", "loadDecParameters",
     "board Demodulator/iDir.p<n>"},
    {"idir_y_puncture_period", "idirect", "edYPunctPeriod", K::Number, true, "the Y puncture period",
     "digits (conversion message)", "loadDecParameters", "board Demodulator/iDir.yPuncturePediod<n>"},
    {"idir_y_puncture_pattern", "idirect", "edYPunctPattern", K::Text, true, "binary digits, most significant first",
     "'0' a 0 bit, any other a 1 bit; blanks dropped", "loadDecParameters",
     "board Demodulator/iDir.yPuncturePattern<n>"},
    {"idir_q0", "idirect", "edQ0", K::Number, true, "the decoder's Q0", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.q0<n>"},
    {"idir_q1", "idirect", "edQ1", K::Number, true, "the decoder's Q1", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.q1<n>"},
    {"idir_q2", "idirect", "edQ2", K::Number, true, "the decoder's Q2", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.q2<n>"},
    {"idir_q3", "idirect", "edQ3", K::Number, true, "the decoder's Q3", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.q3<n>"},
    {"idir_pilot_period", "idirect", "edPilotPeriod", K::Number, true, "symbols", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.pilotPeriod<n>"},
    {"idir_pilot_block", "idirect", "edPilotBlock", K::Number, true, "symbols", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.pilotBlock<n>"},
    {"idir_pilot1", "idirect", "edPilot1", K::Number, true, "symbols (8PSK only)", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.infPilot1_<n>"},
    {"idir_pilot2", "idirect", "edPilot2", K::Number, true, "symbols (8PSK only)", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.infPilot2_<n>"},
    {"idir_pilot3", "idirect", "edPilot3", K::Number, true, "symbols (8PSK only)", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.infPilot3_<n>"},
    {"idir_pilot4", "idirect", "edPilot4", K::Number, true, "symbols (8PSK only)", "digits (conversion message)",
     "loadDecParameters", "board Demodulator/iDir.infPilot4_<n>"},
    {"idir_inf_mode", "infinity", "rbInfinityMode0|rbInfinityMode1|rbInfinityMode2|rbInfinityMode3", K::Choice, true,
     "32,21x32,21, 32,21x32,26, 32,26x32,26, 64,57x64,57 (channels 1 to 4)", "", "loadCorrelator, loadDecParameters",
     "board Demodulator/iDir.infinityMode_<n>", "32,21x32,21|32,21x32,26|32,26x32,26|64,57x64,57"},
    {"idir_inf_threshold", "infinity", "edCorellatorThreshold", K::Number, true,
     "the correlator's threshold (channels 1 to 4)", "digits (conversion message)", "loadCorrelator",
     "board Demodulator/iDir.infinityCorrelatorThreshold_<n>"},

    // The recording page (of each channel where every channel has its own
    // data channel, else of the board); record.start fills it in too.
    {"record_format", "main", "cbRecSource", K::List, true, "the list's formats", "", "",
     "board Demodulator/RecFormat<n>"},
    {"record_buffer", "main", "cbRecBufSize", K::List, true, "131072, 65536, 32768, 16384, 8192", "", "",
     "board Demodulator/CurDMDBufSize<n>"},
    {"record_tarvo_channel", "main", "cbShMemCH", K::List, true, "the shared memory's channels", "", "",
     "board Options/LibtarvoChannel<n>"},
    {"reverse_bits", "main", "chbReverseBits", K::Check, true, "true/false", "", "", "board Demodulator/reverseDataBits<n>"},

    // The recording page's items of the board.
    {"record_destination", "main", "cbRecDest", K::List, false, "file, shared memory, network", "", "",
     "board Demodulator/RecDest"},
    {"record_file", "main", "edRecFileName", K::Text, false, "a file name (a bare name lies in the data folder's Data)",
     "", "", "board Demodulator/RecFName"},
    {"record_address", "main", "edIPAddr", K::Text, false, "the receiving host (TCP client)", "", "",
     "Config.xml Network/IPAddress"},

    // The sub-modes of SkyWAN and iDirect: the board is set up again when they change.
    {"skywan_mode", "uw", "rbSWStd|rbSW7000", K::Choice, false, "std, 7000 (SkyWAN)", "", "loadTdmaMode",
     "board Demodulator/SWMode", "std|7000"},
    {"idirect_mode", "idirect", "rbEvolution|rbInfinity", K::Choice, false, "evolution, infinity (iDirect)", "",
     "loadTdmaMode", "board Demodulator/iDirMode", "evolution|infinity"},

    // The options window: applied by its Apply button, as the operator does.
    {"language", "options", "cbLang", K::List, false, "Russian, English", "", "", "Config.xml Options/Language"},
    {"show_clock_warnings", "options", "chbShowClkWarnings", K::Check, false, "true/false", "", "",
     "Config.xml Options/ShowClkWarnings"},
    {"software_test_signal", "options", "chbSwTestSignal", K::Check, false, "true/false", "", "setTestSignal",
     "not saved (off at every start)"},
    {"default_board", "options", "chbDefaultDev", K::Check, false, "true/false", "", "",
     "Config.xml DefaultParameters/UseDefault"},
    {"network_protocol", "options", "rbTCP|rbUDP", K::Choice, false, "tcp, udp", "", "", "Config.xml Network/Mode", "tcp|udp"},
    {"network_role", "options", "rbServer|rbClient", K::Choice, false, "server, client (TCP)", "", "",
     "Config.xml Network/Mode", "server|client"},
    {"network_port", "options", "edBasePort", K::Number, false, "1 … 65527 (the streams take it and the next 8)",
     "range (message)", "", "Config.xml Network/Port"},
    {"network_timeout", "options", "edConnectionTimeout", K::Number, false, "1 … 600 s", "range (message)", "",
     "Config.xml Network/ConnectionTimeout"},
    {"network_bind", "options", "edBindAddress", K::Text, false, "one IPv4 address", "address (message)", "",
     "Config.xml Network/BindAddress"},
    {"network_allowed", "options", "edAllowedHosts", K::Text, false, "IPv4 addresses, blanks or commas between; empty: any",
     "addresses (message)", "", "Config.xml Network/AllowedHosts"},
    {"snr_kind", "options", "cbSNRKind", K::List, false, "the list's items", "", "", "board Demodulator/SNRKind"},
    {"demodulator_mode", "options", "cbDemMode", K::List, false, "the list's items (moves every carrier)", "",
     "setCentralFrequency, setCarrierFrequency", "board Options/DemMode"},
    {"agc2_limit", "options", "edMaxARU2", K::Number, false, "0 … 4032", "digits; a wrong value takes the limit (message 12)",
     "setAgc2Limit", "board Options/MaxARU2"},
    {"point_colour", "options", "ColorBox2", K::List, false, "the list's colours", "", "", "board Options/PointColor"},
    {"background_colour", "options", "ColorBox1", K::List, false, "the list's colours", "", "", "board Options/BGColor"},
    {"signal_viewer", "options", "edPath", K::Text, false, "a program", "", "", "Config.xml Options/SignalPath"},
    {"bitflow_viewer", "options", "edPath2", K::Text, false, "a program", "", "", "Config.xml Options/BitFlowPath"},

    {"fleet_servers", "options", "edFleetServers", K::Text, false,
     "nats:// or tls:// URLs, commas between; empty: no fleet", "URLs without user or password (message)", "",
     "Config.xml Fleet/Servers"},
    {"fleet_station", "options", "edFleetStation", K::Text, false, "letters, digits, '-', '_'; empty: the host's name",
     "a subject's word (message)", "", "Config.xml Fleet/Station"},
    {"fleet_credentials", "options", "edFleetCredentials", K::Text, false,
     "a NATS credentials file, or an NKey seed file with fleet_nkey", "", "", "Config.xml Fleet/Credentials"},
    {"fleet_nkey", "options", "edFleetNKey", K::Text, false, "the NKey's public key (U…)", "", "", "Config.xml Fleet/NKey"},

    // The counter synchronisation window.
    {"sync_client", "sync", "chbClientEnable", K::Check, false, "true/false", "the port can be listened on (message)", "",
     "Config.xml CounterSync/ClientEnabled"},
    {"sync_port", "sync", "edClientPort", K::Number, false, "1 … 65535, while the client does not listen", "range", "",
     "Config.xml CounterSync/ClientPort"},

    // The displays' settings that the board's configuration keeps.
    {"spectrum_waterfall", "spectrum", "chbWaterfall", K::Check, false, "true/false", "", "",
     "board Options/SpectrumWaterfall"},
    {"waterfall_rate", "spectrum", "seWfRate", K::Spin, false, "5 … 50 lines/s", "", "", "board Options/WaterfallRate"},
    {"waterfall_join", "spectrum", "cbWfJoin", K::List, false, "maximum, average", "", "", "board Options/WaterfallJoin"},
    {"panorama_waterfall", "panorama", "chbWaterfall", K::Check, false, "true/false", "", "",
     "board Options/PanoramaWaterfall"},
    {"panorama_averaging", "panorama", "edUsred", K::Number, false, "blocks averaged", "digits, range (message)", "",
     "board Decoder/UsredNew"},
    {"panorama_speed", "panorama", "cbSpeed", K::List, false, "low, medium, high", "", "", "board Decoder/RefSpeed"},
    {"panorama_reference", "panorama", "edOpora", K::Number, false, "dB", "digits (message)", "", "board Decoder/Opora"},
    {"panorama_band", "panorama", "edViewBand", K::Number, false, "MHz", "digits, range (message)", "",
     "board Decoder/ViewBand"},
    {"vector_packet_length", "vector", "edPackLen", K::Number, false, "symbols", "digits, range (message)", "",
     "board Options/TIAPacketLength"},
};

// An entry is identified by window and control together, because control names repeat: the
// spectrum's edUsred is unsaved, while the panorama's edUsred is the setting panorama_averaging.
// The text gives the reason for having no row in kItems: a readout, a value for the session, a
// tool of the board, or a second view of a setting that already has its row. The panorama's
// seWfRate is such a view; a row for it would give the one value waterfall_rate two names. No pair
// of window and control stands in both tables, so a control that gains a row there loses its entry
// here.
const std::vector<TUnsavedControl> kUnsaved = {
    {"main", "sbMCarrFreq", "steps the carrier field by the tuning step"},
    {"main", "edRec", "readout: the recorded size and lost buffers"},
    {"main", "ednwMode", "readout: the network delivery's mode"},
    {"main", "edNWStatus", "readout: the network streams' state"},
    {"main", "CheckBox1", "the delayed write of a recording, set for the session (record.start \"delayed\")"},
    {"main", "ComboBox3", "the delayed write's memory, set for the session (record.start \"delayedMiB\")"},
    {"main", "edAru1Hard", "readout: the first gain stage"},
    {"main", "edAru1Soft", "readout: the first gain stage"},
    {"main", "chbRru1", "manual first gain: the board's state, not saved"},
    {"main", "sbRRU1", "manual first gain: the board's state, not saved"},
    {"main", "edAru2", "readout: the second gain stage"},
    {"main", "chbRru2", "manual second gain: the board's state, not saved"},
    {"main", "sbRRU2", "manual second gain: the board's state, not saved"},
    {"main", "edDecErrors", "readout: the decoder's errors"},
    {"options", "edDevNum", "readout: the chosen board's record"},
    {"options", "edDevSerial", "readout: the chosen board's record"},
    {"options", "edModuleVer", "readout: the chosen board's record"},
    {"options", "edDecoderVer", "readout: the chosen board's record"},
    {"options", "edLCType", "readout: the chosen board's record"},
    {"options", "edLCSerial", "readout: the chosen board's record"},
    {"options", "edLCVer", "readout: the chosen board's record"},
    {"options", "edDemTemp", "readout: the demodulator's temperature"},
    {"options", "edDecTemp", "readout: the decoder's temperature"},
    {"options", "edHWSN", "readout: the board's serial number"},
    {"options", "edMSN", "readout: the module's version"},
    {"options", "edWriteAdr", "register tool: an address written once by its button"},
    {"options", "edWriteVal", "register tool: a value written once by its button"},
    {"options", "edReadAdr", "register tool: an address read by its button"},
    {"options", "cbTimerReg", "register tool: reads the register again and again while checked"},
    {"options", "cbDwDtChNum", "DirectWay delay tool: the channel its buttons send to the board"},
    {"options", "edDwDt", "DirectWay delay tool: a delay sent to the board by its buttons"},
    {"sync", "chbSyncCounter", "synchronisation run: whether a run sets the counters"},
    {"sync", "edSyncCounterTime", "synchronisation run: the time a run sets"},
    {"sync", "edClientNWStatus", "readout: the client station's state"},
    {"spectrum", "edUsred", "the spectrum's averaging, set for the session"},
    {"spectrum", "CbNumChannel", "the channel shown (the main window's current channel)"},
    {"spectrum", "cbHarm", "the clock harmonic shown, set for the session"},
    {"spectrum", "cbSizeFFT", "the transform's size, set for the session"},
    {"spectrum", "edRef", "the reference level, set for the session"},
    {"spectrum", "chbPeakHold", "peak hold, set for the session"},
    {"spectrum", "chbWfAutoFloor", "the waterfall's floor follows the noise, set for the session"},
    {"spectrum", "seWfFloor", "the waterfall's floor, set for the session"},
    {"spectrum", "seWfRange", "the waterfall's range, set for the session"},
    {"panorama", "seMrkFndRange", "the marker search's range, set for the session"},
    {"panorama", "chbPeakHold", "peak hold, set for the session"},
    {"panorama", "cbWfJoin", "the waterfall's joining (one setting with the spectrum's: waterfall_join)"},
    {"panorama", "seWfRate", "the waterfall's rate (one setting with the spectrum's: waterfall_rate)"},
    {"panorama", "chbWfAutoFloor", "the waterfall's floor follows the noise, set for the session"},
    {"panorama", "seWfFloor", "the waterfall's floor, set for the session"},
    {"panorama", "seWfRange", "the waterfall's range, set for the session"},
    {"vector", "cbQamGrid", "the constellation's grid, set for the session"},
    {"vector", "CbNumChannel", "the channel shown (the main window's current channel)"},
    {"vector", "chbPackMode", "packet mode, set for the session"},
    {"vector", "chbBurstList", "the burst list shown (the \"bursts\" request opens it)"},
    {"vector", "seBlMinSymbols", "the burst list's filter, set for the session"},
    {"uw", "beUW1_CH0_I", "DirectWay's second unique word: kept for the session, reaches no board call"},
    {"uw", "beUW1_CH0_Q", "DirectWay's second unique word: kept for the session, reaches no board call"},
    {"uw", "beUW2_CH0_I", "DirectWay's third unique word: kept for the session, reaches no board call"},
    {"uw", "beUW2_CH0_Q", "DirectWay's third unique word: kept for the session, reaches no board call"},
    {"uw", "beUW3_CH0_I", "DirectWay's fourth unique word: kept for the session, reaches no board call"},
    {"uw", "beUW3_CH0_Q", "DirectWay's fourth unique word: kept for the session, reaches no board call"},
    {"uw", "edSlotLen", "the slot length: held by no channel record"},
    {"infinity", "rbEvolution", "switches to the Evolution window (idirect_mode)"},
    {"infinity", "rbInfinity", "the window's own sub-mode (idirect_mode)"},
    {"histogram", "edMinMatchCount", "the statistics' match threshold, set for the session"},
    {"histogram", "edPacketsCount", "the statistics' detections gathered, set for the session"},
    {"histogram", "edRefreshTimeout", "the statistics' refresh period, set for the session"},
    {"histogram", "edThreshold", "tried on the board; kept as atdma_threshold by \"Apply in options\""},
    {"histogram", "edPacketLength", "tried on the board; kept as atdma_packet_length by \"Apply in options\""},
    {"histogram", "cbChannelNumber", "the channel shown (the main window's current channel)"},
    {"histogram", "edMatchLen", "readout: the best length (the \"histogram\" request)"},
    {"histogram", "edMatchCnt", "readout: the best length's matches"},
    {"histogram", "edMatchPersent", "readout: the best length's share"},
    {"vector", "seBlMaxSymbols", "the burst list's filter, set for the session"},
    {"vector", "seBlMinPower", "the burst list's filter, set for the session"},
};

} // namespace

// The scope flag of a row says how a setting is addressed, not how it is stored. The rows central
// and scrambler are channel items although their board keys hold no "<n>", whereas agc2_coef has a
// key for each channel. The reverse occurs too: skywan_mode sits in the uw window among channel
// items, yet belongs to the station. The key text is a description as well: software_test_signal
// has "not saved (off at every start)" there, so code that reads keys cannot take for granted that
// a file and a path follow.
const std::vector<TSettingItem>& settingsRegistry() {
    // The caller gets the table itself, not a copy. The vector is const and is not resized after
    // it is built, so a pointer to a row stays good until the program ends. Storing the result in
    // a plain "auto" variable would copy every row, and pointers into that copy would die with it.
    // C++ fixes no order between the start-up of global objects in different files, so a global
    // object's constructor elsewhere must not call this: the table may not be built yet.
    return kItems;
}

// Finds the first row of the wanted scope whose setting name, or one of whose control names,
// equals the given name. Scope is part of the question: "edPackLen" gives uw_packet_length for a
// channel and vector_packet_length for the station. Names are compared whole and with their case,
// so "edPath" is not mixed up with "edPath2", and "edpath" finds nothing. The result points into
// the table and is not the caller's to delete; it is null when no row fits, so it has to be tested
// before use.
const TSettingItem* settingItem(const QString& name, bool perChannel) {
    // The loop variable must stay a reference: its address is returned, and the address of a copy
    // would dangle as soon as the function ends. Table order decides where a control name repeats
    // within one scope. For a channel, "edPilotPeriod" gives atdma_pilot_period, not
    // idir_pilot_period, and "edCorellatorThreshold" gives idir_threshold, not idir_inf_threshold;
    // for the station, "chbWaterfall" gives spectrum_waterfall. The later rows are reached by
    // their setting names, which do not repeat. Moving rows about can therefore change what a
    // control name finds.
    for (const TSettingItem& item : kItems) {
        // The scope is tested before the name, so that a row of the other scope cannot take the
        // match. The name "cbSpeed" stands in two rows: atdma_code_rate for a channel and, further
        // down, panorama_speed for the station. Without this test a station lookup of "cbSpeed"
        // would stop at the A-TDMA row, as it comes first.
        if (item.perChannel != perChannel)
            continue;
        // A name may be the setting's own or that of a control. A Choice row holds its buttons in
        // one string, so this is cut at '|' and compared piece by piece: "rbUWAll|rbUWIQ" becomes
        // two names, and "rbUWIQ" finds idir_uw_form. A plain substring search would be wrong,
        // since "rbInfinity" is also the start of "rbInfinityMode0". The result does not tell
        // which button matched: "rbTCP" and "rbUDP" both give network_protocol. Names and controls
        // are read as Latin-1 and must keep to it, unlike the range texts, whose '…' lies outside
        // that set.
        if (name == QLatin1String(item.name) ||
            QString::fromLatin1(item.control).split(QLatin1Char('|')).contains(name))
            return &item;
    }
    // An unknown name and a known name asked for with the wrong scope end here alike. "carrier"
    // with perChannel false gives null, although the same name with true finds its row. A caller
    // that wants to tell the two cases apart has to ask again with the other scope.
    return nullptr;
}

// There is no lookup function for this table, so a caller compares window and control itself. The
// two tables write groups of buttons differently: here each button has an entry of its own, as
// rbEvolution and rbInfinity of the infinity window do, while the registry joins the same two
// names of the idirect window as "rbEvolution|rbInfinity". To check a window's controls against
// both tables, the registry's control text must first be cut at '|'.
const std::vector<TUnsavedControl>& unsavedControls() {
    // The entries are not fully grouped by window: two of the vector window's burst list filters
    // stand at the very end, after the histogram's. A search for one window's entries has to run
    // through the whole table and not stop where the window name changes.
    return kUnsaved;
}

// Gives the kind as a word for output. The words are fixed English literals that do not pass
// through tr(), so they stay the same whatever language the program shows, and a reader may
// compare them as text. The kind tells the sort of control and value, not the limits; those are in
// the row's range and check texts.
QString settingKindName(TSettingKind kind) {
    // The switch has no default label on purpose of use: compilers that check a switch over an
    // enumeration can then name a kind that has no case. A new kind needs its word here, or its
    // rows are described with an empty one.
    switch (kind) {
    // Covers typed fields with different units and limits, such as central in MHz and
    // network_timeout from 1 to 600 s. What happens to a wrong value differs as well: agc2_limit
    // takes the limit, while network_port is answered with a message.
    case K::Number: return QStringLiteral("number");
    case K::Hex: return QStringLiteral("hexadecimal");
    // A List row names a single control. Its range text may say no more than "the list's items",
    // as for filter, so the possible values cannot always be taken from the table.
    case K::List: return QStringLiteral("list");
    // A box can still be refused: sync_client needs a port that can be listened on, which its
    // check text states.
    case K::Check: return QStringLiteral("check");
    // Text does not mean free text. The row idir_y_puncture_pattern takes binary digits, and
    // network_bind a single IPv4 address.
    case K::Text: return QStringLiteral("text");
    // A Choice row is the kind that carries a tenth value, the words for its buttons, in the same
    // order and number as the buttons: "rbTCP|rbUDP" goes with "tcp|udp". Both strings must be
    // changed together. The separator is '|' because a word may hold commas, as "32,21x32,26"
    // does.
    case K::Choice: return QStringLiteral("choice");
    // The wording sets this kind apart from "number": waterfall_rate, 5 to 50 lines per second, is
    // the row that uses it.
    case K::Spin: return QStringLiteral("whole number");
    }
    // Reached for a value without a case above. It gives a null string, where running off the end
    // of the function would be undefined behaviour.
    return {};
}

} // namespace ardyn
