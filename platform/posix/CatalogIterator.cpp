// Iterators and bulk reads: FSOpenIterator lists a folder whole,
// FSGetCatalogInfoBulk hands its entries out with the fields asked for (and
// Finder information read on first use), FSCloseIterator frees it. See
// docs/file-system.md, Bulk reads.
#include "platform/posix/CatalogIterator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/CatalogDescriptors.h"
#include "platform/posix/CatalogFields.h"
#include "platform/posix/CatalogInternal.h"
#include "platform/posix/CatalogLookup.h"
#include "platform/posix/CatalogNames.h"
#include "platform/posix/CatalogReadAhead.h"
#include "platform/posix/CatalogRefs.h"
#include "platform/posix/Images.h"

namespace sw::posix::catalog {

// At namespace scope: asked several times a folder, it needs no guard.
LiveIterators gLive;

namespace {

std::uint64_t FolderKey(FSVolumeRefNum vRefNum, SInt32 dirID) {
    return (std::uint64_t{static_cast<std::uint16_t>(vRefNum)} << 32) |
           static_cast<std::uint32_t>(dirID);
}

}  // namespace

bool FindLive(const OpaqueFSIterator* it, std::size_t& index) {
    const auto& order = Live().order;
    if (it == nullptr || order.empty()) return false;
    if (order.back() == it) {
        index = order.size() - 1;
        return true;
    }
    for (std::size_t i = order.size() - 1; i-- > 0;) {
        if (order[i] == it) {
            index = i;
            return true;
        }
    }
    return false;
}

OpaqueFSIterator* LiveFolder(FSVolumeRefNum vRefNum, SInt32 dirID) {
    const LiveIterators& live = Live();
    // A walk asks for the folder it is in, or for the parent it returns to.
    if (!live.order.empty() && live.order.back()->dirID == dirID &&
        live.order.back()->vRefNum == vRefNum)
        return live.order.back();
    auto& byFolder = live.byFolder;
    const auto found = byFolder.find(FolderKey(vRefNum, dirID));
    return found == byFolder.end() ? nullptr : found->second;
}

void AddLive(OpaqueFSIterator* it) {
    LiveIterators& live = Live();
    it->liveIndex = live.order.size();
    live.order.push_back(it);
    OpaqueFSIterator*& newest = live.byFolder[FolderKey(it->vRefNum, it->dirID)];
    it->olderOfFolder = newest;
    newest = it;
}

void RemoveLive(std::size_t index) {
    LiveIterators& live = Live();
    OpaqueFSIterator* it = live.order[index];
    live.order.erase(live.order.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t i = index; i < live.order.size(); ++i) live.order[i]->liveIndex = i;
    if (live.parkFrom > index) --live.parkFrom;
    const auto found = live.byFolder.find(FolderKey(it->vRefNum, it->dirID));
    if (found == live.byFolder.end()) return;
    if (found->second == it) {
        if (it->olderOfFolder != nullptr) {
            found->second = it->olderOfFolder;
        } else {
            live.byFolder.erase(found);
        }
        return;
    }
    for (OpaqueFSIterator* newer = found->second; newer != nullptr; newer = newer->olderOfFolder) {
        if (newer->olderOfFolder == it) {
            newer->olderOfFolder = it->olderOfFolder;
            break;
        }
    }
}

void MakeLoadedSlots(OpaqueFSIterator& it) {
    it.loaded = std::make_unique_for_overwrite<OpaqueFSIterator::Loaded[]>(it.batch.size());
    it.loadedCapacity = it.batch.size();
}

std::optional<std::string> NameInLiveListing(FSVolumeRefNum vRefNum, SInt32 dirID,
                                             std::uint64_t ino, std::string_view specName) {
    OpaqueFSIterator* it = LiveFolder(vRefNum, dirID);
    if (it == nullptr || it->entries.empty()) return std::nullopt;
    // Sorted once per listing: a walk that makes a spec or an alias of every
    // long-named item asks once per item.
    auto& index = it->byInode;
    if (index.empty()) {
        index.reserve(it->entries.size());
        for (std::size_t i = 0; i < it->entries.size(); ++i)
            index.emplace_back(it->entries[i].ino, static_cast<std::uint32_t>(i));
        std::sort(index.begin(), index.end());
    }
    const std::string_view all(it->names);
    for (auto i =
             std::lower_bound(index.begin(), index.end(), std::make_pair(ino, std::uint32_t{0}));
         i != index.end() && i->first == ino; ++i) {
        const RawEntry& e = it->entries[i->second];
        std::string name(all.substr(e.nameOffset, e.nameLength));
        if (specName.empty() || SpecNameFor(name, ino) == specName) return name;
    }
    return std::nullopt;
}

namespace {

struct LazyPool {
    std::vector<std::unique_ptr<FSCatalogInfoLazy>> all;
    std::vector<FSCatalogInfoLazy*> free;
};

LazyPool& Pool() {
    static LazyPool pool;
    return pool;
}

FSCatalogInfoLazy* AcquireLazy(OpaqueFSIterator* owner) {
    LazyPool& p = Pool();
    if (p.free.empty()) {
        p.all.push_back(std::make_unique<FSCatalogInfoLazy>());
        p.free.push_back(p.all.back().get());
    }
    FSCatalogInfoLazy* l = p.free.back();
    p.free.pop_back();
    l->owner = owner;
    ++l->generation;
    return l;
}

void ReleaseLazy(FSCatalogInfoLazy* l) {
    l->owner = nullptr;
    ++l->generation;
    Pool().free.push_back(l);
}

// A folder ref whose parent has an iterator open: the parent and the
// folder's table entry, with no path built (how a walk descends).
struct FolderInOpenParent {
    OpaqueFSIterator* parent = nullptr;
    FSVolumeRefNum vRefNum = 0;
    SInt32 dirID = 0;
    const DirNode* node = nullptr;
};

bool FindFolderInOpenParent(const FSRef* ref, FolderInOpenParent& out) {
    RefFields f;
    if (!UnpackRef(ref, f) || !(f.flags & kRefDirectory) || f.id == kRootDirID) return false;
    const DirNode* n = Dirs().Find(f.vRefNum, f.id);
    if (n == nullptr) return false;
    OpaqueFSIterator* parent = LiveFolder(f.vRefNum, n->parent);
    if (parent == nullptr) return false;
    out = {parent, f.vRefNum, f.id, n};
    return true;
}

// Buffers of closed iterators, kept for the next folder: a walk opens one
// iterator per folder, and the listing buffers then grow only once.
struct SpareBuffers {
    std::string names;
    std::vector<RawEntry> entries;
    std::vector<OpaqueFSIterator::BatchEntry> batch;
};

std::vector<SpareBuffers>& Spares() {
    static std::vector<SpareBuffers> spares;
    return spares;
}

// Opens folder `r` when no live iterator has its parent: by its path, or
// component by component where the path is longer than PATH_MAX. -1 with
// errno set.
int OpenFolder(const Resolved& r) {
    if (r.isVolumeRoot) {
        std::optional<Volume> v = FindVolume(r.vRefNum);
        if (!v) {
            errno = ENODEV;
            return -1;
        }
        return ::open(v->mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    FolderFd parent;
    if (!BorrowLiveFolderFd(r.vRefNum, r.parentID, parent)) {
        std::string path;
        if (PathOfResolved(r, path) != noErr) {
            errno = ENOENT;
            return -1;
        }
        const int fd = ::open(path.c_str(), kFolderFlags);
        if (fd >= 0 || errno != ENAMETOOLONG) return fd;
        parent.fd = OpenFromAncestor(r.vRefNum, r.parentID, nullptr);
        parent.owned = true;
        if (parent.fd < 0) return -1;
    }
    return ::openat(parent.fd, r.name.c_str(), kFolderFlags);
}

OSErr OpenIterator(const FSRef* container, bool volumesReread, FSIterator* iterator) {
    Resolved r;
    int fd = -1;  // counted in the budget once open
    // Set when the mount check is already done: by the kernel refusing to
    // cross a mount point, and by the folder's inode from its parent's listing.
    std::optional<bool> knownForeign;
    OpaqueFSIterator::Ahead* ahead = nullptr;
    bool onSameMount = false;  // opened by the kernel only on its parent's mount
    FolderInOpenParent inParent;
    // Descending in a walk: the parent's iterator is live (its descriptor
    // perhaps parked). A parent that is a mount point holds none.
    const bool inWalk = FindFolderInOpenParent(container, inParent) &&
                        (inParent.parent->fd >= 0 || inParent.parent->parked);
    if (inWalk) {
        // What Resolve would give, but the folder's path, which is not needed.
        r.vRefNum = inParent.vRefNum;
        r.isDirectory = true;
        r.dirID = inParent.dirID;
        r.parentID = inParent.node->parent;
        r.ino = inParent.node->ino;
        ahead = TakeAhead(*inParent.parent, inParent.dirID);
        if (ahead) {
            // Opened, checked and listed by the read-ahead.
            fd = std::exchange(ahead->fd, -1);
            knownForeign = ahead->foreign;
            if (fd >= 0) {
                ++Live().held;
                MakeRoom(inParent.parent, 0);
            }
        } else {
            const int parentFd = DirFd(*inParent.parent);
            if (parentFd < 0) return fnfErr;  // the parent went away since it was listed
            fd = OpenHeld(inParent.parent, [&] {
                return OpenSubfolderOnSameMount(parentFd, inParent.node->name.c_str(), onSameMount);
            });
            if (fd < 0 && errno == EXDEV) knownForeign = true;
            onSameMount = onSameMount && fd >= 0;
        }
    } else {
        if (OSErr err = Resolve(container, r); err != noErr) return err;
        fd = OpenHeld(nullptr, [&] { return OpenFolder(r); });
    }
    if (fd < 0 && !knownForeign) {
        const int failure = errno;
        // A root that is a disk image the reader cannot read (a colon path
        // names the image file): the reader's reason, not "not a folder".
        if (failure == ENOTDIR && !inWalk) {
            std::string path;
            FSRef imageRef;
            bool imageFolder = false;
            if (FSRefToPosixPath(*container, path) == noErr) {
                const std::optional<OSErr> imageErr =
                    images::ImagePathToRef(path, true, imageRef, &imageFolder);
                if (imageErr && *imageErr != noErr) return *imageErr;
            }
        }
        // O_NOFOLLOW on a symbolic link: a link is a file, never a folder.
        if (failure == ELOOP || failure == ENOTDIR) return errFSNotAFolder;
        return OSErrFromErrno(failure);
    }
    auto it = std::make_unique<OpaqueFSIterator>();
    if (!Spares().empty()) {
        it->names.swap(Spares().back().names);
        it->entries.swap(Spares().back().entries);
        it->batch.swap(Spares().back().batch);
        Spares().pop_back();
    }
    it->fd = fd;
    it->vRefNum = r.vRefNum;
    it->parentID = r.parentID;
    it->dirID = r.isDirectory ? r.dirID : 0;
    if (!r.isDirectory) {
        // A file ref that now names a folder: give it an ID so its entries have a parent.
        it->dirID = Dirs().Intern(r.vRefNum, r.parentID, r.name, r.ino);
    }
    // Another volume mounted here: listed by its parent, but never descended.
    std::optional<Volume> v = FindVolume(r.vRefNum);
    if (!v) {
        CloseHeld(it->fd);
        return nsvErr;
    }
    it->forkPaths = v->forkPaths;
    if (onSameMount) {
        // On its parent's mount, so no mount point: only a stand-in volume
        // root (a folder given as a volume) is left to rule out.
        knownForeign = IsStandInRootOtherThan(v->dev, r.ino, r.vRefNum);
    }
    bool foreign = knownForeign.value_or(false);
    if (!r.isVolumeRoot && !knownForeign) {
        FolderIdentity id;
        if (IdentifyFolder(it->fd, v->mountId != 0, id)) {
            // The mount id tells mounts apart even on one device; st_dev is the
            // fallback on kernels without it.
            const bool otherMount = id.mountId != 0 ? id.mountId != v->mountId : id.dev != v->dev;
            foreign = otherMount || IsStandInRootOtherThan(id.dev, id.ino, r.vRefNum);
            if (otherMount && !inWalk && !IsMountOfAVolume(id.mountId, id.dev)) {
                // A search root on a file system that is no volume (/proc,
                // /sys, /dev/shm): an error, not an empty folder. A mount made
                // since the volumes were read is looked for once more.
                CloseHeld(it->fd);
                if (!volumesReread) {
                    ReloadVolumes();
                    std::string path;
                    FSRef fresh;
                    if (IsMountOfAVolume(id.mountId, id.dev) && PathOfResolved(r, path) == noErr &&
                        PathToRef(path, /*followLastLink=*/false, fresh, nullptr) == noErr) {
                        return OpenIterator(&fresh, /*volumesReread=*/true, iterator);
                    }
                }
                return nsvErr;
            }
        }
    }
    if (ahead) {
        it->names.swap(ahead->names);
        it->entries.swap(ahead->entries);
        it->sidecar.swap(ahead->sidecar);
    } else if (!foreign) {
        if (int err = ReadWholeDirectory(it->fd, it->names, it->entries, v->shortReadIsEnd);
            err != 0) {
            CloseHeld(it->fd);
            return OSErrFromErrno(err);
        }
    }
    // Sidecars are checked once, with the listing (the read-ahead did it for
    // a listing it read): which "._" entries to hide, and what they hold.
    std::vector<std::pair<std::uint32_t, KnownSidecar>> known;
    if (ahead) {
        known.swap(ahead->known);
    } else if (!foreign) {
        CheckSidecars(it->fd, it->names, it->entries, it->sidecar, known);
    }
    // A mount point lists nothing and needs no descriptor.
    if (foreign) CloseHeld(it->fd);
    std::string_view all(it->names);
    for (const auto& [index, k] : known) {
        const RawEntry& e = it->entries[index];
        if (!it->dotUnderscore)
            it->dotUnderscore = std::make_unique<decltype(it->dotUnderscore)::element_type>();
        it->dotUnderscore->emplace(all.substr(e.nameOffset + 2, e.nameLength - 2u), k);
    }
    for (const RawEntry& e : it->entries) {
        if (all.substr(e.nameOffset, e.nameLength) == ".AppleDouble") it->hasAppleDoubleDir = true;
    }
    it->lazy = AcquireLazy(it.get());
    AddLive(it.get());
    *iterator = it.release();
    return noErr;
}

}  // namespace
}  // namespace sw::posix::catalog

using namespace sw::posix;
using namespace sw::posix::catalog;

const UInt8* FSCatalogInfoFinderInfo(FSCatalogInfo* info) {
    if (FSCatalogInfoLazy* l = info->lazy) {
        info->lazy = nullptr;
        std::memset(info->finderInfo, 0, sizeof info->finderInfo);
        std::memset(info->extFinderInfo, 0, sizeof info->extFinderInfo);
        const UInt16 generation = static_cast<UInt16>(info->lazyIndex >> 16);
        const UInt32 index = info->lazyIndex & 0xFFFF;
        OpaqueFSIterator* it = l->owner;
        if (it && l->generation == generation && index < it->batch.size() &&
            it->batch[index].lazyFinderInfo) {
            (void)LoadForCaller(*it, index);
            OpaqueFSIterator::Loaded& slot = it->loaded[index];
            if (slot.state.load(std::memory_order_acquire) != kLoaded) {
                // The thread is reading this entry now (or, in a forked child,
                // was when the process forked): read it here rather than wait.
                const auto& b = it->batch[index];
                CopyFinderInfo(ReadFinderInfo(LocationOf(*it, it->entries[b.entry], b.isDirectory)),
                               *info);
                return info->finderInfo;
            }
            if (slot.info.present) {
                std::memcpy(info->finderInfo, slot.info.bytes.data(), 16);
                std::memcpy(info->extFinderInfo, slot.info.bytes.data() + 16, 16);
            }
        }
    }
    return info->finderInfo;
}

OSType FSCatalogInfoFileType(FSCatalogInfo* info) {
    const UInt8* f = FSCatalogInfoFinderInfo(info);
    return (OSType{f[0]} << 24) | (OSType{f[1]} << 16) | (OSType{f[2]} << 8) | f[3];
}

OSType FSCatalogInfoCreator(FSCatalogInfo* info) {
    const UInt8* f = FSCatalogInfoFinderInfo(info);
    return (OSType{f[4]} << 24) | (OSType{f[5]} << 16) | (OSType{f[6]} << 8) | f[7];
}

UInt16 FSCatalogInfoFinderFlags(FSCatalogInfo* info) {
    const UInt8* f = FSCatalogInfoFinderInfo(info);
    return static_cast<UInt16>((f[8] << 8) | f[9]);
}

OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags flags, FSIterator* iterator) {
    if (!iterator) return paramErr;
    *iterator = nullptr;
    if (flags != kFSIterateFlat) return errFSBadIteratorFlags;
    if (images::IsImageRef(container)) return images::ImageOpenIterator(container, iterator);
    StartFileLayer();
    return OpenIterator(container, /*volumesReread=*/false, iterator);
}

void FSIteratorWillAskStores(FSIterator iterator, UInt64 dataSizeAtMost) {
    std::size_t liveIndex = 0;
    if (images::IsImageIterator(iterator) || !FindLive(iterator, liveIndex)) return;
    iterator->storesWanted = true;
    iterator->storesWantedAtMost = dataSizeAtMost;
}

OSErr FSCloseIterator(FSIterator iterator) {
    if (images::IsImageIterator(iterator)) return images::ImageCloseIterator(iterator);
    std::size_t index = 0;
    if (!FindLive(iterator, index)) return errFSIteratorNotFound;
    StopPrefetchOf(iterator);
    DropAhead(*iterator);
    NoteFinderInfoUse(*iterator);
    RemoveLive(index);
    // A parked parent takes this folder's descriptor, from which ".." leads
    // back to it, rather than look for its own path when next needed.
    OpaqueFSIterator* parent = LiveFolder(iterator->vRefNum, iterator->parentID);
    if (parent != nullptr && parent->parked && !parent->gone && parent->climbFd < 0) {
        if (iterator->fd >= 0) {
            parent->climbFd = std::exchange(iterator->fd, -1);
            parent->climb = 1;
            NoteHolds(*parent);
        } else if (iterator->climbFd >= 0) {
            parent->climbFd = std::exchange(iterator->climbFd, -1);
            parent->climb = iterator->climb + 1;
            NoteHolds(*parent);
        }
    }
    // Back in the parent's batch: its read-ahead, stopped when this folder's
    // began, goes on.
    const auto& live = Live().order;
    if (ReadAheadAvailable() && !live.empty() && !ReadAheadRunningFor(*live.back())) {
        OpaqueFSIterator* back = live.back();
        if (back->prefetchWanted && WalkReadsMostFinderInfo()) {
            // It reads its Finder information: its descriptor is needed anyway.
            if (DirFd(*back) >= 0) {
                EnsureLoadedSlots(*back);
                PostReadAhead(*back, ReadAheadJob::kFinderInfo);
            }
        } else if (back->fd >= 0 && ListingsAheadAvailable() &&
                   back->aheadReached.load(std::memory_order_relaxed) < back->ahead.size()) {
            PostReadAhead(*back, ReadAheadJob::kListings);
        }
    }
    ReleaseLazy(iterator->lazy);
    CloseHeld(iterator->fd);
    CloseHeld(iterator->climbFd);
    // Huge listings give their memory back; ordinary ones keep it for reuse.
    constexpr std::size_t kKeepBytes = 1 << 20;
    if (Spares().size() < 8 && iterator->names.capacity() <= kKeepBytes &&
        iterator->entries.capacity() * sizeof(RawEntry) <= kKeepBytes) {
        iterator->names.clear();
        iterator->entries.clear();
        iterator->batch.clear();
        Spares().push_back(
            {std::move(iterator->names), std::move(iterator->entries), std::move(iterator->batch)});
    }
    delete iterator;
    return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, UInt32 maximumObjects, UInt32* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpec* specs,
                           HFSUniStr255* names) {
    if (actualObjects) *actualObjects = 0;
    if (containerChanged) *containerChanged = false;
    if (images::IsImageIterator(iterator))
        return images::ImageBulk(iterator, maximumObjects, actualObjects, whichInfo, catalogInfos,
                                 refs, specs, names);
    std::size_t liveIndex = 0;
    if (!FindLive(iterator, liveIndex)) return errFSIteratorNotFound;
    if (maximumObjects == 0) return errFSBadItemCount;
    OpaqueFSIterator& it = *iterator;
    StopPrefetchOf(iterator);
    DropAhead(it);
    // A batch whose Finder information went unread: the walk reads none.
    const bool hadLazy = std::any_of(it.batch.begin(), it.batch.end(),
                                     [](const auto& b) { return b.lazyFinderInfo; });
    if (hadLazy && !it.prefetchWanted) WalkReadsFinderInfo() = false;
    NoteFinderInfoUse(it);
    it.prefetchWanted = false;
    it.folderInfoRead = false;
    it.callerAsked = 0;
    it.forkSizesRead = (whichInfo & kFSCatInfoRsrcSizes) != 0;
    // Finder information of the previous batch is no longer loadable.
    FSCatalogInfoLazy* lazy = it.lazy;
    ++lazy->generation;
    it.batch.clear();
    // lazyIndex keeps 16 bits for the index: larger requests get fewer entries.
    const UInt32 limit = std::min<UInt32>(maximumObjects, 0xFFFF);
    it.batch.reserve(std::min<std::size_t>(limit, it.entries.size() - it.next));
    const bool wantType = (whichInfo & (kFSCatInfoNodeFlags | kFSCatInfoFinderInfo |
                                        kFSCatInfoRsrcSizes | kFSCatInfoDataSizes)) ||
                          refs || specs;
    const bool wantStat = whichInfo & kStatFields;
    // Folders have zero sizes: asked for sizes alone, a folder the listing
    // names as one needs no stat.
    const bool foldersNeedStat = (whichInfo & kStatFields) != kFSCatInfoDataSizes;
    const std::string_view all(it.names);
    // The folder's descriptor, reopened if parked, only when an entry needs it.
    bool haveFd = false;
    int dirfd = -1;
    auto folderFd = [&] {
        if (!haveFd) dirfd = DirFd(it), haveFd = true;
        return dirfd;
    };
    const bool birth = whichInfo & kFSCatInfoCreateDate;
    const std::size_t shared = wantStat ? StatBatch(it, limit, foldersNeedStat, birth) : 0;
    std::size_t sharedNext = 0;
    UInt32 count = 0;
    UInt32 folders = 0;  // with a directory ID
    while (count < limit && it.next < it.entries.size()) {
        const std::uint32_t index = static_cast<std::uint32_t>(it.next++);
        const RawEntry& e = it.entries[index];
        const std::string_view name = all.substr(e.nameOffset, e.nameLength);

        // AppleDouble sidecars that validate are metadata, not items.
        // (Checked with the listing, by CheckSidecars.)
        if (index < it.sidecar.size() && it.sidecar[index] == kSidecarYes) continue;
        bool isDirectory = e.type == DT_DIR;
        bool isSymlink = e.type == DT_LNK;
        StatFields st;
        const bool statThis = wantStat && (foldersNeedStat || e.type != DT_DIR);
        if ((statThis || (e.type == DT_UNKNOWN && (wantType || name == ".AppleDouble"))) &&
            folderFd() >= 0) {
            const std::string nameZ(name);  // names are packed without terminators
            if (sharedNext < shared && it.stated[sharedNext].entry == index) {
                st = TakeStat(it, sharedNext++, nameZ.c_str(), birth);
            } else {
                st = StatAt(dirfd, nameZ.c_str(), birth);
            }
            if (!st.ok && errno == ENOENT) continue;  // removed since the listing was read
            if (st.ok && e.type == DT_UNKNOWN) {
                isDirectory = st.isDirectory;
                isSymlink = st.isSymlink;
            }
        }
        if (isDirectory && name == ".AppleDouble") continue;

        // The sidecar hints matter only to the readers FillFields may call.
        const EntryLocation at = whichInfo & (kFSCatInfoCreateDate | kFSCatInfoRsrcSizes)
                                     ? (folderFd(), LocationOf(it, e, isDirectory))
                                     : EntryLocation{it.fd, name, isDirectory, false, false};
        bool lazyFinderInfo = false;
        if (catalogInfos) {
            FSCatalogInfo& info = catalogInfos[count];
            std::memset(&info, 0, sizeof info);
            FillFields(whichInfo, at, isSymlink, st, info);
            if (whichInfo & kFSCatInfoFinderInfo) {
                info.source = lazy;
                info.lazyIndex = (UInt32{lazy->generation} << 16) | count;
                if (isSymlink) {
                    SetSymlinkFinderInfo(info);
                } else {
                    info.lazy = lazy;
                    info.lazyIndex = (UInt32{lazy->generation} << 16) | count;
                    lazyFinderInfo = true;
                }
            }
        }
        SInt32 dirID = 0;
        if (isDirectory && (refs || specs)) {
            dirID = Dirs().Intern(it.vRefNum, it.dirID, name, e.ino);
        }
        if (refs) {
            if (isDirectory && dirID != 0) {
                MakeDirRef(it.vRefNum, dirID, refs[count]);
            } else {
                MakeFileRef(it.vRefNum, it.dirID, name, e.ino, refs[count]);
            }
        }
        if (specs) SetSpec(it.vRefNum, it.dirID, name, e.ino, specs[count]);
        if (names) PosixNameToUnicode(name, names[count]);
        it.batch.push_back({index, isDirectory, lazyFinderInfo, dirID});
        if (dirID != 0) ++folders;
        ++count;
    }
    // The subfolders a walk will open next: listed ahead by the other thread.
    const bool readAhead = ListingsAheadAvailable();
    // A walk that reads Finder information keeps the thread on that: the
    // listings it would start are stopped at the first read anyway.
    if (readAhead && refs && !WalkReadsFinderInfo() && folders > 1 && folderFd() >= 0) {
        for (const auto& b : it.batch) {
            if (!b.isDirectory || b.dirID == 0) continue;
            const RawEntry& e = it.entries[b.entry];
            auto slot = std::make_unique<OpaqueFSIterator::Ahead>();
            slot->dirID = b.dirID;
            slot->nameZ.assign(all.substr(e.nameOffset, e.nameLength));
            slot->ino = e.ino;
            it.ahead.push_back(std::move(slot));
        }
        PostReadAhead(it, ReadAheadJob::kListings);
    }
    // The Finder information slots are made when the first is read (a walk
    // that reads none needs none); slots kept from an earlier batch start over.
    if (it.loadedCapacity >= count) {
        for (UInt32 i = 0; i < count; ++i) {
            it.loaded[i].state.store(kUnclaimed);
            it.loaded[i].asked = false;
        }
    } else {
        it.loaded.reset();
        it.loadedCapacity = 0;
    }
    if (shared != 0 && it.storesWanted) KeepStoresReadWithStats(it, shared);
    if (actualObjects) *actualObjects = count;
    return it.next >= it.entries.size() ? errFSNoMoreItems : noErr;
}
