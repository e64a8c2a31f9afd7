/*
 * Maps list positions to signal types and back through two constant tables; listOf picks the table
 * for the lookups and the count alike, so they agree for the same flag.
 */
#include "app/ModulationList.h"

#include <span>

namespace ardyn {

namespace {

// Array order is item order: index 3 is stPI2BPSK here but st8PSK in kGeneral, so an index means
// nothing without its flag.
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
    // For example stBPSK under A-TDMA; modulationOfIndex would turn this -1 into stQPSK.
    return -1;
}

int modulationCount(bool aTdma) {
    return static_cast<int>(listOf(aTdma).size());
}

QString modulationId(TSignalType type) {
    switch (type) {
    case stBPSK:
        return QStringLiteral("bpsk");
    case stPI2BPSK:
        return QStringLiteral("pi/2-bpsk");
    case stQPSK:
        return QStringLiteral("qpsk");
    case st8PSK:
        return QStringLiteral("8psk");
    case stQAM16:
        return QStringLiteral("16qam");
    default:
        break;
    }
    // Keeps signal types without an id distinguishable by their number.
    return QStringLiteral("type-%1").arg(static_cast<int>(type));
}

} // namespace ardyn
