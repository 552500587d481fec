// The read-ahead thread (the contract is in the header).
#include "platform/posix/CatalogReadAhead.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/posix/CatalogInternal.h"
#include "platform/posix/CatalogListing.h"

namespace sw::posix::catalog {
namespace {

// A caller that reads the Finder information of a batch usually reads all of
// it, and every entry costs a system call or more. Once it reads the first,
// a second thread reads the batch from its end while the caller goes on from
// its start; each entry is claimed by one of them (an atomic state), so none
// is read twice. Likewise a walk opens the folders of a batch one after the
// other: the thread lists the later ones while the caller lists the next.
// The thread touches an iterator only while it runs a job for it, and every
// call that changes or frees a batch first stops the job. Nothing is read
// ahead that the caller does not go on to ask for in the same way.

// How far the listings may run ahead of the caller, and how many may wait
// in all (each holds a descriptor: their share of the descriptor budget,
// set by StartFileLayer).
constexpr std::size_t kAheadLead = 8;
std::atomic<int> gAheadCap{32};
std::atomic<int> gAheadOpen{0};  // listings ready and not yet taken or dropped

void ListAhead(OpaqueFSIterator& parent, OpaqueFSIterator::Ahead& slot);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The CPUs this process may run on: with one, a second thread only slows
// the first.
int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// Tasks runnable on the whole machine at this moment (the fourth field of
// /proc/loadavg, "running/total"); 0 when it cannot be read.
int RunnableTasks() {
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    // "0.52 0.58 0.59 3/467 12345": the field after the third blank.
    const char* field = text;
    for (int blanks = 0; blanks < 3 && field != nullptr; ++blanks) {
        field = std::strchr(field, ' ');
        if (field != nullptr) ++field;
    }
    if (field == nullptr) return 0;
    return static_cast<int>(std::strtol(field, nullptr, 10));
}

class Prefetcher {
  public:
    // The thread, to post work to; null where there is none, it is off, or
    // it is backing off from a busy machine.
    static Prefetcher* Get() {
        if (!Enabled().load(std::memory_order_relaxed)) return nullptr;
        if (!Forced().load(std::memory_order_relaxed) && !ACpuToSpare()) return nullptr;
        Prefetcher* p = Instance();
        return p && !p->BackingOff() ? p : nullptr;
    }

    // The thread, on or off (work it has may still run); null where there is
    // none, as in a forked child.
    static Prefetcher* Instance() {
        // Leaked on purpose: the thread may still wait when the process ends.
        static Prefetcher* instance = UsableCpus() >= 2 ? new Prefetcher : nullptr;
        if (Forked().load(std::memory_order_relaxed)) return nullptr;
        return instance;
    }

    // SEEKWRIGHT_READ_AHEAD "0" turns the thread off, "1" on whatever the
    // load, so that a benchmark can compare a walk with and without it.
    static const char* Wanted() {
        const char* wanted = std::getenv("SEEKWRIGHT_READ_AHEAD");
        return wanted != nullptr ? wanted : "";
    }
    static std::atomic<bool>& Enabled() {
        static std::atomic<bool> enabled{std::strcmp(Wanted(), "0") != 0};
        return enabled;
    }
    static std::atomic<bool>& Forced() {
        static std::atomic<bool> forced{std::strcmp(Wanted(), "1") == 0};
        return forced;
    }

    // The thread pays only with a CPU to spare: where the other CPUs are
    // busy already, it takes time from the walk it should speed up, and
    // costs more CPU than it saves (docs/performance.md). What runs now
    // tells, not an average over the last minute: the load average still
    // counts a peer that ran before us (a benchmark's interleaved rounds)
    // and misses one that has just begun. Looked at again after a second;
    // a thread starved in between backs off on its own (NoteStarved).
    static bool ACpuToSpare() {
        using Clock = std::chrono::steady_clock;
        static const Clock::time_point firstLook = Clock::now();
        static std::atomic<std::int64_t> nextLook{0};
        static std::atomic<bool> spare{true};
        const Clock::duration since = Clock::now() - firstLook;
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        if (now >= nextLook.load(std::memory_order_relaxed)) {
            nextLook.store(now + 1000, std::memory_order_relaxed);
            const int running = RunnableTasks();
            if (running > 0) {
                // This thread is among them, and the read-ahead thread when
                // it is at work.
                const int own = spare.load(std::memory_order_relaxed) ? 2 : 1;
                spare.store(std::max(running - own, 0) + 2 <= UsableCpus(),
                            std::memory_order_relaxed);
            }
        }
        return spare.load(std::memory_order_relaxed);
    }

    using Job = ReadAheadJob;

    // Starts reading `it`'s batch ahead (any earlier job is stopped first):
    // the Finder information of its entries, or the listings of its subfolders.
    void Post(OpaqueFSIterator* it, Job kind) {
        // The last job, posted a while ago, never started: the thread gets
        // no CPU time now. (A thread just started or woken needs a moment.)
        const auto now = std::chrono::steady_clock::now();
        const int phase = phase_.load(std::memory_order_acquire);
        if (phase == kPosted && now - postedAt_ > kStarved) {
            NoteStarved(now);
        } else if (phase != kPosted) {
            starved_ = 0;  // the last one started: "in a row" begins again
        }
        postedAt_ = now;
        Stop();
        job_ = it;
        kind_ = kind;
        cancel_.store(false, std::memory_order_relaxed);
        // Sequentially consistent with the thread's "sleeping, then look
        // again": one of the two sees the other, so no post is slept through.
        phase_.store(kPosted);
        if (sleeping_.load()) phase_.notify_one();
    }

    // Returns once no job runs; `it` (or any iterator) may then change.
    void Stop() {
        int p = kPosted;
        if (phase_.compare_exchange_strong(p, kIdle, std::memory_order_acq_rel)) return;
        // A job that ended or ends at once: a slow stop before this one was
        // a moment's hiccup (a virtual CPU preempted), not a busy machine.
        if (p != kRunning) {
            slowStops_ = 0;
            return;
        }
        cancel_.store(true, std::memory_order_relaxed);
        // The job ends after the entry or folder in hand: a few microseconds,
        // unless the machine is busy and the thread is not running.
        std::chrono::steady_clock::time_point slowSince{};
        bool noted = false;
        for (int spin = 0; phase_.load(std::memory_order_acquire) == kRunning; ++spin) {
            if (spin < 256) {
                CpuRelax();
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (slowSince == std::chrono::steady_clock::time_point{}) slowSince = now;
            if (now - slowSince > kSlowStop && !noted) {
                noted = true;
                NoteSlowStop(now);
            }
            std::this_thread::yield();
        }
        if (!noted) slowStops_ = 0;
    }

    bool RunningFor(const OpaqueFSIterator* it) const {
        return job_ == it && phase_.load(std::memory_order_acquire) != kIdle;
    }

  private:
    enum : int { kIdle, kPosted, kRunning };
    // A stop that waits this long means the machine has no CPU to spare for
    // the thread; after a few, it rests for a while and the caller works alone.
    static constexpr std::chrono::microseconds kSlowStop{500};
    static constexpr int kSlowStopsToBackOff = 2;
    static constexpr int kStarvedToBackOff = 2;
    static constexpr std::chrono::milliseconds kStarved{2};
    static constexpr std::chrono::seconds kBackOff{1};

    void NoteSlowStop(std::chrono::steady_clock::time_point now) {
        if (++slowStops_ < kSlowStopsToBackOff) return;
        slowStops_ = 0;
        backOffUntil_ = now + kBackOff;
        backingOff_ = true;
    }
    void NoteStarved(std::chrono::steady_clock::time_point now) {
        if (++starved_ < kStarvedToBackOff) return;
        starved_ = 0;
        backOffUntil_ = now + kBackOff;
        backingOff_ = true;
    }

    // Only the caller's thread reads and writes these.
    bool BackingOff() {
        if (!backingOff_) return false;
        if (std::chrono::steady_clock::now() < backOffUntil_) return true;
        backingOff_ = false;
        return false;
    }
    // Set in a child forked after the thread started (a flag, not a pid
    // compared on every call: getpid is a system call, asked several times a
    // folder).
    static std::atomic<bool>& Forked() {
        static std::atomic<bool> forked{false};
        return forked;
    }

    Prefetcher() {
        ::pthread_atfork(nullptr, nullptr, [] { Forked().store(true, std::memory_order_relaxed); });
        // Signals stay with the threads that expect them: the new thread
        // starts with all of them blocked.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        std::thread([this] { Loop(); }).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void Loop() {
        for (;;) {
            // A walk posts a job per folder: spin a little before sleeping,
            // so that the next one is taken without a wake-up.
            int p = phase_.load(std::memory_order_acquire);
            for (int spin = 0; p != kPosted && spin < 20000; ++spin) {
                CpuRelax();
                p = phase_.load(std::memory_order_acquire);
            }
            if (p != kPosted) {
                sleeping_.store(true);
                while ((p = phase_.load()) != kPosted) phase_.wait(p);
                sleeping_.store(false, std::memory_order_relaxed);
            }
            if (!phase_.compare_exchange_strong(p, kRunning, std::memory_order_acq_rel)) continue;
            if (kind_ == Job::kListings) {
                RunListings(*job_);
            } else if (kind_ == Job::kStats) {
                for (std::size_t i = job_->statedCount; i-- > 0;) {
                    if (cancel_.load(std::memory_order_relaxed)) break;
                    StatEntry(*job_, i);
                }
            } else {
                RunFinderInfo(*job_);
            }
            phase_.store(kIdle, std::memory_order_release);
        }
    }

    // Lists the subfolders the caller will open after the one it opens next
    // (that one it lists itself), so that both list at once; never more than
    // kAheadLead ahead of the caller.
    void RunListings(OpaqueFSIterator& it) {
        for (;;) {
            if (cancel_.load(std::memory_order_relaxed)) return;
            const std::size_t reached = it.aheadReached.load(std::memory_order_acquire);
            std::size_t i = reached + 1;
            while (i < it.ahead.size() &&
                   it.ahead[i]->state.load(std::memory_order_relaxed) != kAheadPending)
                ++i;
            if (i >= it.ahead.size()) return;
            if (i >= reached + kAheadLead) {
                CpuRelax();
                continue;
            }
            ListAhead(it, *it.ahead[i]);
        }
    }

    // Reads the batch's Finder information from its end, through the
    // folder's own descriptor: both threads then share one open file (its
    // reference count moves between cores), which measured cheaper than an
    // openat and a close of a descriptor of its own for every job.
    void RunFinderInfo(OpaqueFSIterator& it) {
        const bool folders = WalkReadsFolderFinderInfo().load(std::memory_order_relaxed);
        for (std::size_t i = it.batch.size(); i-- > 0;) {
            if (cancel_.load(std::memory_order_relaxed)) break;
            if (!folders && it.batch[i].isDirectory) continue;
            LoadEntry(it, i, it.fd);
        }
    }

    OpaqueFSIterator* job_ = nullptr;  // written only while no job runs
    Job kind_ = Job::kFinderInfo;
    std::atomic<int> phase_{kIdle};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> sleeping_{false};
    int slowStops_ = 0;
    int starved_ = 0;
    std::chrono::steady_clock::time_point postedAt_{};
    bool backingOff_ = false;
    std::chrono::steady_clock::time_point backOffUntil_{};
};

// Lists one subfolder of `parent`'s batch ahead of the caller, with its
// sidecars checked, unless the caller has claimed it. Anything but success
// (or a mount point) leaves the slot to the caller, which then meets the
// same failure itself and reports it as it always does.
void ListAhead(OpaqueFSIterator& parent, OpaqueFSIterator::Ahead& slot) {
    if (gAheadOpen.load(std::memory_order_relaxed) >= gAheadCap.load(std::memory_order_relaxed))
        return;
    std::uint8_t expected = kAheadPending;
    if (!slot.state.compare_exchange_strong(expected, kAheadWorking, std::memory_order_acq_rel))
        return;
    // The caller may have gone on without this folder meanwhile: then what
    // was opened is closed and the slot stays abandoned.
    auto finish = [&](std::uint8_t to) {
        std::uint8_t working = kAheadWorking;
        if (to == kAheadReady && slot.fd >= 0) gAheadOpen.fetch_add(1, std::memory_order_relaxed);
        if (slot.state.compare_exchange_strong(working, to, std::memory_order_acq_rel)) return;
        if (to == kAheadReady && slot.fd >= 0) gAheadOpen.fetch_sub(1, std::memory_order_relaxed);
        if (slot.fd >= 0) ::close(slot.fd);
        slot.fd = -1;
    };
    auto giveBack = [&] {
        if (slot.fd >= 0) ::close(slot.fd);
        slot.fd = -1;
        finish(kAheadPending);
    };
    bool sameMountChecked = false;
    slot.fd = OpenSubfolderOnSameMount(parent.fd, slot.nameZ.c_str(), sameMountChecked);
    if (slot.fd < 0) {
        if (errno != EXDEV || !sameMountChecked) return giveBack();
        slot.foreign = true;
        return finish(kAheadReady);
    }
    std::optional<Volume> v = FindVolume(parent.vRefNum);
    if (!sameMountChecked || !v) return giveBack();
    slot.foreign = IsStandInRootOtherThan(v->dev, slot.ino, parent.vRefNum);
    if (!slot.foreign) {
        slot.names.clear();
        slot.entries.clear();
        if (ReadWholeDirectory(slot.fd, slot.names, slot.entries, v->shortReadIsEnd) != 0)
            return giveBack();
        CheckSidecars(slot.fd, slot.names, slot.entries, slot.sidecar, slot.known);
    }
    finish(kAheadReady);
}

}  // namespace

bool ReadAheadAvailable() {
    return Prefetcher::Get() != nullptr;
}

bool ListingsAheadAvailable() {
    // Listing ahead shortens a walk's wall time by about a seventh and costs
    // a third more CPU time (the thread waits for the caller between
    // folders), so only where asked for (docs/performance.md).
    return Prefetcher::Forced().load(std::memory_order_relaxed) && ReadAheadAvailable();
}

void PostReadAhead(OpaqueFSIterator& it, ReadAheadJob job) {
    if (Prefetcher* p = Prefetcher::Get()) p->Post(&it, job);
}

bool ReadAheadRunningFor(const OpaqueFSIterator& it) {
    const Prefetcher* p = Prefetcher::Instance();
    return p != nullptr && p->RunningFor(&it);
}

int ReadAheadShare() {
    return gAheadCap.load(std::memory_order_relaxed);
}

void SetReadAheadShare(int listings) {
    gAheadCap.store(listings, std::memory_order_relaxed);
}

void LoadEntry(OpaqueFSIterator& it, std::size_t index, int dirfd) {
    OpaqueFSIterator::Loaded& slot = it.loaded[index];
    std::uint8_t expected = kUnclaimed;
    if (!it.batch[index].lazyFinderInfo ||
        !slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel))
        return;
    if (dirfd < 0) {
        slot.info.present = false;
        slot.info.stores = kStoresAll;  // unknown: whoever reads a value finds out
        slot.state.store(kLoaded, std::memory_order_release);
        return;
    }
    const auto& b = it.batch[index];
    EntryLocation at = LocationOf(it, it.entries[b.entry], b.isDirectory);
    at.dirfd = dirfd;
    slot.info = ReadEntryInfo(at);
    slot.state.store(kLoaded, std::memory_order_release);
}

OpaqueFSIterator::Ahead* TakeAhead(OpaqueFSIterator& parent, SInt32 dirID) {
    auto& ahead = parent.ahead;
    std::size_t i = parent.aheadReached.load(std::memory_order_relaxed);
    if (i >= ahead.size() || ahead[i]->dirID != dirID) {
        i = 0;
        while (i < ahead.size() && ahead[i]->dirID != dirID) ++i;
        if (i == ahead.size()) return nullptr;
    }
    parent.aheadReached.store(std::max(parent.aheadReached.load(std::memory_order_relaxed), i + 1),
                              std::memory_order_release);
    OpaqueFSIterator::Ahead& slot = *ahead[i];
    for (;;) {
        std::uint8_t state = kAheadPending;
        if (slot.state.compare_exchange_strong(state, kAheadTaken, std::memory_order_acq_rel))
            return nullptr;  // not started: the caller lists it
        if (state == kAheadReady) {
            slot.state.store(kAheadTaken, std::memory_order_relaxed);
            if (slot.fd >= 0) gAheadOpen.fetch_sub(1, std::memory_order_relaxed);
            return &slot;
        }
        if (state != kAheadWorking) return nullptr;
        // Being listed right now. The caller never waits for the thread (on
        // a busy machine it may not run for a while): it lists the folder
        // itself, and the thread's listing is thrown away.
        if (slot.state.compare_exchange_strong(state, kAheadAbandoned, std::memory_order_acq_rel))
            return nullptr;
    }
}

void DropAhead(OpaqueFSIterator& it) {
    for (auto& slot : it.ahead) {
        if (slot->state.load(std::memory_order_acquire) == kAheadReady && slot->fd >= 0) {
            ::close(slot->fd);
            gAheadOpen.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    it.ahead.clear();
    it.aheadReached.store(0, std::memory_order_relaxed);
}

std::atomic<bool>& WalkReadsFolderFinderInfo() {
    static std::atomic<bool> reads{true};
    return reads;
}

bool& WalkReadsMostFinderInfo() {
    static bool most = true;
    return most;
}

void NoteFinderInfoUse(const OpaqueFSIterator& it) {
    if (!it.prefetchWanted) return;
    std::size_t files = 0, folders = 0;
    for (const auto& b : it.batch) {
        if (b.lazyFinderInfo) ++(b.isDirectory ? folders : files);
    }
    if (folders != 0 && !it.folderInfoRead)
        WalkReadsFolderFinderInfo().store(false, std::memory_order_relaxed);
    const std::size_t readable = it.folderInfoRead ? files + folders : files;
    WalkReadsMostFinderInfo() = 2 * std::size_t{it.callerAsked} >= readable;
}

bool& WalkReadsFinderInfo() {
    static bool reads = false;
    return reads;
}

void StopPrefetchOf(const OpaqueFSIterator* it) {
    if (Prefetcher* p = Prefetcher::Instance(); p && p->RunningFor(it)) p->Stop();
}

}  // namespace sw::posix::catalog

namespace sw::posix {

void SetReadAheadForTesting(bool enabled) {
    catalog::Prefetcher::Enabled().store(enabled, std::memory_order_relaxed);
    // A test that turns it on wants it whatever the machine's load.
    catalog::Prefetcher::Forced().store(enabled, std::memory_order_relaxed);
}

}  // namespace sw::posix
