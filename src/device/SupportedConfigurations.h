#pragma once

// Which board types and decoder modules a TDMA mode runs on.

#include "app/Defines.h"

#include <cstdint>

namespace ardyn {

struct TSupportedConfiguration {
    TmTDMA mode;
    std::uint8_t types[6];    // board types of the row; all zero: any type
    std::uint8_t decoderMask; // bit d: TDecVersion d accepted
};

// The rows of the table.
const TSupportedConfiguration* supportedConfigurations(std::size_t& count);

// True when the mode runs on a board of this type with this decoder module.
bool isSupportedConfiguration(TmTDMA mode, std::uint8_t type, TDecVersion decoder);

} // namespace ardyn
