#include "app/ModulationList.h"

#include <span>

namespace ardyn {

namespace {

constexpr TSignalType kATdma[] = {stQPSK, st8PSK, stQAM16, stPI2BPSK};
constexpr TSignalType kGeneral[] = {stBPSK, stPI2BPSK, stQPSK, st8PSK, stQAM16};

std::span<const TSignalType> listOf(bool aTdma) {
    if (aTdma)
        return kATdma;
    return kGeneral;
}

} // namespace

TSignalType modulationOfIndex(bool aTdma, int index) {
    const auto list = listOf(aTdma);
    if (index < 0 || index >= static_cast<int>(list.size()))
        return stQPSK;
    return list[static_cast<std::size_t>(index)];
}

int indexOfModulation(bool aTdma, TSignalType type) {
    const auto list = listOf(aTdma);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == type)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace ardyn
