#ifndef ARDYN_SIM_H
#define ARDYN_SIM_H

/* What the board simulator's core library (libardynsim.so) tells about its
 * DMA beyond the driver's interface: how each DMA channel's buffers were
 * delivered against the board's clock. A program on the simulator binds the
 * function by name (dlsym); a real board has no such library.
 *
 * A buffer falls due at its moment on the board's clock; the generator makes
 * it then (or, when it was held up, as soon as it runs again) and the
 * interrupt counter counts it once written. When more than a ring's worth fell
 * due at once only the newest N are made: the older ones are never made nor
 * counted (skipped; the simulated board's time slips by them). Buffers not
 * delivered on time are those a reader could not have kept however quick it
 * was: the skipped ones, and in every delivery of N or more buffers at once
 * (bunched) all but the newest N - 1.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ArdynSimDmaDelivery {
    uint64_t due;         /* buffers fallen due by the board's clock */
    uint64_t made;        /* buffers made, written into the ring and counted */
    uint64_t skipped;     /* fell due but were never made nor counted (more than a ring's worth at once) */
    uint64_t bunches;     /* deliveries of N or more buffers at once */
    uint64_t late;        /* buffers not delivered on time (see above) */
    uint64_t lateMaxUs;   /* the latest a delivery came after its buffer fell due, microseconds */
    uint64_t lateMaxUsTransfer; /* the same in the current (or last) transfer */
    uint64_t bytesDue;    /* bytes of the buffers fallen due */
    int64_t priority;     /* the generator's: above 0 its real-time priority, else its nice value */
} ArdynSimDmaDelivery;

/* Since the board was opened, for DMA channel dma of device: 0 and the
 * figures, or nonzero (no such device or channel, board not open). */
typedef int32_t (*ArdynSimDmaDeliveryFn)(uint8_t device, uint32_t dma, ArdynSimDmaDelivery* out);
#define ARDYN_SIM_DMA_DELIVERY "ardynSimDmaDelivery"

#ifdef __cplusplus
}
#endif

#endif /* ARDYN_SIM_H */
