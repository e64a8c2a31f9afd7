#pragma once

// One row of a text table: a number (message number or error code) with its
// Russian and English text. The tables themselves are data, one file per kind.

#include <cstddef>

namespace ardyn::texts {

struct CatalogueEntry {
    int number;
    const char* russian; // UTF-8
    const char* english;
};

// Numbered messages of the console (numbers 0 to 217; a number without a row
// has empty texts).
extern const CatalogueEntry kMessages[];
extern const std::size_t kMessageRows;

// Texts of the decoder and driver library error codes.
extern const CatalogueEntry kLibraryErrors[];
extern const std::size_t kLibraryErrorRows;

// Network delivery connection statuses (0 to 5) and modes (1 to 3).
extern const CatalogueEntry kNetworkStatuses[];
extern const std::size_t kNetworkStatusRows;
extern const CatalogueEntry kNetworkModes[];
extern const std::size_t kNetworkModeRows;

// The console's own texts (TOwnText), with %1.. placeholders.
extern const CatalogueEntry kOwnTexts[];
extern const std::size_t kOwnTextRows;

// Stages of a counter synchronisation run.
extern const CatalogueEntry kSyncStages[];
extern const std::size_t kSyncStageRows;

} // namespace ardyn::texts
