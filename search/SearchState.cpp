#include "search/SearchState.h"

#include "platform/Events.h"
#include "platform/Finder.h"

SearchStateRecord SearchState{};

namespace {

void DisposeIfMade(AEDescList* list) {
    if (list->dataHandle != nullptr) AEDisposeDesc(list);
    AEInitializeDesc(list);
}

}  // namespace

void BeginSearch() {
    SearchStateRecord& s = SearchState;
    s.searchActive = true;
    s.userAborted = false;
    s.itemsMatched = s.foldersMatched = s.filesMatched = 0;
    s.itemsScanned = s.foldersScanned = s.filesScanned = 0;
    s.unreadableCount = 0;
    DisposeIfMade(&s.unreadablePaths);
    DisposeIfMade(&s.unreadableErrors);
    s.startTicks = TickCount();
    // A Command-period typed before this search began is not meant for it.
    ClearCommandPeriod();
    // The Finder comment is asked of the Finder, which answers in-process.
    (void)InstallFinderResponder();
}
