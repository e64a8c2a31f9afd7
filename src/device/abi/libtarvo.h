/*
 * libtarvo: transfer of fixed-size blocks through POSIX shared memory, one
 * channel (0..15) per shared-memory object "/<prefix>tarvo<channel>", where
 * the prefix comes from ARDYN_TARVO_PREFIX (empty when unset).
 *
 *  Connect2SharedMem(0, channel, blockSize, &handle)  0 on success
 *  WriteToMem(handle, data)     writes one block of blockSize bytes; 0 on success,
 *                               TARVO_ERR_GONE once the ring is gone (below)
 *  DisconnectSharedMem(0, channel)                     0 on success
 *
 * A reader (tarvo-cat) follows the channel's write counter; a writer never
 * waits for a reader: a reader that falls a whole ring behind loses blocks
 * and can tell how many.
 *
 * Another process that may open the channel's object may also truncate it.
 * A ring that shrinks under the writer is gone: WriteToMem says
 * TARVO_ERR_GONE from then on (the process goes on, no SIGBUS), and the
 * recording of the channel has ended; DisconnectSharedMem releases it and
 * the next Connect2SharedMem makes the ring whole again.
 */
#ifndef ARDYN_TARVO_H
#define ARDYN_TARVO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARVO_CHANNELS 16

/* Statuses. */
#define TARVO_OK 0
#define TARVO_ERR_CHANNEL 1   /* channel outside 0..15 */
#define TARVO_ERR_SIZE 2      /* block size 0 or too large */
#define TARVO_ERR_SYSTEM 3    /* shared memory could not be created or mapped */
#define TARVO_ERR_CONNECTED 4 /* the channel is connected with another block size */
#define TARVO_ERR_HANDLE 5    /* no such handle */
#define TARVO_ERR_NOT_CONNECTED 6
#define TARVO_ERR_GONE 7      /* the object shrank under the writer: the ring is gone */

/* clang-format off */
#define TARVO_OPERATIONS(X)                                                                           \
    X(int32_t, Connect2SharedMem, (int32_t mode, uint8_t channel, uint32_t blockSize, void** handle), \
      (mode, channel, blockSize, handle))                                                              \
    X(int32_t, WriteToMem, (void* handle, const void* data), (handle, data))                          \
    X(int32_t, DisconnectSharedMem, (int32_t mode, uint8_t channel), (mode, channel))
/* clang-format on */

#define TARVO_DECLARE(ret, name, params, args) ret name params;
TARVO_OPERATIONS(TARVO_DECLARE)
#undef TARVO_DECLARE

/* Function pointer types for binding the library by name. */
#define TARVO_DECLARE_FN_TYPE(ret, name, params, args) typedef ret(*tarvo_##name##_fn) params;
TARVO_OPERATIONS(TARVO_DECLARE_FN_TYPE)
#undef TARVO_DECLARE_FN_TYPE

#ifdef __cplusplus
}
#endif

#endif /* ARDYN_TARVO_H */
