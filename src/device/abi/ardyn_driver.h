/*
 * Interface of the ARDYN board driver libraries (libardynm.so, libardyne.so,
 * libardynm1.so, libardyne1.so, libardyne3.so). One library per board type;
 * each exports every operation below under its plain C name, and the console
 * binds them by name at run time.
 *
 * Conventions:
 *  - A board is named by its device number, one byte passed by address.
 *  - Operations return a 32-bit status; 0 is success. After a failure,
 *    GetErrorMessage() returns the text of the last error of the calling
 *    thread.
 *  - Text results (serial numbers, versions) are written as zero-terminated
 *    ANSI text into a caller buffer of ARDYN_DRV_TEXT_SIZE bytes.
 *  - Returned pointers (GetFullDeviceName, GetErrorMessage) stay valid until
 *    the next call of the same operation on the same thread.
 */
#ifndef ARDYN_DRIVER_H
#define ARDYN_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ARDYN_DRV_TEXT_SIZE 16

#pragma pack(push, 1)

/* DMA buffer table (MasterGetBuffers, MasterLoad) and DMA interrupt table
 * (MasterGetInterruptInfo): a count and a pointer to the driver's table. In
 * the buffer table Buffers points to BufferDescriptor[Count]; in the
 * interrupt table to InterruptEntry[Count], one per DMA channel. */
typedef struct TMapMemData {
    uint32_t Count;
    void* Buffers;
    uint32_t Reserved0;
    uint32_t Reserved1;
} TMapMemData;
typedef TMapMemData TIntInfo;

/* One DMA buffer: word 0 is its size in bytes, words 1 and 2 its address
 * (low and high half). The other words belong to the driver. */
typedef struct BufferDescriptor {
    uint32_t Words[13];
} BufferDescriptor;

/* One DMA channel's interrupt information: the count of filled blocks at
 * offset 4; the rest belongs to the driver. The count wraps at 2^32. */
typedef struct InterruptEntry {
    uint32_t Reserved0;
    uint32_t Count;
    uint32_t Reserved[4];
} InterruptEntry;

/* Register access: Address is the register number times 4. */
typedef struct PortRequest {
    uint32_t Address;
    uint32_t Value;
    uint32_t Zero0;
    uint32_t Zero1;
} PortRequest;

#pragma pack(pop)

/* Word 0 of a descriptor, the buffer size in bytes. */
#define ARDYN_BUFFER_SIZE_WORD 0
/* Start word passed to MasterStart. */
#define ARDYN_MASTER_START_WORD 0x40000000u

/*
 * The operations: X(result type, name, parameter list, argument list).
 * FPGALoad, RAMLoad, FirstGainControl, GetGCValues and SetCarrierMulti are
 * bound but never called by the console.
 */
/* clang-format off */
#define ARDYN_DRIVER_OPERATIONS(X)                                                          \
    X(int32_t, DeviceSupportedCount, (void), ())                                            \
    X(const char*, GetFullDeviceName, (uint8_t* index), (index))                            \
    X(int32_t, CreateDeviceInstance, (uint8_t* dev), (dev))                                 \
    X(int32_t, ReleaseDeviceInstance, (uint8_t* dev), (dev))                                \
    X(int32_t, GetModuleSerialNumber, (uint8_t* dev, char* text), (dev, text))              \
    X(int32_t, GetModuleVersion, (uint8_t* dev, char* text), (dev, text))                   \
    X(int32_t, GetLConvertorType, (uint8_t* dev, uint8_t* type), (dev, type))               \
    X(int32_t, GetLConvertorSerialNumber, (uint8_t* dev, char* text), (dev, text))          \
    X(int32_t, GetLConvertorVersion, (uint8_t* dev, char* text), (dev, text))               \
    X(int32_t, GetDeviceSlotID, (uint8_t* dev), (dev))                                      \
    X(int32_t, rSynthLoad, (uint8_t* dev, uint8_t* flag), (dev, flag))                      \
    X(int32_t, lSynthInit, (uint8_t* dev, int32_t flag), (dev, flag))                       \
    X(int32_t, InitLConvertorVList, (uint8_t* dev), (dev))                                  \
    X(int32_t, ADCLoadMulti, (uint8_t* dev), (dev))                                         \
    X(int32_t, MasterGetBuffers, (uint8_t* dev, TMapMemData* data), (dev, data))            \
    X(int32_t, MasterLoad, (uint8_t* dev, TMapMemData* data), (dev, data))                  \
    X(int32_t, MasterStart, (uint8_t* dev, uint32_t* startWord), (dev, startWord))          \
    X(int32_t, MasterStop, (uint8_t* dev), (dev))                                           \
    X(int32_t, MasterGetInterruptInfo, (uint8_t* dev, TIntInfo* info), (dev, info))         \
    X(int32_t, GetFPGATemperature, (uint8_t* dev, float* celsius), (dev, celsius))          \
    X(int32_t, _devoutp, (uint8_t* dev, PortRequest* request), (dev, request))              \
    X(int32_t, _devinp, (uint8_t* dev, PortRequest* request), (dev, request))               \
    X(const char*, GetErrorMessage, (void), ())                                             \
    X(int32_t, FPGALoad, (uint8_t* dev, void* arg), (dev, arg))                             \
    X(int32_t, RAMLoad, (uint8_t* dev, void* arg), (dev, arg))                              \
    X(int32_t, FirstGainControl, (uint8_t* dev, void* arg), (dev, arg))                     \
    X(int32_t, GetGCValues, (uint8_t* dev, void* arg), (dev, arg))                          \
    X(int32_t, SetCarrierMulti, (uint8_t* dev, void* arg), (dev, arg))

/* clang-format on */

/* Function pointer types: ardyn_<name>_fn. */
#define ARDYN_DECLARE_FN_TYPE(ret, name, params, args) typedef ret(*ardyn_##name##_fn) params;
ARDYN_DRIVER_OPERATIONS(ARDYN_DECLARE_FN_TYPE)
#undef ARDYN_DECLARE_FN_TYPE

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(TMapMemData) == 20, "TMapMemData is 20 bytes");
static_assert(offsetof(TMapMemData, Buffers) == 4, "Buffers directly after Count");
static_assert(offsetof(TMapMemData, Reserved0) == 12 && offsetof(TMapMemData, Reserved1) == 16,
              "TMapMemData reserved words");
static_assert(sizeof(BufferDescriptor) == 13 * 4, "BufferDescriptor is 13 words");
static_assert(sizeof(InterruptEntry) == 24, "InterruptEntry is 24 bytes");
static_assert(offsetof(InterruptEntry, Count) == 4, "interrupt count at offset 4");
static_assert(sizeof(PortRequest) == 16 && offsetof(PortRequest, Value) == 4,
              "PortRequest is address, value, 0, 0");

/* The filled-buffer counter of DMA channel `channel` in an interrupt table.
 * The driver updates it while transfers run, so it is read and written
 * atomically. The table is aligned, so the counter is a naturally aligned
 * 32-bit word even though the record is packed. */
inline uint32_t* ardynInterruptCounter(void* table, uint32_t channel) {
    return reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(table) +
                                       channel * sizeof(InterruptEntry) + offsetof(InterruptEntry, Count));
}
inline uint32_t ardynReadInterruptCount(const TIntInfo& info, uint32_t channel) {
    return __atomic_load_n(ardynInterruptCounter(info.Buffers, channel), __ATOMIC_ACQUIRE);
}
#endif

#endif /* ARDYN_DRIVER_H */
