// What a bulk-read entry's metadata stores can hold, and its resource fork
// size on demand: answered from the folder listing and the attribute list
// that the Finder information is read from, so that a search for comments or
// sizes pays nothing more for the entries that show no store.
#include <cstring>

#include "platform/posix/CatalogDescriptors.h"
#include "platform/posix/CatalogInternal.h"
#include "platform/posix/CatalogIterator.h"
#include "platform/posix/CatalogReadAhead.h"

namespace sw::posix::catalog {
namespace {

static_assert(kFSStoreFinderComment == kStoreFinderComment &&
              kFSStoreDesktopComment == kStoreClassicComment &&
              kFSStoreResourceFork == kStoreResourceFork);

// The iterator whose current batch holds `info`'s entry, and its index;
// null when the entry is stale or did not come from a bulk read.
OpaqueFSIterator* SourceOf(const FSCatalogInfo* info, UInt32& index) {
    const FSCatalogInfoLazy* l = info->source;
    if (l == nullptr) return nullptr;
    const UInt16 generation = static_cast<UInt16>(info->lazyIndex >> 16);
    index = info->lazyIndex & 0xFFFF;
    OpaqueFSIterator* it = l->owner;
    if (it == nullptr || l->generation != generation || index >= it->batch.size()) return nullptr;
    return it;
}

std::uint8_t StoresOf(OpaqueFSIterator& it, UInt32 index) {
    const auto& b = it.batch[index];
    if (!b.lazyFinderInfo) {
        // A symbolic link: no attribute list to read, the listing tells.
        return StoresShown(LocationOf(it, it.entries[b.entry], b.isDirectory), nullptr);
    }
    const int dirfd = LoadForCaller(it, index);
    const OpaqueFSIterator::Loaded& slot = it.loaded[index];
    if (slot.state.load(std::memory_order_acquire) == kLoaded) return slot.info.stores;
    // The thread holds this entry: read the list here rather than wait.
    if (dirfd < 0) return kStoresAll;
    EntryLocation at = LocationOf(it, it.entries[b.entry], b.isDirectory);
    at.dirfd = dirfd;
    std::uint8_t stores = kStoresAll;
    (void)ReadFinderInfo(at, &stores);
    return stores;
}

}  // namespace

int LoadForCaller(OpaqueFSIterator& it, std::size_t index) {
    // A parked folder is opened again: its entries' metadata lives beside them.
    const int dirfd = DirFd(it);
    EnsureLoadedSlots(it);
    if (!it.loaded[index].asked) {
        it.loaded[index].asked = true;
        ++it.callerAsked;
    }
    if (it.batch[index].isDirectory && !it.folderInfoRead) {
        it.folderInfoRead = true;
        WalkReadsFolderFinderInfo().store(true, std::memory_order_relaxed);
    }
    if (!it.prefetchWanted) {
        it.prefetchWanted = true;
        WalkReadsFinderInfo() = true;
        if (it.batch.size() > 1 && dirfd >= 0 && WalkReadsMostFinderInfo())
            PostReadAhead(it, ReadAheadJob::kFinderInfo);
    }
    LoadEntry(it, index, dirfd);
    return dirfd;
}

}  // namespace sw::posix::catalog

using namespace sw::posix;
using namespace sw::posix::catalog;

UInt32 FSCatalogInfoMetadataStores(FSCatalogInfo* info) {
    UInt32 index = 0;
    OpaqueFSIterator* it = SourceOf(info, index);
    if (it == nullptr) return kStoresAll;
    return StoresOf(*it, index);
}

UInt64 FSCatalogInfoRsrcSize(FSCatalogInfo* info) {
    UInt32 index = 0;
    OpaqueFSIterator* it = SourceOf(info, index);
    if (it == nullptr || it->forkSizesRead) return info->rsrcLogicalSize;
    const auto& b = it->batch[index];
    // Folders and symbolic links (the entries whose Finder information was
    // not left to read) have no fork, as with kFSCatInfoRsrcSizes.
    if (b.isDirectory || !b.lazyFinderInfo) return 0;
    if ((StoresOf(*it, index) & kStoreResourceFork) == 0) return 0;
    const int dirfd = DirFd(*it);
    if (dirfd < 0) return 0;
    EntryLocation at = LocationOf(*it, it->entries[b.entry], false);
    at.dirfd = dirfd;
    return ResourceForkSize(at);
}
