/*
 * Interface of the decoder control library libquarn.so: mode loading, tuning,
 * filters, PLL, gain stages, correlators, decoder loading and parameters,
 * status reads, data routing, counter control and the iDirect tables. The
 * console binds every operation by name at run time.
 *
 * Conventions: board calls take the device number by address; results are
 * 32-bit statuses, 0 is success; frequencies are 64-bit floats in Hz. All
 * records are packed and little-endian.
 */
#ifndef ARDYN_LIBQUARN_H
#define ARDYN_LIBQUARN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mode codes of loadTdmaMode. */
enum {
    QUARN_MODE_MCH = 0,
    QUARN_MODE_SKYWAN_STD = 1,
    QUARN_MODE_SKYWAN_7000 = 2,
    QUARN_MODE_DIRECTWAY = 3,
    QUARN_MODE_IDIRECT_EVO = 4,
    QUARN_MODE_IDIRECT_INF = 5,
    QUARN_MODE_ATDMA = 6
};

/* Status codes the console reacts to. */
#define QUARN_ERR_PLL_DEC_NOT_LOCKED (-12)
#define QUARN_ERR_OPEN_FILE (-117)

/* Buffer sizes of getErrorDescription and getIDirUWStr. */
#define QUARN_ERROR_TEXT_SIZE 1025
#define QUARN_UW_TEXT_SIZE 512

#pragma pack(push, 1)

/* Data routing of one channel (setDataChannel). */
typedef struct TDataChannelRecord {
    uint8_t kind; /* 0 ADC, 1 IQ 8-bit, 2 IQ 16-bit, 3 decoder, 4 clock analysis, 5 debug, 6 iDirect
                     decoder */
    uint8_t enable;
    uint8_t startStop;
    uint8_t bitReversal;
    uint8_t spectrumMode;
} TDataChannelRecord;

/* PLL of one channel (setPLL). */
typedef struct TPLLRecord {
    uint8_t band;
    uint8_t carrierTracking;
    uint8_t clockTracking;
    uint16_t preambleLength;
    uint8_t modulation;
} TPLLRecord;

/* First gain stage (setGC1). */
typedef struct TGC1Record {
    uint16_t gain;
    uint8_t manual;
    uint8_t attenuator;
} TGC1Record;

/* Second gain stage of one channel (setGC2). */
typedef struct TGC2Record {
    uint16_t threshold;
    uint16_t limit;
    uint16_t gain;
    uint8_t manual;
    uint8_t timeHigh;
    uint8_t timeLow;
} TGC2Record;

/* Gain readings of one channel (getValuesGC). */
typedef struct TGCValuesRecord {
    double hard;
    double soft;
    uint32_t converterAttenuation;
    uint32_t stage2Code;
    double stage2Gain; /* dB */
    uint8_t stage1Overload;
} TGCValuesRecord;

/* Standard correlator of one channel (loadCorrelator in MCH, SkyWAN, A-TDMA). */
typedef struct TCorrelatorRecord {
    uint32_t iWord;
    uint32_t qWord;
    uint32_t mask;
    uint8_t decoderSpeed;
    uint32_t packetLength;
    uint32_t threshold;
} TCorrelatorRecord;

/* Synchronisation status of one channel (readSyncStatus fills eight). */
typedef struct TSyncStatusRecord {
    uint8_t flags[5];
} TSyncStatusRecord;

/* One row of the iDirect burst table (getTableA1Params). Only the named
 * fields are used; the reserved bytes are the library's. */
typedef struct TIDirTableRow {
    int32_t burstLength;
    int32_t payloadLength;
    uint8_t reserved8[4];
    uint8_t modulation;
    uint8_t codeRate;
    int32_t preambleLength;
    uint8_t reserved18[4];
    int32_t pilotPeriod;
    int32_t pilotBlock;
    uint8_t reserved30[4];
    int32_t p;
    int32_t q0;
    int32_t q1;
    int32_t q2;
    int32_t q3;
    int32_t yPuncturePeriod;
    int32_t yPuncturePattern;
    uint8_t reserved62[8];
    uint32_t uwId;
    int32_t uwLength;
} TIDirTableRow;

#pragma pack(pop)

#define QUARN_SYNC_CHANNELS 8

/*
 * The operations: X(result type, name, parameter list, argument list).
 * Records whose layout depends on the loaded mode are passed as untyped
 * pointers: loadDecParameters takes the decoder message of the current mode,
 * loadCorrelator the correlator block of the current mode.
 */
/* clang-format off */
#define QUARN_OPERATIONS(X)                                                                        \
    X(int32_t, createInstance, (uint8_t* dev), (dev))                                              \
    X(int32_t, initLibrary, (uint8_t* dev, const char* firmwareFolder), (dev, firmwareFolder))     \
    X(int32_t, releaseLibrary, (uint8_t* dev), (dev))                                              \
    X(int32_t, getDecoderVersionOnBoard, (uint8_t* dev, uint8_t* version), (dev, version))         \
    X(int32_t, loadTdmaMode, (uint8_t* dev, uint8_t mode, uint8_t force), (dev, mode, force))      \
    X(int32_t, loadDecFPGA, (uint8_t* dev), (dev))                                                 \
    X(int32_t, loadDecRam, (uint8_t* dev), (dev))                                                  \
    X(int32_t, checkDecPLL, (uint8_t* dev), (dev))                                                 \
    X(int32_t, loadDecParameters, (uint8_t* dev, const void* message), (dev, message))             \
    X(int32_t, spectrumInversion, (uint8_t* dev, uint8_t inversion), (dev, inversion))             \
    X(int32_t, resetDec, (uint8_t* dev), (dev))                                                    \
    X(int32_t, resetDem, (uint8_t* dev), (dev))                                                    \
    X(int32_t, setCentralFrequency, (uint8_t* dev, double hz), (dev, hz))                          \
    X(int32_t, setCarrierFrequency, (uint8_t* dev, uint8_t channel, double hz), (dev, channel, hz)) \
    X(int32_t, setClockFrequency, (uint8_t* dev, uint8_t channel, double hz), (dev, channel, hz))   \
    X(int32_t, loadFilter, (uint8_t* dev, uint8_t channel, uint8_t filter), (dev, channel, filter)) \
    X(int32_t, setPLL, (uint8_t* dev, uint8_t channel, const TPLLRecord* record),                  \
      (dev, channel, record))                                                                      \
    X(int32_t, setGC1, (uint8_t* dev, const TGC1Record* record), (dev, record))                    \
    X(int32_t, setGC2, (uint8_t* dev, uint8_t channel, const TGC2Record* record),                  \
      (dev, channel, record))                                                                      \
    X(int32_t, getValuesGC, (uint8_t* dev, uint8_t channel, TGCValuesRecord* record),              \
      (dev, channel, record))                                                                      \
    X(int32_t, loadCorrelator, (uint8_t* dev, uint8_t channel, const void* block),                 \
      (dev, channel, block))                                                                       \
    X(int32_t, initDemCorrelator, (uint8_t* dev), (dev))                                           \
    X(int32_t, getCurrentPacketLength, (uint8_t* dev, uint8_t channel, uint32_t* length),          \
      (dev, channel, length))                                                                      \
    X(int32_t, setChannelMask, (uint8_t* dev, uint32_t mask), (dev, mask))                         \
    X(int32_t, setDataChannel, (uint8_t* dev, uint8_t channel, const TDataChannelRecord* record),  \
      (dev, channel, record))                                                                      \
    X(int32_t, readSyncStatus, (uint8_t* dev, TSyncStatusRecord* records), (dev, records))         \
    X(int32_t, readBER, (uint8_t* dev, uint8_t channel, double* ber), (dev, channel, ber))         \
    X(int32_t, readDECTemperature, (uint8_t* dev, int32_t* celsius, uint8_t* overheated),          \
      (dev, celsius, overheated))                                                                  \
    X(int32_t, syncCounterControl, (uint8_t* dev, uint8_t run), (dev, run))                        \
    X(int32_t, getTableA1Params, (int32_t row, TIDirTableRow* record), (row, record))              \
    X(int32_t, getIDirUWStr, (uint32_t uwId, char* text, int32_t size), (uwId, text, size))        \
    X(int32_t, convertIdirUW, (int32_t direction, void* evoBlock, uint8_t modulation),             \
      (direction, evoBlock, modulation))                                                           \
    X(int32_t, calcCorrelatorPacketLength,                                                         \
      (int32_t* length, const uint8_t* burstDescription, uint8_t modulation),                      \
      (length, burstDescription, modulation))                                                      \
    X(int32_t, getErrorDescription,                                                                \
      (uint8_t* dev, char* text1, char* text2, char* text3, int32_t size),                         \
      (dev, text1, text2, text3, size))

/* clang-format on */

#define QUARN_DECLARE_FN_TYPE(ret, name, params, args) typedef ret(*quarn_##name##_fn) params;
QUARN_OPERATIONS(QUARN_DECLARE_FN_TYPE)
#undef QUARN_DECLARE_FN_TYPE

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(TDataChannelRecord) == 5, "data-channel record is 5 bytes");
static_assert(sizeof(TPLLRecord) == 6, "PLL record is 6 bytes");
static_assert(offsetof(TPLLRecord, preambleLength) == 3 && offsetof(TPLLRecord, modulation) == 5,
              "PLL record layout");
static_assert(sizeof(TGC1Record) == 4 && offsetof(TGC1Record, manual) == 2 &&
                  offsetof(TGC1Record, attenuator) == 3,
              "first gain-stage record layout");
static_assert(sizeof(TGC2Record) == 9 && offsetof(TGC2Record, limit) == 2 &&
                  offsetof(TGC2Record, gain) == 4 && offsetof(TGC2Record, manual) == 6 &&
                  offsetof(TGC2Record, timeHigh) == 7 && offsetof(TGC2Record, timeLow) == 8,
              "second gain-stage record layout");
static_assert(sizeof(TGCValuesRecord) == 33 && offsetof(TGCValuesRecord, soft) == 8 &&
                  offsetof(TGCValuesRecord, converterAttenuation) == 16 &&
                  offsetof(TGCValuesRecord, stage2Code) == 20 &&
                  offsetof(TGCValuesRecord, stage2Gain) == 24 &&
                  offsetof(TGCValuesRecord, stage1Overload) == 32,
              "gain-readings record layout");
static_assert(sizeof(TCorrelatorRecord) == 21 && offsetof(TCorrelatorRecord, qWord) == 4 &&
                  offsetof(TCorrelatorRecord, mask) == 8 &&
                  offsetof(TCorrelatorRecord, decoderSpeed) == 12 &&
                  offsetof(TCorrelatorRecord, packetLength) == 13 &&
                  offsetof(TCorrelatorRecord, threshold) == 17,
              "standard correlator record layout");
static_assert(sizeof(TSyncStatusRecord) == 5, "sync status record is 5 bytes");
static_assert(offsetof(TIDirTableRow, modulation) == 12 &&
                  offsetof(TIDirTableRow, codeRate) == 13 &&
                  offsetof(TIDirTableRow, preambleLength) == 14 &&
                  offsetof(TIDirTableRow, pilotPeriod) == 22 &&
                  offsetof(TIDirTableRow, pilotBlock) == 26 && offsetof(TIDirTableRow, p) == 34 &&
                  offsetof(TIDirTableRow, q0) == 38 && offsetof(TIDirTableRow, q3) == 50 &&
                  offsetof(TIDirTableRow, yPuncturePeriod) == 54 &&
                  offsetof(TIDirTableRow, yPuncturePattern) == 58 &&
                  offsetof(TIDirTableRow, uwId) == 70 && offsetof(TIDirTableRow, uwLength) == 74,
              "iDirect table row layout");
static_assert(sizeof(TIDirTableRow) == 78, "iDirect table row is 78 bytes");
#endif

#endif /* ARDYN_LIBQUARN_H */
