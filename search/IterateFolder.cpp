// The walk below one root, depth first, with an explicit stack of open
// folders instead of recursion: a chain of folders as deep as the file system
// allows costs memory in proportion to its depth, never call stack.
//
// Each level of the stack holds the folder's iterator and where its current
// batch of entries is. The top kPooledLevels levels each have a batch buffer
// of their own, so the common shallow walk enters a folder without copying
// anything. Deeper levels share one buffer: before one of them enters a
// subfolder, the entries of its batch not yet evaluated are parked (copied
// compactly onto a stack) and evaluated from there when the walk comes back.
// A parked entry stays valid because its folder's iterator gets no bulk read
// until the entry has been evaluated.
#include <algorithm>
#include <deque>
#include <memory>
#include <new>

#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "search/CriterionTests.h"
#include "search/SearchState.h"

namespace {

UInt32 depthLimit = 0;  // SetSearchDepthLimit

// Levels with a batch buffer of their own (83 KB each): more than the usual
// depth of a home folder, so that walking one copies no entries.
constexpr std::size_t kPooledLevels = 8;

// The catalog fields the active criteria need. Finder information is always
// named, but the file layer reads it only when a test first looks at it, so
// a search that never tests visibility, label, type, creator or kind pays
// nothing for it. Dates and data sizes cost a stat each and are asked for
// only by the criteria that compare them; the size test reads a resource
// fork's size (FSCatalogInfoRsrcSize) only where the data size does not decide.
FSCatalogInfoBitmap CatalogFieldsForSearch() {
    const SearchParametersRecord& p = SearchParameters;
    FSCatalogInfoBitmap fields = kFSCatInfoNodeFlags | kFSCatInfoFinderInfo;
    if (p.dateCreatedOp != 0) fields |= kFSCatInfoCreateDate;
    if (p.dateModifiedOp != 0) fields |= kFSCatInfoContentMod | kFSCatInfoAttrMod;
    if (p.sizeOp != 0) fields |= kFSCatInfoDataSizes;  // the fork's only when needed
    return fields;
}

// One bulk read's entries, as FSGetCatalogInfoBulk fills them.
struct Batch {
    FSCatalogInfo infos[kBulkEntryCount];
    FSRef refs[kBulkEntryCount];
    HFSUniStr255 names[kBulkEntryCount];
};

// An entry kept while the walk is below its folder; its name's units are on
// the name stack, from the level's first name unit on.
struct ParkedEntry {
    FSCatalogInfo info;
    FSRef ref;
    UInt32 nameOffset;
    UInt16 nameLength;
};

struct Level {
    FSIterator iterator;
    Batch* batch;          // where this folder's bulk reads land
    UInt32 next;           // the next entry to evaluate, in the batch or parked
    UInt32 count;          // entries in the batch, or parked
    bool parked;           // the rest of the batch is on the parked stack
    bool ended;            // no further bulk read: the folder's end, or an error
    std::size_t parkedAt;  // this level's first parked entry and name unit
    std::size_t namesAt;
    CFIndex pathAdded;  // units added to currentRootPath on entering it (root: 0)
    FSRef folder;       // to name it when a read fails in a colon-path walk
};

class Walk {
  public:
    explicit Walk(FSCatalogInfoBitmap fields)
        : fields_(fields), hfs_(SearchParameters.resultType == kResultHFSPath) {
        askStores_ = SizeReadsForkAtMost(&storesAtMost_);
    }
    ~Walk() {
        while (!levels_.empty()) Leave();
        ResultPathEnded();
        ForgetCriterionTests();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    OSErr Run(const FSRef* root) {
        ResultPathEnded();  // a root's path is a new string, even at the same address
        ResultPathChanged();
        ChooseCriterionTests();
        FSIterator iterator = nullptr;
        OSErr err = FSOpenIterator(root, kFSIterateFlat, &iterator);
        if (err != noErr) return err;
        err = Enter(iterator, *root, 0);
        if (err != noErr) return err;
        while (!levels_.empty()) Step();
        return rootErr_;
    }

  private:
    // One step: an entry evaluated, a batch read, or a folder left.
    void Step() {
        Level& level = levels_.back();
        // Once the search stops, every level ends: the rest of each batch
        // is neither counted nor tested, and no folder is read further.
        if (!SearchGoesOn()) return Leave();
        if (level.next == level.count) {
            if (level.parked) Unpark(level);
            if (level.ended) return Leave();
            return Read(level);
        }
        FSCatalogInfo* info;
        const FSRef* ref;
        const HFSUniStr255* name;
        const UInt32 at = level.next++;
        if (level.parked) {
            ParkedEntry& entry = parked_[level.parkedAt + at];
            info = &entry.info;
            ref = &entry.ref;
            name = Unparked(level, entry);
        } else {
            info = &level.batch->infos[at];
            ref = &level.batch->refs[at];
            name = &level.batch->names[at];
        }
        CFStringRef folderName = EvaluateItem(info, ref, name);
        // The entries of this level are at depth levels_.size() below the root.
        if (folderName == nullptr || (depthLimit != 0 && levels_.size() >= depthLimit))
            return PollCommandPeriod();
        EnterSubfolder(level, *ref, folderName);
    }

    void Read(Level& level) {
        UInt32 count = 0;
        const OSErr err = FSGetCatalogInfoBulk(level.iterator, kBulkEntryCount, &count, nullptr,
                                               fields_, level.batch->infos, level.batch->refs,
                                               nullptr, level.batch->names);
        level.next = 0;
        level.count = count > kBulkEntryCount ? kBulkEntryCount : count;  // never past the buffers
        if (err == noErr) return;
        level.ended = true;
        if (err == errFSNoMoreItems) return;
        level.count = 0;  // a batch that ended with an error is not evaluated
        if (levels_.size() == 1)
            rootErr_ = err;
        else
            RecordUnreadable(level.folder, err);
    }

    // The walk goes into `folder` (an entry of `parent`) before the rest of
    // `parent`'s entries.
    void EnterSubfolder(Level& parent, const FSRef& folder, CFStringRef folderName) {
        CFMutableStringRef path = SearchState.currentRootPath;
        const CFIndex added = AppendPathComponent(path, folderName, hfs_);
        ResultPathChanged();
        OSErr err = noErr;
        // The shared buffer is about to hold the subfolder's entries.
        if (!parent.parked && parent.batch == deepBatch_.get() && !Park(parent)) err = memFullErr;
        FSIterator iterator = nullptr;
        if (err == noErr) err = FSOpenIterator(&folder, kFSIterateFlat, &iterator);
        if (err == noErr) err = Enter(iterator, folder, added);
        if (err == noErr) return;
        RecordUnreadable(folder, err);
        CFStringDelete(path, CFRangeMake(CFStringGetLength(path) - added, added));
        ResultPathChanged();
        PollCommandPeriod();
    }

    // Pushes a level for an opened folder; closes the iterator on failure.
    OSErr Enter(FSIterator iterator, const FSRef& folder, CFIndex pathAdded) {
        // The file layer may read those stores with the sizes, off this thread.
        if (askStores_) FSIteratorWillAskStores(iterator, storesAtMost_);
        const std::size_t depth = levels_.size();
        Batch* batch = nullptr;
        try {
            std::unique_ptr<Batch>& own = depth < kPooledLevels ? pool_[depth] : deepBatch_;
            if (!own) own.reset(new Batch);
            batch = own.get();
            levels_.push_back(Level{iterator, batch, 0, 0, false, false, parked_.size(),
                                    parkedNames_.size(), pathAdded, folder});
        } catch (const std::bad_alloc&) {
            FSCloseIterator(iterator);
            return memFullErr;
        }
        return noErr;
    }

    // Closes the top level; for a subfolder, cuts its name off the path and
    // ends its entry in the parent.
    void Leave() {
        Level& level = levels_.back();
        FSCloseIterator(level.iterator);
        if (level.parked) Unpark(level);
        const CFIndex added = level.pathAdded;
        levels_.pop_back();
        if (levels_.empty()) return;
        CFMutableStringRef path = SearchState.currentRootPath;
        CFStringDelete(path, CFRangeMake(CFStringGetLength(path) - added, added));
        ResultPathChanged();
        PollCommandPeriod();
    }

    // Copies the entries of `level`'s batch not yet evaluated onto the
    // parked stack. false when there is no memory for them.
    bool Park(Level& level) {
        const std::size_t entries = parked_.size(), names = parkedNames_.size();
        try {
            for (UInt32 i = level.next; i < level.count; ++i) {
                const HFSUniStr255& name = level.batch->names[i];
                const UInt16 length = name.length <= 255 ? name.length : 255;
                const auto offset = static_cast<UInt32>(parkedNames_.size() - names);
                parked_.push_back(
                    ParkedEntry{level.batch->infos[i], level.batch->refs[i], offset, length});
                parkedNames_.insert(parkedNames_.end(), name.unicode, name.unicode + length);
            }
        } catch (const std::bad_alloc&) {
            parked_.resize(entries);
            parkedNames_.resize(names);
            return false;
        }
        level.parked = true;
        level.parkedAt = entries;
        level.namesAt = names;
        level.count -= level.next;
        level.next = 0;
        return true;
    }

    void Unpark(Level& level) {
        parked_.resize(level.parkedAt);
        parkedNames_.resize(level.namesAt);
        level.parked = false;
        level.next = level.count = 0;
    }

    // A parked entry's name, in the one name buffer.
    const HFSUniStr255* Unparked(const Level& level, const ParkedEntry& entry) {
        const std::size_t from = level.namesAt + entry.nameOffset;
        std::copy_n(parkedNames_.begin() + static_cast<std::ptrdiff_t>(from), entry.nameLength,
                    scratchName_.unicode);
        scratchName_.length = entry.nameLength;
        return &scratchName_;
    }

    // Counts a folder below the root that could not be opened or read, and
    // names the first ones by their POSIX path.
    void RecordUnreadable(const FSRef& folder, OSErr err) {
        SearchStateRecord& s = SearchState;
        if (s.unreadableCount++ >= kUnreadableFoldersListed) return;
        if (s.unreadablePaths.dataHandle == nullptr &&
            (AECreateList(nullptr, 0, false, &s.unreadablePaths) != noErr ||
             AECreateList(nullptr, 0, false, &s.unreadableErrors) != noErr))
            return;
        CFStringRef posixPath = nullptr;
        if (!hfs_) {
            posixPath = static_cast<CFStringRef>(CFRetain(s.currentRootPath));
        } else if (CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &folder)) {
            posixPath = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
            CFRelease(url);
        }
        if (posixPath == nullptr) return;
        const SInt32 code = err;
        if (AppendExactText(&s.unreadablePaths, posixPath) == noErr)
            (void)AEPutPtr(&s.unreadableErrors, 0, typeSInt32, &code, sizeof code);
        CFRelease(posixPath);
    }

    const FSCatalogInfoBitmap fields_;
    Boolean askStores_ = false;  // SizeReadsForkAtMost
    UInt64 storesAtMost_ = 0;
    const bool hfs_;
    OSErr rootErr_ = noErr;
    // Deques: a stack as deep as the tree grows in blocks, without the
    // doubling copies of a vector.
    std::deque<Level> levels_;
    std::deque<ParkedEntry> parked_;
    std::deque<UniChar> parkedNames_;
    std::unique_ptr<Batch> pool_[kPooledLevels];
    std::unique_ptr<Batch> deepBatch_;
    HFSUniStr255 scratchName_;
};

}  // namespace

UInt32 SetSearchDepthLimit(UInt32 levels) {
    const UInt32 previous = depthLimit;
    depthLimit = levels;
    return previous;
}

OSErr IterateFolder(const FSRef* root) {
    if (!SearchGoesOn()) return noErr;
    MatchSinkRootBegins();
    try {
        Walk walk(CatalogFieldsForSearch());
        return walk.Run(root);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}
