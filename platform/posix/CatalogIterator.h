// The iterator's record, and the set of live (open) iterators that the
// other catalog files look folders up in. Private to the catalog.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/posix/CatalogFields.h"
#include "platform/posix/CatalogListing.h"
#include "platform/posix/Metadata.h"

// Where the Finder information of the entries of one batch can still be read.
// Blocks are pooled and never freed, so a stale FSCatalogInfo copy reads
// zeros instead of touching freed memory: lazyIndex carries the block's
// generation in its high 16 bits.
struct FSCatalogInfoLazy {
    OpaqueFSIterator* owner = nullptr;
    UInt16 generation = 0;
};

// Fields are grouped by size: a walk keeps one per level of depth.
struct OpaqueFSIterator {
    FSVolumeRefNum vRefNum = 0;
    bool parked = false;  // see fd
    bool gone = false;    // parked, and the folder could not be found again
    bool hasAppleDoubleDir = false;
    bool prefetchWanted = false;  // the caller reads this batch's Finder information
    // Kept here, not counted from the slots' `asked` at the batch's end: a
    // parked iterator's slots are freed (Trim) while its batch goes on.
    bool folderInfoRead = false;    // ... and that of a folder among them
    std::uint32_t callerAsked = 0;  // entries of the batch whose Finder information it asked for
    bool forkPaths = true;          // the volume may show forks as "name/rsrc"
    bool forkSizesRead = false;     // the current batch asked kFSCatInfoRsrcSizes
    SInt32 dirID = 0;
    SInt32 parentID = 0;  // the folder's parent (kRootParentDirID for a volume root)
    // The folder's descriptor; -1 for a mount point (nothing is listed), and
    // while it is parked: closed to stay within the descriptor budget, to be
    // reopened when next needed (see DirFd).
    int fd = -1;
    // While parked: a descriptor of a folder `climb` levels below, handed up
    // by a closing child, from which ".." leads back here in `climb` steps.
    int climbFd = -1;
    unsigned climb = 0;
    // The folder's identity when it was parked, to know it again.
    std::uint64_t parkedDev = 0;
    std::uint64_t parkedIno = 0;
    std::size_t liveIndex = 0;                  // position among the live iterators
    OpaqueFSIterator* olderOfFolder = nullptr;  // the next older live iterator of the same folder
    std::size_t next = 0;                       // the next entry to hand out
    FSCatalogInfoLazy* lazy = nullptr;
    std::string names;
    std::vector<sw::posix::catalog::RawEntry> entries;
    // Per entry, whether a "._" entry is an AppleDouble sidecar (checked with
    // the listing); empty when the listing has no "._" entry.
    std::vector<std::uint8_t> sidecar;
    // "x" for each "._x", with what checking "._x" showed; null when none.
    std::unique_ptr<std::unordered_map<std::string_view, sw::posix::KnownSidecar>> dotUnderscore;
    // (inode, index in `entries`) sorted by inode: built on the first lookup
    // of an item by inode (a name too long for its FSRef).
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byInode;
    struct BatchEntry {
        std::uint32_t entry;  // index in `entries`
        bool isDirectory;
        bool lazyFinderInfo;  // handed out unread (symbolic links have theirs)
        SInt32 dirID;         // a folder's, when refs or specs were asked for; else 0
    };
    std::vector<BatchEntry> batch;
    // Finder information of the current batch, read by whichever of the
    // caller and the prefetch thread claims an entry first (see Prefetcher);
    // made when the first is read.
    // An entry's Finder information as one attribute list gives it (see
    // ReadEntryInfo).
    struct Info {
        bool present = false;
        std::uint8_t stores = 0;             // StoresShown, from the same attribute list
        std::array<std::uint8_t, 32> bytes;  // when present
    };
    struct Loaded {
        std::atomic<std::uint8_t> state{0};  // kUnclaimed, kClaimed, kLoaded
        bool asked = false;                  // by the caller (only the caller touches it)
        Info info;                           // written before `state` says kLoaded
    };
    std::unique_ptr<Loaded[]> loaded;
    // The stats a bulk read asking for sizes or dates needs, made by the
    // caller from the first and the read-ahead thread from the last (see
    // StatBatch); `entry` indexes `entries`.
    struct Stated {
        std::atomic<std::uint8_t> state{0};  // kUnclaimed, kClaimed, kLoaded
        int error = 0;
        std::uint32_t entry = 0;
        sw::posix::catalog::StatFields st;  // written before `state` says kLoaded
        // A file's stores and Finder information read with its stat (see
        // storesWanted), for the Finder information slot it will have.
        bool infoRead = false;
        Info info;
    };
    std::unique_ptr<Stated[]> stated;
    std::size_t statedCapacity = 0;
    std::size_t statedCount = 0;
    bool statedBirth = false;
    // FSIteratorWillAskStores: the files of at most this data size will have
    // their stores asked, so a stat slot reads them with the size.
    bool storesWanted = false;
    std::uint64_t storesWantedAtMost = 0;
    std::size_t loadedCapacity = 0;
    // The subfolders of the current batch, in order, which the read-ahead
    // thread may list before the caller opens them (see Prefetcher).
    struct Ahead {
        SInt32 dirID = 0;
        std::string nameZ;  // the folder's name, NUL-terminated for openat
        std::uint64_t ino = 0;
        std::atomic<std::uint8_t> state{0};  // kAheadPending ... kAheadTaken
        int fd = -1;
        bool foreign = false;
        std::string names;
        std::vector<sw::posix::catalog::RawEntry> entries;
        std::vector<std::uint8_t> sidecar;  // per entry: kSidecarUnknown, kSidecarYes, kSidecarNo
        std::vector<std::pair<std::uint32_t, sw::posix::KnownSidecar>> known;  // per "._" entry
    };
    std::vector<std::unique_ptr<Ahead>> ahead;
    std::atomic<std::size_t> aheadReached{0};  // slots the caller has come to
};

namespace sw::posix::catalog {

// --- Live iterators -------------------------------------------------------------------
// The open iterators, oldest first. A walk opens and closes them as a stack
// (one per level of depth, possibly 100,000 deep), so every lookup tries the
// newest first and the folder map answers in constant time.
struct LiveIterators {
    std::vector<OpaqueFSIterator*> order;
    // (volume, directory ID) -> the newest live iterator of that folder.
    std::unordered_map<std::uint64_t, OpaqueFSIterator*> byFolder;
    // No iterator before this index holds a descriptor (own or climb).
    std::size_t parkFrom = 0;
    // Descriptors the iterators hold, own and climb.
    int held = 0;
};

extern LiveIterators gLive;

inline LiveIterators& Live() {
    return gLive;
}

// Whether `it` is open, and its index in Live().order when it is.
bool FindLive(const OpaqueFSIterator* it, std::size_t& index);

// The newest live iterator of folder (vRefNum, dirID), or null.
OpaqueFSIterator* LiveFolder(FSVolumeRefNum vRefNum, SInt32 dirID);

// An iterator opens (it is the newest) and closes.
void AddLive(OpaqueFSIterator* it);
void RemoveLive(std::size_t index);

// Where one entry of `it`'s listing lives, for the metadata readers.
inline EntryLocation LocationOf(const OpaqueFSIterator& it, const RawEntry& e, bool isDirectory) {
    EntryLocation at{};
    at.dirfd = it.fd;
    at.name = std::string_view(it.names).substr(e.nameOffset, e.nameLength);
    at.isDirectory = isDirectory;
    if (it.dotUnderscore) {
        if (auto found = it.dotUnderscore->find(at.name); found != it.dotUnderscore->end()) {
            at.mayHaveDotUnderscore = true;
            at.dotUnderscore = &found->second;
        }
    }
    at.mayHaveAppleDoubleDir = it.hasAppleDoubleDir;
    at.mayHaveForkPath = it.forkPaths;
    return at;
}

// The Finder information of the entry at `at` and the stores its attribute
// list shows, in one system call.
inline OpaqueFSIterator::Info ReadEntryInfo(const EntryLocation& at) {
    OpaqueFSIterator::Info info;
    const auto fi = ReadFinderInfo(at, &info.stores);
    info.present = fi.has_value();
    if (fi) info.bytes = *fi;
    return info;
}

// The per-entry Finder information slots of the current batch, made when
// the first is read; a parked iterator gave them up, and gets them back
// empty (what was read is read again).
void MakeLoadedSlots(OpaqueFSIterator& it);
inline void EnsureLoadedSlots(OpaqueFSIterator& it) {
    if (it.loadedCapacity < it.batch.size()) MakeLoadedSlots(it);
}

// The name of the entry with inode `ino` (and, if given, FSSpec name
// `specName`) in the listing of a live iterator of folder (vRefNum, dirID),
// through an inode index built once per listing; nullopt when no iterator
// has the folder or its listing lacks the inode.
std::optional<std::string> NameInLiveListing(FSVolumeRefNum vRefNum, SInt32 dirID,
                                             std::uint64_t ino, std::string_view specName);

}  // namespace sw::posix::catalog
