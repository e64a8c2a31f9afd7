#include "Dma.h"

#include "platform/ThreadScheduling.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ardyn::sim {

using Clock = std::chrono::steady_clock;

namespace {

// A board's DMA never waits for the machine: the generator asks for a
// real-time priority above the capture threads' (10), or else a nice value
// below theirs (-10). It keeps itself to about half a core (keepShare), so
// even at real-time priority a generator slowed down by a sanitizer, or one
// that cannot make an ADC stream of hundreds of MB/s, never starves the
// machine: it then falls behind, and what it could not make is said in its
// figures.
constexpr int kGeneratorRealTimePriority = 20;
constexpr int kGeneratorNiceSteps = 15;
// It looks at its share once it has worked this long.
constexpr std::chrono::milliseconds kShareWindow{20};

// The calling thread's own CPU time.
std::chrono::nanoseconds threadCpuTime() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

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
    for (Figures& f : figures_) {
        for (auto* a : {&f.due, &f.made, &f.skipped, &f.bunches, &f.late, &f.lateMaxUs, &f.bytesDue,
                        &f.lateMaxUsTransfer})
            a->store(0, std::memory_order_relaxed);
    }
    atStart_.fill({});
    running_ = false;
    stopThread_ = false;
    channels_.store(channels, std::memory_order_release);
    thread_ = std::thread([this] { run(); });
    return true;
}

void DmaEngine::close(std::unique_lock<std::mutex>& held) {
    if (!memory_)
        return;
    running_ = false;
    {
        std::lock_guard publishing(publish_);
        epoch_.fetch_add(1, std::memory_order_acq_rel);
    }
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
    channels_.store(0, std::memory_order_release);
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
    // A new epoch: the generator plans every stream afresh, each ring from
    // its first buffer.
    running_ = true;
    {
        std::lock_guard publishing(publish_);
        epoch_.fetch_add(1, std::memory_order_acq_rel);
    }
    for (int d = 0; d < channels(); ++d) {
        atStart_[static_cast<std::size_t>(d)] = figures_[static_cast<std::size_t>(d)].read();
        figures_[static_cast<std::size_t>(d)].lateMaxUsTransfer.store(0, std::memory_order_relaxed);
    }
    cv_.notify_all();
}

void DmaEngine::stop() {
    running_ = false;
    {
        // A buffer being written into a ring is finished first; none is
        // written or counted after this.
        std::lock_guard publishing(publish_);
        epoch_.fetch_add(1, std::memory_order_acq_rel);
    }
    cv_.notify_all();
}

void DmaEngine::interruptInfo(TIntInfo& info) const {
    info.Count = static_cast<std::uint32_t>(channels());
    info.Buffers = const_cast<InterruptEntry*>(interrupts_.data());
}

std::uint32_t DmaEngine::counter(int d) const {
    TIntInfo info{static_cast<std::uint32_t>(kMaxChannels), const_cast<InterruptEntry*>(interrupts_.data()), 0, 0};
    return ardynReadInterruptCount(info, static_cast<std::uint32_t>(d));
}

ArdynSimDmaDelivery DmaEngine::Figures::read() const {
    ArdynSimDmaDelivery out{};
    out.due = due.load(std::memory_order_relaxed);
    out.made = made.load(std::memory_order_relaxed);
    out.skipped = skipped.load(std::memory_order_relaxed);
    out.bunches = bunches.load(std::memory_order_relaxed);
    out.late = late.load(std::memory_order_relaxed);
    out.lateMaxUs = lateMaxUs.load(std::memory_order_relaxed);
    out.lateMaxUsTransfer = lateMaxUsTransfer.load(std::memory_order_relaxed);
    out.bytesDue = bytesDue.load(std::memory_order_relaxed);
    return out;
}

ArdynSimDmaDelivery DmaEngine::delivery(int d) const {
    ArdynSimDmaDelivery out = d >= 0 && d < kMaxChannels ? figures_[static_cast<std::size_t>(d)].read() : ArdynSimDmaDelivery{};
    out.priority = priority_.load(std::memory_order_relaxed);
    return out;
}

ArdynSimDmaDelivery DmaEngine::deliveryOfTransfer(int d) const {
    if (d < 0 || d >= kMaxChannels)
        return {};
    ArdynSimDmaDelivery now = delivery(d);
    const ArdynSimDmaDelivery& then = atStart_[static_cast<std::size_t>(d)];
    now.due -= then.due;
    now.made -= then.made;
    now.skipped -= then.skipped;
    now.bunches -= then.bunches;
    now.late -= then.late;
    now.bytesDue -= then.bytesDue;
    now.lateMaxUs = now.lateMaxUsTransfer;
    return now;
}

void DmaEngine::setCounter(int d, std::uint32_t value) {
    __atomic_store_n(ardynInterruptCounter(interrupts_.data(), static_cast<std::uint32_t>(d)),
                     value, __ATOMIC_RELEASE);
}

void DmaEngine::run() {
    ::pthread_setname_np(::pthread_self(), "ardynsim-dma"); // as the system's tools show it
    const TThreadPriority granted = raiseCallingThreadPriority(kGeneratorRealTimePriority, kGeneratorNiceSteps);
    priority_.store(granted.kind == TThreadPriority::Kind::RealTime ? granted.value
                    : granted.kind == TThreadPriority::Kind::Nice   ? std::min(granted.value, 0)
                                                                    : 0,
                    std::memory_order_relaxed);
    cpuMark_ = threadCpuTime();
    wallMark_ = Clock::now();
    std::unique_lock held(lock_);
    // No cap: each channel at the rate of what it carries.
    const auto minInterval = std::chrono::duration<double>(maxBuffersPerSecond_ > 0 ? 1.0 / maxBuffersPerSecond_ : 0.0);
    struct Due {
        int d;
        int index;           // the ring slot
        std::uint8_t* dst;
        std::size_t bytes;
        DmaSource::Filler fill;
    };
    std::vector<Due> due;
    while (!stopThread_) {
        // Under the lock: wake() advances the settings under it too.
        const std::uint64_t settings = settings_.load(std::memory_order_acquire);
        if (!running_) {
            planned_.store(settings, std::memory_order_release);
            cv_.wait(held);
            continue;
        }
        const std::uint64_t epoch = epoch_.load(std::memory_order_acquire);
        const auto now = Clock::now();
        auto earliest = now + std::chrono::milliseconds(50);
        due.clear();
        const int channels = this->channels();
        for (int d = 0; d < channels; ++d) {
            Stream& s = streams_[static_cast<std::size_t>(d)];
            if (s.epoch != epoch) {
                // A transfer started (or stopped) since: each ring from its first buffer.
                s = Stream{};
                s.epoch = epoch;
            }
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
                // Every buffer whose time has come is made now, also those
                // the generator could not make in time (a busy machine), in
                // order, each counted once written: with the counter at c
                // the ring holds c - N + 1 .. c - 1 whole, as a board's
                // does. More than a ring's worth would overwrite each other:
                // only the newest N are made, the older ones are never made
                // nor counted (the simulated board's time slips by them,
                // said in the figures). Counting a buffer never written
                // would have a reader take the stale slot for it.
                const auto late = static_cast<std::uint64_t>((now - s.next) / step) + 1;
                const auto n = static_cast<std::uint64_t>(perChannel_);
                const auto filled = static_cast<int>(std::min<std::uint64_t>(late, n));
                const std::uint64_t skipped = late - static_cast<std::uint64_t>(filled);
                Figures& f = figures_[static_cast<std::size_t>(d)];
                f.due.fetch_add(late, std::memory_order_relaxed);
                f.bytesDue.fetch_add(late * bytes, std::memory_order_relaxed);
                f.skipped.fetch_add(skipped, std::memory_order_relaxed);
                if (late >= n) {
                    // N or more at once: however quick, a reader keeps N - 1.
                    f.bunches.fetch_add(1, std::memory_order_relaxed);
                    f.late.fetch_add(late - (n - 1), std::memory_order_relaxed);
                }
                const auto lateUs = static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(now - s.next).count());
                if (lateUs > f.lateMaxUs.load(std::memory_order_relaxed))
                    f.lateMaxUs.store(lateUs, std::memory_order_relaxed);
                if (lateUs > f.lateMaxUsTransfer.load(std::memory_order_relaxed))
                    f.lateMaxUsTransfer.store(lateUs, std::memory_order_relaxed);
                int position = s.position;
                for (int i = 0; i < filled; ++i) {
                    const int index = d * perChannel_ + position;
                    due.push_back({d, position, buffers_[static_cast<std::size_t>(index)],
                                   loaded_[static_cast<std::size_t>(index)], source_.prepareFill(d)});
                    position = (position + 1) % perChannel_;
                }
                s.position = position;
                s.next += step * static_cast<Clock::rep>(late);
            }
            earliest = std::min(earliest, s.next);
        }
        if (due.empty()) {
            planned_.store(settings, std::memory_order_release);
            cv_.wait_until(held, earliest);
            continue;
        }
        held.unlock();
        // Each buffer is made in the generator's own memory, then written
        // into the ring and counted, one at a time as the device does: a
        // reader that sees the counter at c finds buffers c - N + 1 .. c - 1
        // whole. Nothing of a transfer stopped meanwhile is written.
        for (Due& job : due) {
            if (epoch_.load(std::memory_order_acquire) != epoch)
                break;
            if (staging_.size() < job.bytes)
                staging_.resize(job.bytes);
            job.fill(staging_.data(), job.bytes);
            std::lock_guard publishing(publish_);
            if (epoch_.load(std::memory_order_acquire) != epoch)
                break;
            deviceWrite(job.dst, staging_.data(), job.bytes);
            __atomic_add_fetch(ardynInterruptCounter(interrupts_.data(), static_cast<std::uint32_t>(job.d)), 1u,
                               __ATOMIC_RELEASE);
            figures_[static_cast<std::size_t>(job.d)].made.fetch_add(1, std::memory_order_relaxed);
            // Like the driver's event: signalled, not counted.
            sem_t* sem = semaphores_[static_cast<std::size_t>(job.d)];
            int value = 0;
            if (::sem_getvalue(sem, &value) == 0 && value < 1)
                ::sem_post(sem);
        }
        due.clear(); // the fillers hold nothing of the board after this
        planned_.store(settings, std::memory_order_release);
        held.lock();
        keepShare(held);
    }
}

void DmaEngine::keepShare(std::unique_lock<std::mutex>& held) {
    const auto worked = threadCpuTime() - cpuMark_;
    if (worked < kShareWindow)
        return;
    const auto elapsed = Clock::now() - wallMark_;
    if (2 * worked > elapsed)
        cv_.wait_for(held, 2 * worked - elapsed, [this] { return stopThread_; });
    cpuMark_ = threadCpuTime();
    wallMark_ = Clock::now();
}

} // namespace ardyn::sim
