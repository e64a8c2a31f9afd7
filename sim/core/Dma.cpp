#include "Dma.h"

#include "platform/ThreadScheduling.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ardyn::sim {

using Clock = std::chrono::steady_clock;

namespace {

// A nice value below the capture threads' nice -10, never real time (a
// generator slowed down by a sanitizer must not starve the tests). One that
// cannot keep up (an ADC stream of hundreds of MB/s) rests as long as it
// works, so it never takes more than about half a core.
constexpr int kGeneratorNiceSteps = 15;

// The device's side of DMA memory. A board writes its buffers by DMA, which
// is no store of the program: a reader that copies a buffer while the ring
// comes round and overwrites it sees torn data, never a data race of the
// program. This copy is that write: it is kept out of ThreadSanitizer's
// instrumentation (and of the memcpy interceptor, through volatile stores),
// so readers of the rings are checked exactly as against a real board.
// Readers synchronise through the interrupt counter, published with release
// after the copy.
__attribute__((no_sanitize("thread"))) void deviceWrite(std::uint8_t* dst, const std::uint8_t* src,
                                                        std::size_t bytes) {
    auto* out = reinterpret_cast<volatile std::uint64_t*>(dst);
    const std::size_t words = bytes / 8;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t w;
        std::memcpy(&w, src + i * 8, 8);
        out[i] = w;
    }
    auto* tail = reinterpret_cast<volatile std::uint8_t*>(dst);
    for (std::size_t i = words * 8; i < bytes; ++i)
        tail[i] = src[i];
}

} // namespace

DmaEngine::DmaEngine(std::mutex& lock, DmaSource& source, double maxBuffersPerSecond)
    : lock_(lock), source_(source), maxBuffersPerSecond_(maxBuffersPerSecond),
      interrupts_(kMaxChannels) {
    std::memset(interrupts_.data(), 0, interrupts_.size() * sizeof(InterruptEntry));
}

DmaEngine::~DmaEngine() {
    std::unique_lock held(lock_);
    close(held);
}

std::string DmaEngine::semaphoreName(int slot, int d) {
    return "/kvbus" + std::to_string(slot) + "evnt" + std::to_string(d);
}

bool DmaEngine::open(int channels, int buffersPerChannel, const std::vector<std::uint32_t>& sizes,
                     int slot, std::string& error) {
    const int count = channels * buffersPerChannel;
    if (channels <= 0 || buffersPerChannel <= 0 || channels > kMaxChannels || count > 256 ||
        sizes.size() < static_cast<std::size_t>(count)) {
        error = "the driver parameters do not describe a DMA set-up";
        return false;
    }
    channels_ = channels;
    perChannel_ = buffersPerChannel;
    slot_ = slot;
    capacity_.assign(sizes.begin(), sizes.begin() + count);
    loaded_.assign(static_cast<std::size_t>(count), 0);
    loadedCount_ = 0;
    memoryBytes_ = 0;
    for (const std::uint32_t s : capacity_)
        memoryBytes_ += (static_cast<std::size_t>(s) + 4095) & ~static_cast<std::size_t>(4095);
    // Anonymous memory: pages cost nothing until a buffer is first filled.
    void* mem = ::mmap(nullptr, std::max<std::size_t>(memoryBytes_, 4096), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        error = "cannot allocate the DMA buffers";
        return false;
    }
    memory_ = static_cast<std::uint8_t*>(mem);
    table_.assign(static_cast<std::size_t>(count), BufferDescriptor{});
    buffers_.assign(static_cast<std::size_t>(count), nullptr);
    std::size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t* p = memory_ + offset;
        buffers_[static_cast<std::size_t>(i)] = p;
        const auto address = reinterpret_cast<std::uintptr_t>(p);
        BufferDescriptor& d = table_[static_cast<std::size_t>(i)];
        d.Words[ARDYN_BUFFER_SIZE_WORD] = capacity_[static_cast<std::size_t>(i)];
        d.Words[1] = static_cast<std::uint32_t>(address & 0xFFFFFFFFu);
        d.Words[2] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(address) >> 32);
        offset += (static_cast<std::size_t>(capacity_[static_cast<std::size_t>(i)]) + 4095) &
                  ~static_cast<std::size_t>(4095);
    }
    streams_.assign(static_cast<std::size_t>(channels), Stream{});
    // Named semaphores, fresh: a name left behind by a process that died is removed first.
    semaphores_.assign(static_cast<std::size_t>(channels), nullptr);
    for (int d = 0; d < channels; ++d) {
        const std::string name = semaphoreName(slot, d);
        ::sem_unlink(name.c_str());
        sem_t* s = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
        if (s == SEM_FAILED) {
            error = "cannot create the semaphore " + name;
            for (int k = 0; k < d; ++k) {
                ::sem_close(semaphores_[static_cast<std::size_t>(k)]);
                ::sem_unlink(semaphoreName(slot, k).c_str());
            }
            semaphores_.clear();
            ::munmap(memory_, std::max<std::size_t>(memoryBytes_, 4096));
            memory_ = nullptr;
            return false;
        }
        semaphores_[static_cast<std::size_t>(d)] = s;
    }
    running_ = false;
    stopThread_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void DmaEngine::close(std::unique_lock<std::mutex>& held) {
    if (!memory_)
        return;
    running_ = false;
    ++epoch_;
    stopThread_ = true;
    cv_.notify_all();
    if (thread_.joinable()) {
        held.unlock();
        thread_.join();
        held.lock();
    }
    for (int d = 0; d < static_cast<int>(semaphores_.size()); ++d) {
        ::sem_close(semaphores_[static_cast<std::size_t>(d)]);
        ::sem_unlink(semaphoreName(slot_, d).c_str());
    }
    semaphores_.clear();
    ::munmap(memory_, std::max<std::size_t>(memoryBytes_, 4096));
    memory_ = nullptr;
    buffers_.clear();
    table_.clear();
}

void DmaEngine::getBuffers(TMapMemData& data) {
    data.Count = static_cast<std::uint32_t>(table_.size());
    data.Buffers = table_.data();
}

bool DmaEngine::load(const TMapMemData& data, std::string& error) {
    if (!data.Buffers) {
        error = "no buffer table";
        return false;
    }
    if (data.Count > table_.size()) {
        error = "the buffer table has only " + std::to_string(table_.size()) + " buffers";
        return false;
    }
    const auto* given = static_cast<const BufferDescriptor*>(data.Buffers);
    for (std::uint32_t i = 0; i < data.Count; ++i) {
        const std::uint32_t size = given[i].Words[ARDYN_BUFFER_SIZE_WORD];
        if (size > capacity_[i]) {
            error = "buffer " + std::to_string(i) + " is " + std::to_string(capacity_[i]) +
                    " bytes; " + std::to_string(size) + " asked for";
            return false;
        }
        if (size % 4 != 0) {
            error = "buffer sizes must be whole 32-bit words";
            return false;
        }
    }
    std::fill(loaded_.begin(), loaded_.end(), 0u);
    for (std::uint32_t i = 0; i < data.Count; ++i)
        loaded_[i] = given[i].Words[ARDYN_BUFFER_SIZE_WORD];
    loadedCount_ = static_cast<int>(data.Count);
    return true;
}

bool DmaEngine::channelLoaded(int d) const {
    return (d + 1) * perChannel_ <= loadedCount_ &&
           loaded_[static_cast<std::size_t>(d * perChannel_)] > 0;
}

void DmaEngine::start() {
    running_ = true;
    for (Stream& s : streams_) {
        s.scheduled = false;
        s.position = 0; // every transfer fills each ring from its first buffer
    }
    cv_.notify_all();
}

void DmaEngine::stop() {
    running_ = false;
    ++epoch_;
    cv_.notify_all();
}

void DmaEngine::interruptInfo(TIntInfo& info) {
    info.Count = static_cast<std::uint32_t>(channels_);
    info.Buffers = interrupts_.data();
}

std::uint32_t DmaEngine::counter(int d) const {
    TIntInfo info{static_cast<std::uint32_t>(channels_),
                  const_cast<InterruptEntry*>(interrupts_.data()), 0, 0};
    return ardynReadInterruptCount(info, static_cast<std::uint32_t>(d));
}

void DmaEngine::setCounter(int d, std::uint32_t value) {
    __atomic_store_n(ardynInterruptCounter(interrupts_.data(), static_cast<std::uint32_t>(d)),
                     value, __ATOMIC_RELEASE);
}

void DmaEngine::run() {
    // The board's DMA does not wait for the machine: the generator asks for
    // a higher priority, so a busy machine delays it as little as it can.
    raiseCallingThreadPriority(0, kGeneratorNiceSteps);
    std::unique_lock held(lock_);
    // No cap: each channel at the rate of what it carries.
    const auto minInterval = std::chrono::duration<double>(maxBuffersPerSecond_ > 0 ? 1.0 / maxBuffersPerSecond_ : 0.0);
    struct Due {
        int d;
        int index;           // the ring slot
        std::uint32_t count; // buffers it stands for: itself and those skipped before it
        std::uint8_t* dst;
        std::size_t bytes;
        DmaSource::Filler fill;
    };
    std::vector<Due> due;
    while (!stopThread_) {
        if (!running_) {
            cv_.wait(held);
            continue;
        }
        const auto now = Clock::now();
        auto earliest = now + std::chrono::milliseconds(50);
        due.clear();
        for (int d = 0; d < channels_; ++d) {
            Stream& s = streams_[static_cast<std::size_t>(d)];
            const double rate = channelLoaded(d) ? source_.streamRate(d) : 0;
            if (rate <= 0) {
                s.scheduled = false;
                continue;
            }
            const std::size_t bytes =
                loaded_[static_cast<std::size_t>(d * perChannel_ + s.position)];
            const auto interval = std::max(
                std::chrono::duration<double>(static_cast<double>(bytes) / rate), minInterval);
            const auto step = std::max(std::chrono::duration_cast<Clock::duration>(interval), Clock::duration(1));
            if (!s.scheduled) {
                s.scheduled = true;
                s.next = now + step;
            }
            if (s.next <= now) {
                // The board's DMA keeps time: every buffer whose time has
                // come is filled now, also those the generator could not
                // make in time (a busy machine). More than a ring's worth
                // would overwrite each other: the oldest are skipped, the
                // stream and the interrupt counter move past them, so a
                // reader meets exactly the overrun a board would give.
                const auto late = static_cast<std::uint64_t>((now - s.next) / step) + 1;
                const auto filled = static_cast<int>(std::min<std::uint64_t>(late, static_cast<std::uint64_t>(perChannel_)));
                const std::uint64_t skipped = late - static_cast<std::uint64_t>(filled);
                if (skipped > 0)
                    source_.skip(d, skipped * bytes);
                int position = static_cast<int>((static_cast<std::uint64_t>(s.position) + skipped) %
                                                static_cast<std::uint64_t>(perChannel_));
                for (int i = 0; i < filled; ++i) {
                    const int index = d * perChannel_ + position;
                    const std::uint32_t count = i == 0 ? static_cast<std::uint32_t>(skipped + 1) : 1u;
                    due.push_back({d, position, count, buffers_[static_cast<std::size_t>(index)],
                                   loaded_[static_cast<std::size_t>(index)], source_.prepareFill(d)});
                    position = (position + 1) % perChannel_;
                }
                s.next += step * static_cast<Clock::rep>(late);
            }
            earliest = std::min(earliest, s.next);
        }
        if (due.empty()) {
            cv_.wait_until(held, earliest);
            continue;
        }
        const std::uint64_t epoch = epoch_;
        held.unlock();
        const auto madeFrom = Clock::now();
        // Each buffer is made in the generator's own memory, then written
        // into the ring as the device does.
        for (Due& job : due) {
            if (staging_.size() < job.bytes)
                staging_.resize(job.bytes);
            job.fill(staging_.data(), job.bytes);
            deviceWrite(job.dst, staging_.data(), job.bytes);
        }
        const auto made = Clock::now() - madeFrom;
        held.lock();
        if (epoch != epoch_ || !running_)
            continue; // stopped meanwhile: the buffers are not delivered
        for (const Due& job : due) {
            Stream& s = streams_[static_cast<std::size_t>(job.d)];
            s.position = (job.index + 1) % perChannel_;
            __atomic_add_fetch(
                ardynInterruptCounter(interrupts_.data(), static_cast<std::uint32_t>(job.d)), job.count,
                __ATOMIC_RELEASE);
            // Like the driver's event: signalled, not counted.
            sem_t* sem = semaphores_[static_cast<std::size_t>(job.d)];
            int value = 0;
            if (::sem_getvalue(sem, &value) == 0 && value < 1)
                ::sem_post(sem);
        }
        // A generator that falls behind (a stream faster than it can make,
        // or a busy machine) makes at most half the time: it rests as long
        // as it worked, and the clock moves the counters past what it did
        // not make.
        if (made > std::chrono::milliseconds(1) && behind(Clock::now()))
            cv_.wait_for(held, made, [this] { return stopThread_; });
    }
}

bool DmaEngine::behind(Clock::time_point now) const {
    for (int d = 0; d < channels_; ++d) {
        const Stream& s = streams_[static_cast<std::size_t>(d)];
        if (s.scheduled && s.next <= now)
            return true;
    }
    return false;
}

} // namespace ardyn::sim
