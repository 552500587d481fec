// The descriptor budget: parking the oldest iterators and reopening a parked
// folder when it is needed again.
#include "platform/posix/CatalogDescriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/CatalogInternal.h"
#include "platform/posix/CatalogListing.h"
#include "platform/posix/CatalogReadAhead.h"
#include "platform/posix/CatalogRefs.h"

namespace sw::posix::catalog {
namespace {

constexpr int kMinIteratorDescriptors = 4;

// More buys nothing: a walk reopens a parked folder once, on its way back.
constexpr long kMaxDescriptors = 8192;

int gIteratorBudget = 1024;

// Sets the budget from the limit on open files, leaving a reserve for what
// opens files for a moment (metadata and sidecar reads, reopening a parked
// folder) and for the caller's own files.
void DeriveBudget(rlim_t softLimit) {
    const long limit = softLimit == RLIM_INFINITY || softLimit > (rlim_t{1} << 20)
                           ? long{1} << 20
                           : static_cast<long>(softLimit);
    const long reserve = std::clamp(limit / 8, 32L, 1024L);
    const long total =
        std::clamp(limit - reserve, static_cast<long>(kMinIteratorDescriptors), kMaxDescriptors);
    const long ahead = std::min(32L, total / 8);
    SetReadAheadShare(static_cast<int>(ahead));
    gIteratorBudget = static_cast<int>(total - ahead);
}

bool HoldsDescriptor(const OpaqueFSIterator& it) {
    return it.fd >= 0 || it.climbFd >= 0;
}

// What a parked iterator need not keep until the walk comes back to it: the
// read-ahead's listings of its subfolders (and their descriptors), the
// per-batch Finder information slots, and spare capacity of its buffers.
void Trim(OpaqueFSIterator& it) {
    DropAhead(it);
    it.ahead.shrink_to_fit();
    it.loaded.reset();
    it.loadedCapacity = 0;
    auto shrink = [](auto& v) {
        if (v.capacity() > 2 * v.size() + 64) v.shrink_to_fit();
    };
    shrink(it.names);
    shrink(it.entries);
    shrink(it.batch);
    shrink(it.sidecar);
    it.byInode.clear();
    it.byInode.shrink_to_fit();
}

void Park(OpaqueFSIterator& it) {
    StopPrefetchOf(&it);
    Trim(it);
    LiveIterators& live = Live();
    if (it.fd >= 0) {
        struct stat st {};
        const bool known = ::fstat(it.fd, &st) == 0;
        it.parkedDev = known ? st.st_dev : 0;
        it.parkedIno = known ? st.st_ino : 0;
        ::close(it.fd);
        it.fd = -1;
        it.parked = true;
        --live.held;
    }
    if (it.climbFd >= 0) {
        ::close(it.climbFd);
        it.climbFd = -1;
        --live.held;
    }
}

// Parks the oldest iterator holding a descriptor, but never `keep`. false
// when there is none.
bool ParkOldest(const OpaqueFSIterator* keep) {
    LiveIterators& live = Live();
    bool noneBefore = true;
    for (std::size_t i = live.parkFrom; i < live.order.size(); ++i) {
        OpaqueFSIterator* it = live.order[i];
        if (HoldsDescriptor(*it) && it != keep) {
            Park(*it);
            if (noneBefore) live.parkFrom = i + 1;
            return true;
        }
        if (HoldsDescriptor(*it)) {
            noneBefore = false;
        } else if (noneBefore) {
            live.parkFrom = i + 1;
        }
    }
    return false;
}

bool IsFolder(int fd, std::uint64_t dev, std::uint64_t ino) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Climbs from the descriptor a closing child handed up, with "..": how a
// walk comes back up a chain deeper than the budget, one step a level.
int ClimbBack(OpaqueFSIterator& it) {
    int current = std::exchange(it.climbFd, -1);  // still counted in `held`
    for (unsigned step = 0; step < it.climb && current >= 0; ++step) {
        const int up = ::openat(current, "..", kFolderFlags);
        ::close(current);
        current = up;
    }
    if (current >= 0 && IsFolder(current, it.parkedDev, it.parkedIno)) return current;
    if (current >= 0) ::close(current);
    --Live().held;
    return -1;
}

}  // namespace

void StartFileLayer() {
    static const bool started = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
        const rlim_t want = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_max;
        if (want > limit.rlim_cur) {
            rlimit raised = limit;
            raised.rlim_cur = want;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
        }
        DeriveBudget(limit.rlim_cur);
        return true;
    }();
    (void)started;
}

void NoteHolds(const OpaqueFSIterator& it) {
    LiveIterators& live = Live();
    if (it.liveIndex < live.parkFrom) live.parkFrom = it.liveIndex;
}

void MakeRoom(const OpaqueFSIterator* keep, int more) {
    while (Live().held + more > gIteratorBudget && ParkOldest(keep)) {
    }
}

bool ShrinkBudgetAfterEmfile(const OpaqueFSIterator* keep) {
    constexpr int kReserve = 8;
    gIteratorBudget = std::max(kMinIteratorDescriptors, Live().held - kReserve);
    SetReadAheadShare(std::min(ReadAheadShare(), gIteratorBudget / 8));
    const bool parked = ParkOldest(keep);
    MakeRoom(keep, 1);
    return parked;
}

void CloseHeld(int& fd) {
    if (fd < 0) return;
    ::close(fd);
    fd = -1;
    --Live().held;
}

int OpenFromAncestor(FSVolumeRefNum vRefNum, SInt32 dirID, const OpaqueFSIterator* self) {
    std::vector<const std::string*> names;
    int base = -1;
    int root = -1;  // owned: the volume's root, when no ancestor is open
    for (SInt32 id = dirID;;) {
        if (id == kRootDirID) {
            std::optional<Volume> v = FindVolume(vRefNum);
            if (!v) {
                errno = ENODEV;
                return -1;
            }
            root = ::open(v->mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (root < 0) return -1;
            base = root;
            break;
        }
        const DirNode* n = Dirs().Find(vRefNum, id);
        if (n == nullptr) {
            errno = ENOENT;
            return -1;
        }
        names.push_back(&n->name);
        id = n->parent;
        if (const OpaqueFSIterator* a = LiveFolder(vRefNum, id); a && a != self && a->fd >= 0) {
            base = a->fd;
            break;
        }
    }
    // Each step closes the folder it came from, the volume's root included.
    int current = root;
    for (auto i = names.rbegin(); i != names.rend(); ++i) {
        const int next = ::openat(current >= 0 ? current : base, (*i)->c_str(), kFolderFlags);
        const int err = errno;
        if (current >= 0) ::close(current);
        if (next < 0) {
            errno = err;
            return -1;
        }
        current = next;
    }
    return current;
}

int ReopenParked(OpaqueFSIterator& it) {
    int fd = it.climbFd >= 0 ? ClimbBack(it) : -1;
    if (fd < 0) {
        fd = OpenHeld(&it, [&] {
            const int opened = OpenFromAncestor(it.vRefNum, it.dirID, &it);
            if (opened >= 0 && !IsFolder(opened, it.parkedDev, it.parkedIno)) {
                ::close(opened);
                errno = ENOENT;
                return -1;
            }
            return opened;
        });
    }
    if (fd < 0) {
        it.gone = true;
        return -1;
    }
    it.fd = fd;
    NoteHolds(it);
    return fd;
}

bool BorrowLiveFolderFd(FSVolumeRefNum vRefNum, SInt32 dirID, FolderFd& out) {
    OpaqueFSIterator* it = LiveFolder(vRefNum, dirID);
    if (it == nullptr) return false;
    const int fd = DirFd(*it);
    if (fd < 0) return false;
    out.fd = fd;
    out.owned = false;
    return true;
}

OSErr OpenFolderById(FSVolumeRefNum vRefNum, SInt32 dirID, FolderFd& out) {
    if (BorrowLiveFolderFd(vRefNum, dirID, out)) return noErr;
    std::string path;
    if (OSErr err = DirectoryPath(vRefNum, dirID, path); err != noErr) return err;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENAMETOOLONG) fd = OpenFromAncestor(vRefNum, dirID, nullptr);
    if (fd < 0) return OSErrFromErrno(errno);
    out.fd = fd;
    out.owned = true;
    return noErr;
}

}  // namespace sw::posix::catalog
