#include <algorithm>

#include "params/SearchParameters.h"
#include "platform/Events.h"
#include "search/CriterionTests.h"
#include "search/SearchState.h"

namespace {

SearchProgress progress{nullptr};

// One string for the name being judged and one for its listed spelling,
// reused for every entry: a walk evaluates millions of entries, and a name
// is needed only until its entry is judged and, for a folder entered next,
// until the walk has added it to currentRootPath.
class NameString {
  public:
    ~NameString() {
        if (string_ != nullptr) CFRelease(string_);
    }
    // Emptied; nullptr when there is no memory for it.
    CFMutableStringRef Fresh() {
        if (string_ == nullptr) {
            string_ = CFStringCreateMutable(kCFAllocatorDefault, 0);
            if (string_ == nullptr) return nullptr;
        }
        CFStringDelete(string_, CFRangeMake(0, CFStringGetLength(string_)));
        return string_;
    }

  private:
    CFMutableStringRef string_ = nullptr;
};
NameString formDName;   // for matching
NameString listedName;  // for results and paths, when it differs from form D

// The name exactly as the catalog listed it. Paths and names in results are
// built from it, not from the form-D copy: on a file system that keeps names
// as given, a decomposed or composed spelling other than the stored one
// names no file at all. Most names are the same in both (ASCII always is),
// and then the form-D string serves.
CFStringRef ListedName(const HFSUniStr255* name, CFStringRef formD) {
    const CFIndex units = name->length <= 255 ? name->length : 255;
    if (CFStringGetLength(formD) == units &&
        std::equal(name->unicode, name->unicode + units, CFStringGetCharactersPtr(formD)))
        return formD;
    CFMutableStringRef listed = listedName.Fresh();
    if (listed == nullptr) return nullptr;
    CFStringAppendCharacters(listed, name->unicode, units);
    return listed;
}

// Runs every requested test of `scope`; none is skipped because an earlier
// one failed, so every probe a request asks for sees every entry it applies to.
bool RunTests(CriterionScope scope, ItemUnderTest& item) {
    bool passed = true;
    for (const CriterionTest& test : CriterionTests()) {
        if (test.scope != scope || !test.isSet()) continue;
        if (!test.passes(item)) passed = false;
    }
    return passed;
}

// Appends a counted match, then stops the search when it reached the limit:
// before the walk can enter a matching folder, so that a limit is never
// overshot by what lies below it. The intake never yields a limit below 1
// other than -1 (none); ">=" also keeps any other negative value from
// stopping the search at once.
void Emit(const ItemUnderTest& item, CFStringRef name) {
    static const Str255 kNoRomanName = {0};
    if (name != nullptr) EmitResult(item.ref, name, kNoRomanName);  // else lost: no memory
    const SInt32 limit = SearchParameters.maxMatches;
    if (limit >= 0 && SearchState.itemsMatched >= limit) SearchState.searchActive = false;
}

}  // namespace

SearchProgress SetSearchProgress(SearchProgress next) {
    const SearchProgress previous = progress;
    progress = next;
    return previous;
}

CFStringRef EvaluateItem(FSCatalogInfo* catalogInfo, const FSRef* ref, const HFSUniStr255* name) {
    if (!SearchGoesOn()) return nullptr;
    const SearchParametersRecord& p = SearchParameters;
    if (progress.observe != nullptr && SearchState.itemsScanned % kProgressObserveStride == 0)
        progress.observe(SearchState.currentRootPath, SearchState.foldersScanned,
                         SearchState.filesScanned, SearchState.itemsMatched);

    // The name in form D, as the tests compare it.
    CFMutableStringRef itemName = formDName.Fresh();
    if (itemName == nullptr) return nullptr;
    const CFIndex units = name->length <= 255 ? name->length : 255;
    CFStringAppendCharacters(itemName, name->unicode, units);
    CFStringNormalize(itemName, kCFStringNormalizationFormD);

    if (p.wantDisplay) {
        if (progress.update != nullptr)
            progress.update(SearchState.currentRootPath, itemName, SearchState.filesScanned,
                            SearchState.foldersScanned, SearchState.filesMatched,
                            SearchState.foldersMatched, SearchState.criteriaText);
        EventRecord event;
        (void)WaitNextEvent(updateMask, &event, 0, nullptr);
    }

    const bool isFolder = (catalogInfo->nodeFlags & kFSNodeIsDirectoryMask) != 0;
    ItemUnderTest item;
    item.catalogInfo = catalogInfo;
    item.ref = ref;
    item.name = itemName;
    item.isFolder = isFolder;
    const bool passedCommon = RunTests(CriterionScope::kAllItems, item);

    if (!isFolder) {
        ++SearchState.filesScanned;
        ++SearchState.itemsScanned;
        const bool passedFile = RunTests(CriterionScope::kFilesOnly, item);
        if (p.wantFiles && passedCommon && passedFile) {
            ++SearchState.filesMatched;
            ++SearchState.itemsMatched;
            Emit(item, ListedName(name, itemName));
        }
        return nullptr;
    }

    ++SearchState.foldersScanned;
    ++SearchState.itemsScanned;
    CFStringRef listed = nullptr;
    if (p.wantFolders && passedCommon) {
        ++SearchState.foldersMatched;
        ++SearchState.itemsMatched;
        listed = ListedName(name, itemName);
        Emit(item, listed);
    }
    // Invisible and unmatched folders are walked too: only their own
    // matching depends on the criteria. Without a path to extend (or the
    // memory for the name) the folder cannot be named and is not entered.
    if (!p.wantSubfolders || !SearchGoesOn() || SearchState.currentRootPath == nullptr)
        return nullptr;
    return listed != nullptr ? listed : ListedName(name, itemName);
}

void PollCommandPeriod() {
    if (!SearchState.userAborted) SearchState.userAborted = CommandPeriodDown();
}
