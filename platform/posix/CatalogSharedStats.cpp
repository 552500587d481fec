// The stats of a bulk read that asks for sizes or dates, shared with the
// read-ahead thread, and the attribute lists read with them.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/posix/CatalogDescriptors.h"
#include "platform/posix/CatalogFields.h"
#include "platform/posix/CatalogInternal.h"
#include "platform/posix/CatalogIterator.h"
#include "platform/posix/CatalogReadAhead.h"
#include "platform/posix/Metadata.h"

namespace sw::posix::catalog {

void StatEntry(OpaqueFSIterator& it, std::size_t index) {
    OpaqueFSIterator::Stated& slot = it.stated[index];
    std::uint8_t expected = kUnclaimed;
    if (!slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) return;
    const RawEntry& e = it.entries[slot.entry];
    char name[NAME_MAX + 1];
    const std::size_t length = std::min<std::size_t>(e.nameLength, NAME_MAX);
    std::memcpy(name, it.names.data() + e.nameOffset, length);
    name[length] = '\0';
    slot.st = StatAt(it.fd, name, it.statedBirth);
    slot.error = slot.st.ok ? 0 : errno;
    slot.infoRead = false;
    if (it.storesWanted && slot.st.ok && !slot.st.isDirectory && !slot.st.isSymlink &&
        slot.st.size <= it.storesWantedAtMost) {
        // The attribute list the caller will ask for, read by whichever side
        // made the stat: on the thread's side it is off the caller's path.
        EntryLocation at = LocationOf(it, e, false);
        at.dirfd = it.fd;
        slot.info = ReadEntryInfo(at);
        slot.infoRead = true;
    }
    slot.state.store(kLoaded, std::memory_order_release);
}

// A bulk read that asks for sizes or dates stats every item, as find -size
// does; with the read-ahead thread there, the two make those stats at once,
// the caller from the first item and the thread from the last. Prepares the
// slots of the items the loop will stat (at most `limit` items: sidecars are
// none) and makes the caller's share; 0 where the batch is too small to pay
// for the hand-over, and the loop stats inline.
std::size_t StatBatch(OpaqueFSIterator& it, UInt32 limit, bool foldersNeedStat, bool birth) {
    constexpr std::size_t kWorthSharing = 4;
    constexpr UInt32 kMostShared = 1024;
    it.statedCount = 0;
    if (limit > kMostShared || it.entries.size() - it.next < kWorthSharing ||
        !ReadAheadAvailable() || DirFd(it) < 0)
        return 0;
    if (it.statedCapacity < limit) {
        it.stated.reset(new OpaqueFSIterator::Stated[limit]);
        it.statedCapacity = limit;
    }
    std::size_t n = 0;
    UInt32 items = 0;
    for (std::size_t index = it.next; index < it.entries.size() && items < limit; ++index) {
        if (index < it.sidecar.size() && it.sidecar[index] == kSidecarYes) continue;
        ++items;
        if (!foldersNeedStat && it.entries[index].type == DT_DIR) continue;
        OpaqueFSIterator::Stated& slot = it.stated[n++];
        slot.state.store(kUnclaimed, std::memory_order_relaxed);
        slot.entry = static_cast<std::uint32_t>(index);
    }
    if (n < kWorthSharing) return 0;
    it.statedCount = n;
    it.statedBirth = birth;
    PostReadAhead(it, ReadAheadJob::kStats);
    for (std::size_t i = 0; i < n; ++i) {
        if (it.stated[i].state.load(std::memory_order_relaxed) != kUnclaimed) break;
        StatEntry(it, i);
    }
    return n;
}

// Slot `i`'s stat, once whichever side claimed it has made it; one the
// thread has held for long (it is not running) is made here instead.
StatFields TakeStat(OpaqueFSIterator& it, std::size_t i, const char* name, bool birth) {
    const OpaqueFSIterator::Stated& slot = it.stated[i];
    using Clock = std::chrono::steady_clock;
    Clock::time_point since{};
    for (int spin = 0;; ++spin) {
        if (slot.state.load(std::memory_order_acquire) == kLoaded) {
            errno = slot.error;
            return slot.st;
        }
        if (spin < 64) continue;  // a stat takes a few microseconds
        const Clock::time_point now = Clock::now();
        if (spin == 64) {
            since = now;
        } else if (now - since > std::chrono::microseconds(200)) {
            break;
        }
        std::this_thread::yield();
    }
    return StatAt(it.fd, name, birth);
}

// The stores and Finder information that stat slots read (for the files
// whose stores the caller will ask) become the batch's loaded slots, as if
// the caller had read them. A slot the thread still holds is left: the
// caller reads that entry itself when it asks.
void KeepStoresReadWithStats(OpaqueFSIterator& it, std::size_t shared) {
    std::size_t i = 0;
    for (std::size_t pos = 0; pos < it.batch.size() && i < shared; ++pos) {
        const auto& b = it.batch[pos];
        while (i < shared && it.stated[i].entry < b.entry) ++i;
        if (i == shared || it.stated[i].entry != b.entry) continue;
        const OpaqueFSIterator::Stated& slot = it.stated[i++];
        if (!b.lazyFinderInfo || slot.state.load(std::memory_order_acquire) != kLoaded ||
            !slot.infoRead)
            continue;
        EnsureLoadedSlots(it);
        OpaqueFSIterator::Loaded& loaded = it.loaded[pos];
        loaded.info = slot.info;
        loaded.state.store(kLoaded, std::memory_order_release);
    }
}

}  // namespace sw::posix::catalog
