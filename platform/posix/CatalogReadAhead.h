// The read-ahead thread. Where the process may run on two CPUs or more, one
// thread (started on first use, every signal blocked; none in a forked
// child) works ahead of the caller on the current batch of one iterator at a
// time: it reads the Finder information of the batch's entries from its end
// while the caller goes on from its start, stats them (and reads the stores
// the walk will ask for) from the end while the caller stats from the start,
// or (where asked for) lists the batch's later subfolders while the caller
// lists the next one. Nothing above the catalog
// sees it. The contract between the caller's calls and the thread:
//  - The thread touches an iterator only while it runs a job for it: the
//    batch, the Finder information slots (`loaded`), the stat slots
//    (`stated`), the read-ahead slots
//    (`ahead`) and the iterator's descriptor.
//  - Every call that changes or frees any of these, or closes the
//    descriptor, first stops the job (StopPrefetchOf), which ends after the
//    entry or folder in hand.
//  - A job is posted only for an iterator that holds its descriptor, and a
//    Finder information job only once its slots are made.
//  - Work is claimed entry by entry with atomics (Loaded::state,
//    Stated::state, Ahead::state). The caller never waits for the thread but
//    in stopping it, and for a stat the thread holds (at most 200 µs, then
//    it stats the entry itself): any other entry or folder the thread
//    holds, the caller reads itself.
//  - Ready listings hold descriptors: at most ReadAheadShare() of them wait
//    (the read-ahead's share of the descriptor budget).
//  - On a busy machine (stops that wait, jobs that never start) the thread
//    rests for a second and the caller works alone.
// Private to the catalog.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Files.h"
#include "platform/posix/CatalogIterator.h"

namespace sw::posix::catalog {

// OpaqueFSIterator::Loaded::state
enum : std::uint8_t { kUnclaimed = 0, kClaimed = 1, kLoaded = 2 };
// OpaqueFSIterator::Ahead::state
enum : std::uint8_t {
    kAheadPending = 0,
    kAheadWorking = 1,
    kAheadReady = 2,
    kAheadTaken = 3,
    kAheadAbandoned = 4,  // the caller went on without it while it was being listed
};

enum class ReadAheadJob { kFinderInfo, kListings, kStats };

// Whether there is a thread to post to (none, off, or resting).
bool ReadAheadAvailable();
// Whether it may list folders ahead: only when asked for (SEEKWRIGHT_READ_AHEAD
// "1", or a test); it reads Finder information ahead whenever it is available.
bool ListingsAheadAvailable();
// Starts reading `it`'s batch ahead (any earlier job is stopped first): the
// Finder information of its entries, or the listings of its subfolders.
void PostReadAhead(OpaqueFSIterator& it, ReadAheadJob job);
bool ReadAheadRunningFor(const OpaqueFSIterator& it);
// Stops a read-ahead that may be using `it` before `it`'s batch changes.
void StopPrefetchOf(const OpaqueFSIterator* it);

// Claims entry `index` of the current batch and reads its Finder information,
// unless the other side has claimed it. With no descriptor (the folder went
// away) the entry has none.
void LoadEntry(OpaqueFSIterator& it, std::size_t index, int dirfd);

// The caller's read of entry `index`: makes the slots, starts the thread on
// the rest of the batch at the first read, and loads the entry unless the
// thread holds it (then its slot is not yet kLoaded). Returns the folder's
// descriptor (a parked folder is opened again), -1 when it is gone.
int LoadForCaller(OpaqueFSIterator& it, std::size_t index);

// Claims stat slot `index` of `it` and makes the stat, unless the other side
// has claimed it.
void StatEntry(OpaqueFSIterator& it, std::size_t index);

// The stats a bulk read asking for sizes or dates needs
// (CatalogSharedStats.cpp). StatBatch prepares the slots of the next
// `limit` items, posts the thread's share and makes the caller's; it
// returns the number of slots, 0 where the batch is stated inline.
std::size_t StatBatch(OpaqueFSIterator& it, UInt32 limit, bool foldersNeedStat, bool birth);
// Slot `i`'s stat (of the entry named `name`) once made by either side.
StatFields TakeStat(OpaqueFSIterator& it, std::size_t i, const char* name, bool birth);
// The attribute lists the slots read become the batch's Finder information.
void KeepStoresReadWithStats(OpaqueFSIterator& it, std::size_t shared);

// The listing of subfolder `dirID` of `parent`, when it was read ahead; null
// when the caller is to list it (it has then claimed the slot).
OpaqueFSIterator::Ahead* TakeAhead(OpaqueFSIterator& parent, SInt32 dirID);

// Frees the listings of `it`'s subfolders that nobody took. The read-ahead
// must not be running for `it`.
void DropAhead(OpaqueFSIterator& it);

// Whether the caller read Finder information from its latest batches (set by
// a read, cleared by a batch left unread); chooses the thread's work.
bool& WalkReadsFinderInfo();
// Whether it read that of folders too (a search whose Finder criteria test
// files only reads none): set by such a read, cleared by a batch whose Finder
// information was read but not its folders'; while clear, the thread leaves
// folders out (the caller still reads any it asks for).
std::atomic<bool>& WalkReadsFolderFinderInfo();
// Whether it asked for that of most entries of its latest batch whose Finder
// information it read at all (of most files, where it reads no folder's).
// A size search asks only where the data size does not decide, a third of
// the files or fewer: the thread's reading of the rest is then work thrown
// away, so it reads ahead only while this holds.
bool& WalkReadsMostFinderInfo();
// Called as the caller leaves a batch (a new bulk read, the close).
void NoteFinderInfoUse(const OpaqueFSIterator& it);

// The read-ahead's share of the descriptor budget: how many ready listings
// may wait.
int ReadAheadShare();
void SetReadAheadShare(int listings);

}  // namespace sw::posix::catalog
