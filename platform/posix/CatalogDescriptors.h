// The descriptor budget. Every open iterator needs its folder's descriptor
// after the listing (statx, Finder information, opening a subfolder) and a
// walk keeps one iterator open per level of depth, so the iterators together
// hold at most a budget of descriptors, derived from the limit on open files
// (docs/file-system.md, Descriptors). The contract:
//  - Whoever opens a descriptor for an iterator to keep does it through
//    OpenHeld (or counts one it takes over in Live().held), and releases it
//    with CloseHeld.
//  - Past the budget the oldest iterators are parked: their descriptors are
//    closed, with their read-ahead stopped first and what they need not keep
//    freed. Their listings stay, so no entry is lost.
//  - Whoever needs a folder's descriptor asks DirFd, which reopens a parked
//    folder (checked by device and inode) and gives -1 for good when it was
//    removed or replaced.
// Private to the catalog.
#pragma once

#include <unistd.h>

#include <cerrno>

#include "platform/Files.h"
#include "platform/posix/CatalogIterator.h"

namespace sw::posix::catalog {

// A folder's descriptor for a moment: borrowed from a live iterator, or
// opened for the purpose (and then closed with this object).
struct FolderFd {
    FolderFd() = default;
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    ~FolderFd() {
        if (owned && fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool owned = false;
};

// On first use: raises the soft limit on open files to the hard one (as
// other tree walkers do) and derives the budget from it.
void StartFileLayer();

// `it` has just taken a descriptor: it may be parked again.
void NoteHolds(const OpaqueFSIterator& it);

// Parks the oldest iterators until `more` descriptors fit in the budget.
void MakeRoom(const OpaqueFSIterator* keep, int more);

// The open files ran out before the budget did (the caller holds many, or
// the limit was lowered after the budget was set): the budget shrinks to
// what is held, less a reserve, and one iterator is parked. false when none
// could be.
bool ShrinkBudgetAfterEmfile(const OpaqueFSIterator* keep);

// Opens a descriptor for an iterator to hold, within the budget: `open`
// returns the descriptor or -1 with errno set.
template <class Open>
int OpenHeld(const OpaqueFSIterator* keep, Open open) {
    MakeRoom(keep, 1);
    for (;;) {
        const int fd = open();
        if (fd >= 0) {
            ++Live().held;
            return fd;
        }
        const int err = errno;
        if ((err != EMFILE && err != ENFILE) || !ShrinkBudgetAfterEmfile(keep)) {
            errno = err;
            return -1;
        }
    }
}

// Closes a descriptor an iterator held (-1: nothing to close).
void CloseHeld(int& fd);

// Opens folder (vRefNum, dirID) by the names from its nearest ancestor that
// an iterator other than `self` holds open (else from the volume's root),
// one component at a time: the path may be longer than PATH_MAX, and a
// component replaced by a symbolic link is not followed. -1 with errno set.
int OpenFromAncestor(FSVolumeRefNum vRefNum, SInt32 dirID, const OpaqueFSIterator* self);

// The descriptor of `it`'s folder, reopened if it was parked; -1 when the
// folder is a mount point, or was removed or replaced since it was listed
// (then for good: the listing still gives its entries, but nothing more can
// be read about them). Inline: asked for every entry whose Finder
// information is read.
int ReopenParked(OpaqueFSIterator& it);
inline int DirFd(OpaqueFSIterator& it) {
    if (it.fd >= 0 || !it.parked || it.gone) return it.fd;
    return ReopenParked(it);
}

// A live iterator's descriptor of folder (vRefNum, dirID), borrowed for a
// moment (nothing may open an iterator meanwhile).
bool BorrowLiveFolderFd(FSVolumeRefNum vRefNum, SInt32 dirID, FolderFd& out);

// Folder (vRefNum, dirID) for a moment: a live iterator's descriptor
// borrowed, else opened by its path (component by component where the path
// is longer than PATH_MAX).
OSErr OpenFolderById(FSVolumeRefNum vRefNum, SInt32 dirID, FolderFd& out);

}  // namespace sw::posix::catalog
