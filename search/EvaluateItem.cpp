#include <new>
#include <string_view>
#include <vector>

#include "params/SearchParameters.h"
#include "platform/Events.h"
#include "platform/MacRoman.h"
#include "search/CriterionTests.h"
#include "search/HiddenNames.h"
#include "search/SearchState.h"

namespace {

SearchProgress progress{nullptr};

// One string for the name as listed and one for its form D, reused for
// every entry: a walk evaluates millions of entries, and a name is needed
// only until its entry is judged and, for a folder entered next, until the
// walk has added it to currentRootPath.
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
NameString listedName;  // as listed: for results, paths and ASCII tests
NameString formDName;   // for matching, when the listed name is not ASCII

}  // namespace

// ASCII is its own form D, so most names are compared as listed; others are
// normalised once, into a string of their own, so that results and paths
// keep the stored spelling (on a file system that keeps names as given, a
// decomposed or composed spelling other than the stored one names no file).
CFStringRef ItemUnderTest::Name() {
    if (formD != nullptr) return formD;
    const UniChar* units = CFStringGetCharactersPtr(listed);
    const CFIndex length = CFStringGetLength(listed);
    if (IsAsciiText(std::u16string_view(reinterpret_cast<const char16_t*>(units),
                                        static_cast<std::size_t>(length)))) {
        formD = listed;
        return formD;
    }
    CFMutableStringRef normalised = formDName.Fresh();
    if (normalised == nullptr) return listed;  // no memory: compared as listed
    CFStringAppendCharacters(normalised, units, length);
    CFStringNormalize(normalised, kCFStringNormalizationFormD);
    formD = normalised;
    return formD;
}

namespace {

// The requested tests of each scope, chosen once per walk: asking each test
// whether it is set, for every entry, costs a plain listing more than the rest
// of its work on an entry.
struct ChosenTests {
    bool chosen = false;
    std::vector<const CriterionTest*> ofScope[2];  // by CriterionScope
} chosenTests;

// Runs every requested test of `scope`; none is skipped because an earlier
// one failed, so every probe a request asks for sees every entry it applies to.
bool RunTests(CriterionScope scope, ItemUnderTest& item) {
    bool passed = true;
    if (chosenTests.chosen) {
        for (const CriterionTest* test : chosenTests.ofScope[static_cast<int>(scope)]) {
            if (!test->passes(item)) passed = false;
        }
        return passed;
    }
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
    EmitResult(item.ref, name, kNoRomanName);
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
    // Left out as if it were not there: neither counted nor walked into.
    if (p.leaveOutHidden && IsHiddenName(name)) return nullptr;
    if (progress.observe != nullptr && SearchState.itemsScanned % kProgressObserveStride == 0)
        progress.observe(SearchState.currentRootPath, SearchState.foldersScanned,
                         SearchState.filesScanned, SearchState.itemsMatched);

    CFMutableStringRef listed = listedName.Fresh();
    if (listed == nullptr) return nullptr;
    const CFIndex units = name->length <= 255 ? name->length : 255;
    CFStringAppendCharacters(listed, name->unicode, units);

    const bool isFolder = (catalogInfo->nodeFlags & kFSNodeIsDirectoryMask) != 0;
    ItemUnderTest item{catalogInfo, ref, listed, isFolder};

    if (p.wantDisplay) {
        if (progress.update != nullptr)
            progress.update(SearchState.currentRootPath, item.Name(), SearchState.filesScanned,
                            SearchState.foldersScanned, SearchState.filesMatched,
                            SearchState.foldersMatched, SearchState.criteriaText);
        EventRecord event;
        (void)WaitNextEvent(updateMask, &event, 0, nullptr);
    }

    const bool passedCommon = RunTests(CriterionScope::kAllItems, item);

    if (!isFolder) {
        ++SearchState.filesScanned;
        ++SearchState.itemsScanned;
        const bool passedFile = RunTests(CriterionScope::kFilesOnly, item);
        if (p.wantFiles && passedCommon && passedFile) {
            ++SearchState.filesMatched;
            ++SearchState.itemsMatched;
            Emit(item, listed);
        }
        return nullptr;
    }

    ++SearchState.foldersScanned;
    ++SearchState.itemsScanned;
    if (p.wantFolders && passedCommon) {
        ++SearchState.foldersMatched;
        ++SearchState.itemsMatched;
        Emit(item, listed);
    }
    // Invisible and unmatched folders are walked too, unless the request
    // prunes invisible ones: only their own matching depends on the
    // criteria. Without a path to extend the folder cannot be named and is
    // not entered.
    if (!p.wantSubfolders || !SearchGoesOn() || SearchState.currentRootPath == nullptr)
        return nullptr;
    if (p.pruneInvisible && (FSCatalogInfoFinderFlags(catalogInfo) & kIsInvisible) != 0)
        return nullptr;
    return listed;
}

void ChooseCriterionTests() {
    chosenTests.chosen = false;
    for (auto& tests : chosenTests.ofScope) tests.clear();
    try {
        for (const CriterionTest& test : CriterionTests()) {
            if (test.isSet()) chosenTests.ofScope[static_cast<int>(test.scope)].push_back(&test);
        }
    } catch (const std::bad_alloc&) {
        return;  // each entry asks every test instead
    }
    chosenTests.chosen = true;
}

void ForgetCriterionTests() {
    chosenTests.chosen = false;
}

void PollCommandPeriod() {
    if (!SearchState.userAborted) SearchState.userAborted = CommandPeriodDown();
}
