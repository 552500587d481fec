// The running search: its flags, counters, criteria text, current folder path,
// result list and unreadable folders, and the engine routines that walk a
// root, judge one catalog entry and append a match.
//
// There is one search at a time and one SearchState. The find command handler
// creates `resultList`, starts the search with BeginSearch and, per root,
// sets `currentRootPath`; the engine (IterateFolder, EvaluateItem,
// EmitResult) updates the rest. Nothing here knows the handler: it installs
// its progress display through SetSearchProgress.
#pragma once

#include <cstddef>

#include "platform/AppleEvents.h"
#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/MacTypes.h"

// Bytes of criteriaText, terminating zero included.
inline constexpr std::size_t kCriteriaTextSize = 1024;
// Entries per bulk catalog read.
inline constexpr UInt32 kBulkEntryCount = 113;

struct SearchStateRecord {
    Boolean userAborted;  // set by the walk when Command-period is seen
    UInt32 startTicks;    // TickCount() when the search started
    SInt32 filesMatched;
    SInt32 foldersMatched;
    SInt32 itemsMatched;  // filesMatched + foldersMatched
    SInt32 filesScanned;
    SInt32 foldersScanned;
    SInt32 itemsScanned;                   // filesScanned + foldersScanned
    char criteriaText[kCriteriaTextSize];  // zero-terminated Mac OS Roman
    // Path of the folder being walked: colon form for the 'path' result form,
    // POSIX form otherwise; no trailing separator except the POSIX root "/".
    // Owned by the handler per root; nullptr between roots.
    CFMutableStringRef currentRootPath;
    AEDescList resultList;  // created by the handler; the engine appends
    Boolean searchActive;   // false once the maximum number of matches is reached
    // Folders below a root that could not be opened or read; a root's own
    // failure is IterateFolder's result instead.
    SInt32 unreadableCount;
    // The first kUnreadableFoldersListed of them, in the order met: their
    // POSIX paths ('TEXT' when Mac OS Roman holds a path exactly, else
    // 'utxt') and result codes ('long'). Null lists until the first; the
    // handler takes them for the reply, BeginSearch disposes of leftovers.
    AEDescList unreadablePaths;
    AEDescList unreadableErrors;
};

// Written by the find command handler and the search engine only.
extern SearchStateRecord SearchState;

// Starts a search: the flags (active, not aborted), the counters, the
// unreadable folders and the start time; a Command-period typed before now
// is cleared. The result list, criteria text and root path are the caller's.
void BeginSearch();

// True while neither the match limit nor Command-period has stopped the search.
inline bool SearchGoesOn() {
    return SearchState.searchActive && !SearchState.userAborted;
}

// Where progress goes. `update`, while a request asks for display: called
// once per entry evaluated, with the counts before the entry is counted.
// `observe`, whatever the request asks: called before every
// kProgressObserveStride-th entry with the counts so far, for a watcher
// outside the search (the application's progress signal); it must be cheap.
inline constexpr SInt32 kProgressObserveStride = 64;
struct SearchProgress {
    void (*update)(CFStringRef folderPath, CFStringRef itemName, SInt32 filesScanned,
                   SInt32 foldersScanned, SInt32 filesMatched, SInt32 foldersMatched,
                   const char* criteria);
    void (*observe)(CFStringRef folderPath, SInt32 foldersScanned, SInt32 filesScanned,
                    SInt32 itemsMatched) = nullptr;
};
// Installs `progress` (a null update shows nothing, the default) and returns
// the previous one.
SearchProgress SetSearchProgress(SearchProgress progress);

// Where the matches go. By default each element is appended to
// SearchState.resultList, which the handler puts in its reply. A caller in
// the same process that uses each match as it is found (and keeps none)
// installs a sink instead: the elements then go to it and the list stays
// empty.
struct MatchSink {
    // One element, its descriptor type and bytes (valid during the call only).
    // false when the sink can take no more (its output is gone): the search
    // then stops as at the match limit.
    bool (*take)(void* context, DescType type, const void* data, Size size);
    void* context;
    // Optional: told as the walk of each root begins, with the root's path
    // as the results below it begin (currentRootPath).
    void (*rootBegins)(void* context, CFStringRef rootPath) = nullptr;
};
// Installs `sink` (a null take: the result list, the default) and returns
// the previous one.
MatchSink SetMatchSink(MatchSink sink);
// Tells the sink that the walk of a root begins (IterateFolder calls it).
void MatchSinkRootBegins();

// How many levels below each root the walk reads: 1 the root's own
// entries, 2 theirs too, ...; 0 (the default) no limit. A caller's setting
// (the command line's --max-depth), not a parameter of the find event: the
// "subfolders" parameter still decides whether the walk descends at all.
// Returns the previous limit.
UInt32 SetSearchDepthLimit(UInt32 levels);

// Walks everything below `root`, depth first, 113 entries per bulk read,
// handing each entry to EvaluateItem and walking the folders it asks for
// before the rest of their parent. The walk keeps its own stack of open
// folders, so depth costs no call stack. 0 when the root was read to its end
// or the search stopped; otherwise the error that ended the root's own walk
// (a file, an unreadable folder, memFullErr for the entry buffers). A folder
// below the root that cannot be opened or read is counted in SearchState and
// skipped.
OSErr IterateFolder(const FSRef* root);

// Judges one catalog entry: counts it, appends it when it matches and stops
// the search when that match reaches the limit. Returns the name to extend
// currentRootPath with when the entry is a folder the walk should enter next
// (subfolders wanted, the search going on), else nullptr; the name lives
// until the next call. Finder information in `catalogInfo` is read only by
// the tests that need it.
CFStringRef EvaluateItem(FSCatalogInfo* catalogInfo, const FSRef* ref, const HFSUniStr255* name);

// Chooses, from SearchParameters, the tests EvaluateItem runs until
// ForgetCriterionTests (the walk does both around each root). Without it
// each entry asks every test whether the request uses it.
void ChooseCriterionTests();
void ForgetCriterionTests();

// Ends an entry, once the walk below it (if any) is done: sets userAborted
// when Command-period is down.
void PollCommandPeriod();

// Hands one element for a counted match to the match sink (by default,
// appends it to SearchState.resultList), in the
// form SearchParameters.resultType selects. `itemName` is the name exactly as
// the catalog listed it (paths built from the form-D copy would name no file
// where the stored spelling differs); `romanName` is kept for the call's
// shape and not read. A failure loses the element silently.
void EmitResult(const FSRef* ref, CFStringRef itemName, ConstStr255Param romanName);

// The walk tells the result paths each change of currentRootPath (its root
// set, a folder's name appended or cut off) and the end of the root's walk:
// a Mac OS Roman copy of the folder's path is kept beside it, so that the
// path of each match converts only the match's name. Without these calls
// every path is converted whole (same results, more work).
void ResultPathChanged();
void ResultPathEnded();

// Appends `text` to `list` as 'TEXT' when Mac OS Roman holds it exactly
// (every unit maps to a Roman byte and back), else as 'utxt' with its exact
// units, so that a path always names the item it came from.
OSErr AppendExactText(AEDescList* list, CFStringRef text);

// Appends the path separator and `name` to `path` by the rule of path results
// (':' for the colon form, '/' unless `path` is exactly "/" for POSIX) and
// returns how many UTF-16 units were appended, so the caller can cut them off.
CFIndex AppendPathComponent(CFMutableStringRef path, CFStringRef name, Boolean hfsStyle);

// True while the Command key and the period key are both down.
Boolean CommandPeriodDown();
