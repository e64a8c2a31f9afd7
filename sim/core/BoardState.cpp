/*
 * Turns the decoder's mode and loaded data into block sizes and signal properties. Board uses the
 * two size functions to know how many bytes to copy from a caller; the code rate is later read
 * from those stored parameters, the bits per symbol from the PLL records. Nothing here changes
 * state or takes a lock.
 */
#include "BoardState.h"

#include "Constellation.h"

namespace ardyn::sim {

// An unknown mode, such as the negative one before loading, gives 0 bytes.
int decoderMessageSize(int mode) {
    switch (mode) {
    case modeDw:
        return 6;
    case modeMch:
    case modeSwStd:
        return 49;
    case modeSw7000:
        return 66;
    case modeEvo:
        return 449;
    case modeInf:
        return 5;
    case modeAtdma:
        return 33;
    default:
        return 0;
    }
}

int correlatorBlockSize(int mode) {
    switch (mode) {
    case modeEvo:
        return 153;
    case modeInf:
        return 5;
    case modeDw:
        return 8;
    case modeMch:
    case modeSwStd:
    case modeSw7000:
    case modeAtdma:
        return 21;
    default:
        return 0;
    }
}

double channelCodeRate(const DecoderState& dec, int channel) {
    const auto& p = dec.parameters;
    // Bytes past the end read as 0, so a short or empty message gives a default rate, not an
    // invalid access.
    const auto at = [&](std::size_t i) -> int { return i < p.size() ? p[i] : 0; };
    const std::size_t c = static_cast<std::size_t>(channel);
    switch (dec.mode) {
    case modeMch:
    // Channel 1 looks at byte 14.
    case modeSwStd:
        // AllPacketLength, Scr, header, then 5-byte entries: Speed, packet length.
        return at(9 + 5 * c) == 1 ? 0.75 : 0.5;
    case modeSw7000: {
        static const double rates[7] = {1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 5.0 / 6, 6.0 / 7};
        // Channel 1 reads byte 11. With no parameters loaded the speed is 0, hence 1/3.
        const int speed = at(2 + 8 * c + 1);
        return speed < 7 ? rates[speed] : 0.5;
    }
    case modeAtdma: {
        static const double rates[5] = {0.5, 2.0 / 3, 0.75, 0.8, 6.0 / 7};
        // Channel 1 reads byte 6; speeds above 4 fall back to 0.5.
        const int speed = at(1 + 4 * c + 1);
        return speed < 5 ? rates[speed] : 0.5;
    }
    default:
        return 0.5;
    }
}

int channelBitsPerSymbol(const DecoderState& dec, int channel) {
    // Only the iDirect and A-TDMA modes send the modulation with the PLL.
    if (dec.mode == modeEvo || dec.mode == modeInf || dec.mode == modeAtdma)
        return bitsPerSymbol(dec.ch[channel].pll.modulation);
    return 2;
}

bool multiChannelOutput(const DecoderState& dec, const BoardConfig& board) {
    switch (dec.mode) {
    case modeEvo:
    case modeInf:
    case modeAtdma:
        return true;
    case modeDw:
        return board.type == 30 && board.converterType >= 5;
    case modeMch:
    case modeSwStd:
    case modeSw7000:
        return board.type == 30;
    default:
        return false;
    }
}

} // namespace ardyn::sim
