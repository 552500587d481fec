/*
 * Tests of the folder walk and its result forms, run against a small tree that mixes visible and
 * flagged-invisible items, a symbolic link, and names in several encodings. Each test resets the
 * global SearchParameters with DefaultParameters(form) and then changes a few flags. It then calls
 * Walk, which fills a WalkResult with texts and typed elements and leaves its counters in
 * SearchState. The progress hooks are global: tests that install one with SetSearchProgress keep
 * the previous hooks and put them back afterwards. Other tests exercise parts of the walk
 * directly: the criterion table, Command-period handling, batching, maximum matches and
 * path-component building.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <set>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/Memory.h"
#include "search/CriterionTests.h"
#include "search/SearchFixture.h"

using namespace sw::test;

namespace {

// A set drops duplicates and order, so tests that must also show each item came once compare the
// vector's size separately.
std::set<std::string> AsSet(const std::vector<std::string>& v) {
    return {v.begin(), v.end()};
}

// root/ a.txt b.txt .dotfile hidden.txt(flag) sidecar.txt(+ ._sidecar.txt, flag)
//       link -> sub, café.txt, Привет.txt, bad\xFF.txt, a:b.txt
//       sub/ c.txt deeper/ d.txt
//       hiddendir(flag)/ e.txt
class SearchTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both invisibility flags below live in user.com.apple.FinderInfo, so without user
        // extended attributes the whole tree cannot be built and every test of the fixture is
        // skipped.
        if (!SupportsUserXattrs(dir_.path())) GTEST_SKIP() << "no user extended attributes here";
        root_ = dir_ / "root";
        MakeDir(root_);
        for (const char* name :
             {"a.txt", "b.txt", ".dotfile", "hidden.txt", "sidecar.txt", "caf\xC3\xA9.txt",
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", "bad\xFF.txt", "a:b.txt"})
            WriteFile(root_ + "/" + name, "x");
        // FinderInfo(0x4000) is the flag the invisibles test later expects to exclude; here it
        // sits in the extended attribute.
        ASSERT_TRUE(
            SetXattr(root_ + "/hidden.txt", "user.com.apple.FinderInfo", FinderInfo(0x4000)));
        // The same flag carried only by an AppleDouble sidecar; the walk reads it for sidecar.txt
        // and never reports ._sidecar.txt as an item of its own.
        WriteFile(root_ + "/._sidecar.txt", AppleDoubleWithFinderInfo(FinderInfo(0x4000)));
        MakeDir(root_ + "/sub");
        WriteFile(root_ + "/sub/c.txt", "c");
        MakeDir(root_ + "/sub/deeper");
        WriteFile(root_ + "/sub/deeper/d.txt", "d");
        MakeDir(root_ + "/hiddendir");
        WriteFile(root_ + "/hiddendir/e.txt", "e");
        ASSERT_TRUE(
            SetXattr(root_ + "/hiddendir", "user.com.apple.FinderInfo", FinderInfo(0x4000)));
        // A link to a folder: it is counted and returned as a file, and the walk never descends
        // through it, so sub's contents appear only once.
        Symlink("sub", root_ + "/link");
    }
    // A test may post a Command-period that stays pending; clearing it here keeps it from stopping
    // the next test's walk.
    void TearDown() override { ClearCommandPeriod(); }

    std::string P(const std::string& relative) const { return root_ + "/" + relative; }
    // The ten non-folder entries directly under the root: nine regular files plus the link, and
    // never the ._ sidecar.
    std::set<std::string> TopFiles() const {
        return {P("a.txt"),           P("b.txt"),
                P(".dotfile"),        P("hidden.txt"),
                P("sidecar.txt"),     P("link"),
                P("caf\xC3\xA9.txt"), P("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"),
                P("bad\xFF.txt"),     P("a:b.txt")};
    }

    TempDir dir_;
    std::string root_;
};

TEST_F(SearchTree, DefaultOptionsGiveTheFilesDirectlyInsideTheRoot) {
    DefaultParameters(FourCC("pat2"));
    WalkResult r = Walk(root_);
    ASSERT_EQ(r.err, noErr);
    EXPECT_EQ(AsSet(r.texts), TopFiles());
    EXPECT_EQ(r.texts.size(), TopFiles().size());  // each once; the sidecar is not an item
    // Worked counts: nine regular files plus the link make 10 files, sub and hiddendir make 2
    // folders, 12 items in all; folders are not wanted by default, so only the 10 files match.
    EXPECT_EQ(SearchState.filesScanned, 10);
    EXPECT_EQ(SearchState.foldersScanned, 2);
    EXPECT_EQ(SearchState.itemsScanned, 12);
    EXPECT_EQ(SearchState.filesMatched, 10);
    EXPECT_EQ(SearchState.itemsMatched, 10);
    EXPECT_EQ(SearchState.foldersMatched, 0);
    EXPECT_FALSE(AsSet(r.texts).count(root_)) << "the root is never a result";
}

TEST_F(SearchTree, SubfoldersAreWalkedButLinksAreNotFollowed) {
    DefaultParameters(FourCC("pat2"));
    SearchParameters.wantSubfolders = 1;
    WalkResult r = Walk(root_);
    ASSERT_EQ(r.err, noErr);
    std::set<std::string> expected = TopFiles();
    expected.insert({P("sub/c.txt"), P("sub/deeper/d.txt"), P("hiddendir/e.txt")});
    EXPECT_EQ(AsSet(r.texts), expected);
    EXPECT_EQ(r.texts.size(), expected.size());
    // sub, sub/deeper and hiddendir; the link to sub is not counted as a folder.
    EXPECT_EQ(SearchState.foldersScanned, 3);
    EXPECT_EQ(SearchState.foldersMatched, 0) << "folders are walked, not returned, by default";
}

// Result order matters here: a folder is appended when it is met, before the walk enters it.
TEST_F(SearchTree, FoldersOnlyComeBeforeTheirContents) {
    DefaultParameters(FourCC("pat2"));
    SearchParameters.wantSubfolders = 1;
    SearchParameters.wantFolders = 1;
    SearchParameters.wantFiles = 0;
    WalkResult r = Walk(root_);
    ASSERT_EQ(r.err, noErr);
    EXPECT_EQ(AsSet(r.texts), (std::set<std::string>{P("sub"), P("sub/deeper"), P("hiddendir")}));
    auto at = [&](const std::string& s) { return std::find(r.texts.begin(), r.texts.end(), s); };
    EXPECT_LT(at(P("sub")), at(P("sub/deeper")));
    EXPECT_EQ(SearchState.filesMatched, 0);
    // 13 files are scanned even though none are wanted: the 10 at the top plus c.txt, d.txt and
    // e.txt.
    EXPECT_EQ(SearchState.filesScanned, 13);
}

TEST_F(SearchTree, InvisiblesAreLeftOutByFinderFlagOnlyAndHiddenFoldersAreStillWalked) {
    DefaultParameters(FourCC("pat2"));
    SearchParameters.wantSubfolders = 1;
    SearchParameters.wantFolders = 1;
    SearchParameters.wantInvisibles = 0;
    WalkResult r = Walk(root_);
    ASSERT_EQ(r.err, noErr);
    const std::set<std::string> got = AsSet(r.texts);
    EXPECT_FALSE(got.count(P("hidden.txt"))) << "flag in the extended attribute";
    EXPECT_FALSE(got.count(P("sidecar.txt"))) << "flag in the AppleDouble sidecar";
    EXPECT_FALSE(got.count(P("hiddendir")));
    EXPECT_TRUE(got.count(P("hiddendir/e.txt"))) << "an invisible folder is still descended into";
    EXPECT_TRUE(got.count(P(".dotfile"))) << "a leading dot does not make an item invisible";
    EXPECT_TRUE(got.count(P("sub")));
    // 13 files and 3 folders are scanned; the three flagged items (hidden.txt, sidecar.txt,
    // hiddendir) are dropped, leaving 13 matches.
    EXPECT_EQ(SearchState.itemsScanned, 16);
    EXPECT_EQ(SearchState.itemsMatched, 13);
}

TEST_F(SearchTree, NamesWithoutARomanFormComeAsUnicodeText) {
    DefaultParameters(FourCC("pat2"));
    WalkResult r = Walk(root_);
    ASSERT_EQ(r.err, noErr);
    // Returns null when no element carries exactly that POSIX path, which the ASSERT below reports
    // per row.
    auto find = [&](const std::string& path) -> const Element* {
        for (const Element& e : r.elements)
            if (e.text == path) return &e;
        return nullptr;
    };
    struct Row {
        const char* name;
        std::string path;
        DescType type;
    } rows[] = {
        {"ascii", P("a.txt"), typeChar},
        {"accented (Roman 0x8E)", P("caf\xC3\xA9.txt"), typeChar},
        {"cyrillic", P("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"), typeUnicodeText},
        {"not UTF-8", P("bad\xFF.txt"), typeUnicodeText},
        {"colon in the POSIX name", P("a:b.txt"), typeChar},
    };
    for (const Row& row : rows) {
        const Element* e = find(row.path);
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_EQ(e->type, row.type) << row.name;
    }
    const Element* cafe = find(P("caf\xC3\xA9.txt"));
    ASSERT_NE(cafe, nullptr);
    EXPECT_NE(cafe->bytes.find('\x8E'), std::string::npos) << "é is one Mac OS Roman byte";
}

// Every form reads back to the same items.
TEST_F(SearchTree, EveryResultFormNamesTheSameItems) {
    DefaultParameters(FourCC("pat2"));
    WalkResult posix = Walk(root_);
    ASSERT_EQ(posix.err, noErr);

    // A failed conversion yields a marker that matches no expected path, so the set comparison
    // fails instead of the test crashing.
    auto pathOfRef = [](const FSRef& ref) {
        UInt8 buffer[4096];
        return FSRefMakePath(&ref, buffer, sizeof buffer) == noErr
                   ? std::string(reinterpret_cast<char*>(buffer))
                   : std::string("<no path>");
    };
    auto pathOfSpec = [&](const FSSpec& spec) {
        FSRef ref;
        if (FSpMakeFSRef(&spec, &ref) != noErr) return std::string("<no ref>");
        return pathOfRef(ref);
    };

    {
        DefaultParameters(FourCC("path"));
        WalkResult r = Walk(root_);
        ASSERT_EQ(r.err, noErr);
        // One element per top-level file, including the two whose colon path exists only as
        // Unicode text.
        ASSERT_EQ(r.elements.size(), 10u);
        std::set<std::string> readBack;
        for (const Element& e : r.elements) {
            if (e.type != typeChar) continue;  // colon paths without a Roman form are text only
            // A Str255 keeps its length in one byte, so a longer colon path could not be passed to
            // FSMakeFSSpec.
            ASSERT_LE(e.bytes.size(), 255u);
            Str255 pascal;
            pascal[0] = static_cast<unsigned char>(e.bytes.size());
            std::memcpy(pascal + 1, e.bytes.data(), e.bytes.size());
            FSSpec spec;
            ASSERT_EQ(FSMakeFSSpec(0, 0, pascal, &spec), noErr) << e.text;
            readBack.insert(pathOfSpec(spec));
        }
        // The Cyrillic name and the one that is not UTF-8 have no Mac OS Roman form, so their
        // colon paths were skipped above and cannot be read back.
        std::set<std::string> expected = TopFiles();
        expected.erase(P("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"));
        expected.erase(P("bad\xFF.txt"));
        EXPECT_EQ(readBack, expected);
        bool colonName = false;
        // a:b.txt on disk appears as a/b.txt in the colon path, since ':' is the separator there.
        for (const Element& e : r.elements) colonName |= e.text.ends_with(":a/b.txt");
        EXPECT_TRUE(colonName) << "a POSIX ':' reads '/' in a colon path";
    }
    {
        // The name form gives only the leaf names, with a POSIX ':' shown as '/'.
        DefaultParameters(FourCC("name"));
        WalkResult r = Walk(root_);
        ASSERT_EQ(r.err, noErr);
        EXPECT_EQ(AsSet(r.texts),
                  (std::set<std::string>{"a.txt", "b.txt", ".dotfile", "hidden.txt", "sidecar.txt",
                                         "link", "caf\xC3\xA9.txt",
                                         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",
                                         "bad\xFF.txt", "a/b.txt"}));
    }
    {
        // Aliases are resolved through a freshly allocated Handle holding the element's bytes;
        // unlike colon paths, every one of the ten, the Unicode-only names included, must lead
        // back.
        DefaultParameters(FourCC("alis"));
        WalkResult r = Walk(root_);
        ASSERT_EQ(r.err, noErr);
        std::set<std::string> resolved;
        for (const Element& e : r.elements) {
            ASSERT_EQ(e.type, typeAlias);
            Handle alias = NewHandle(static_cast<Size>(e.bytes.size()));
            std::memcpy(*alias, e.bytes.data(), e.bytes.size());
            FSSpec spec;
            Boolean changed = 0;
            EXPECT_EQ(ResolveAlias(nullptr, alias, &spec, &changed), noErr);
            resolved.insert(pathOfSpec(spec));
            DisposeHandle(alias);
        }
        std::set<std::string> expected = TopFiles();
        EXPECT_EQ(resolved, expected);
    }
    {
        DefaultParameters(FourCC("file"));
        WalkResult r = Walk(root_);
        ASSERT_EQ(r.err, noErr);
        std::set<std::string> resolved;
        for (const Element& e : r.elements) {
            ASSERT_EQ(e.type, typeFSS);
            ASSERT_EQ(e.bytes.size(), 70u);
            FSSpec spec;
            // The element holds the raw record, so it is copied bytes-for-bytes into an FSSpec and
            // resolved through an FSRef back to a POSIX path.
            std::memcpy(&spec, e.bytes.data(), sizeof spec);
            resolved.insert(pathOfSpec(spec));
        }
        EXPECT_EQ(resolved, TopFiles());
    }
    {
        // An unknown result form still runs the whole walk: every match is counted, but no element
        // is produced for it.
        DefaultParameters(FourCC("xxxx"));
        WalkResult r = Walk(root_);
        EXPECT_TRUE(r.elements.empty()) << "an unknown form appends nothing";
        EXPECT_EQ(SearchState.filesMatched, 10) << "but the matches are counted";
    }
}

// A symbolic link is an item of its own: its alias and file specification
// must name the link, not what it points to.
TEST_F(SearchTree, ALinkReadsBackAsTheLinkItself) {
    DefaultParameters(FourCC("file"));
    WalkResult r = Walk(root_);
    ASSERT_EQ(r.err, noErr);
    bool sawLink = false;
    for (const Element& e : r.elements) {
        FSSpec spec;
        std::memcpy(&spec, e.bytes.data(), sizeof spec);
        // spec.name is a Pascal string, so its first byte is the length and the characters follow;
        // only the entry named "link" is checked.
        if (std::string(reinterpret_cast<char*>(spec.name + 1), spec.name[0]) != "link") continue;
        sawLink = true;
        FSRef ref;
        ASSERT_EQ(FSpMakeFSRef(&spec, &ref), noErr);
        UInt8 buffer[4096];
        ASSERT_EQ(FSRefMakePath(&ref, buffer, sizeof buffer), noErr);
        // The specification must name the link's own path, not sub, which the link points to.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), P("link"));
    }
    EXPECT_TRUE(sawLink);
}

// The same for the link's alias and colon path: resolving them must not
// follow a link in the last component to the folder it points to.
TEST_F(SearchTree, ALinkAliasAndColonPathNameTheLink) {
    for (OSType form : {FourCC("alis"), FourCC("path")}) {
        DefaultParameters(form);
        WalkResult r = Walk(root_);
        ASSERT_EQ(r.err, noErr);
        for (const Element& e : r.elements) {
            FSSpec spec;
            // Every alias is checked, so no element at all may resolve to a leaf named "sub"; for
            // colon paths only the one ending in ":link" is taken.
            if (form == FourCC("alis")) {
                Handle alias = NewHandle(static_cast<Size>(e.bytes.size()));
                std::memcpy(*alias, e.bytes.data(), e.bytes.size());
                Boolean changed = 0;
                ASSERT_EQ(ResolveAlias(nullptr, alias, &spec, &changed), noErr);
                DisposeHandle(alias);
            } else {
                if (!e.text.ends_with(":link")) continue;
                Str255 pascal;
                pascal[0] = static_cast<unsigned char>(e.bytes.size());
                std::memcpy(pascal + 1, e.bytes.data(), e.bytes.size());
                ASSERT_EQ(FSMakeFSSpec(0, 0, pascal, &spec), noErr);
            }
            EXPECT_NE(std::string(reinterpret_cast<char*>(spec.name + 1), spec.name[0]), "sub")
                << "the link's " << (form == FourCC("alis") ? "alias" : "colon path")
                << " names what it points to";
        }
    }
}

TEST_F(SearchTree, ThePosixRootGetsNoSecondSeparator) {
    DefaultParameters(FourCC("pat2"));
    SearchParameters.wantSubfolders = 1;
    WalkResult r = Walk(root_, "/");
    // The second argument is the path text results are built from; with "/" each result must read
    // /a.txt, not //a.txt.
    ASSERT_EQ(r.err, noErr);
    const std::set<std::string> got = AsSet(r.texts);
    EXPECT_TRUE(got.count("/a.txt"));
    EXPECT_TRUE(got.count("/sub/c.txt")) << "descending from / gives /sub";
    EXPECT_TRUE(got.count("/sub/deeper/d.txt"));
    for (const std::string& t : r.texts) EXPECT_EQ(t.find("//"), std::string::npos) << t;
}

// Command-period typed while the first entry is shown.
void PressCommandPeriod(CFStringRef, CFStringRef, SInt32, SInt32, SInt32, SInt32, const char*) {
    // Called through the progress hook, so the key is seen as typed while the search is already
    // running, after its start cleared the earlier press.
    PostCommandPeriod();
}

TEST_F(SearchTree, CommandPeriodStopsAfterTheEntryBeingEvaluated) {
    DefaultParameters(FourCC("pat2"));
    // This press comes before the walk and must be cleared by it; only the one posted from the
    // hook may stop the search.
    PostCommandPeriod();
    // The progress hook runs only when display is wanted, and it is the hook that posts the
    // stopping key.
    SearchParameters.wantDisplay = 1;
    const SearchProgress previous = SetSearchProgress({PressCommandPeriod});
    WalkResult r = Walk(root_);
    SetSearchProgress(previous);
    // A user stop is not an error: err stays noErr and only userAborted records it.
    EXPECT_EQ(r.err, noErr);
    EXPECT_TRUE(SearchState.userAborted);
    EXPECT_EQ(SearchState.itemsScanned, 1)
        << "the Command-period typed before the search is cleared, the one typed during the "
           "first entry stops it there";
}

// Finder information is read only when a test looks at it: with invisibles
// wanted nothing does, with invisibles excluded the visibility test does.
TEST(Traversal, FinderInformationIsReadOnlyWhenATestNeedsIt) {
    TempDir dir;
    WriteFile(dir / "f");
    FSRef folder;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(dir.path().c_str()), &folder, nullptr),
              noErr);
    for (bool wantInvisibles : {true, false}) {
        DefaultParameters(FourCC("pat2"));
        SearchParameters.wantInvisibles = wantInvisibles;
        // EvaluateItem is called directly here, so the state Walk would set up is made by hand:
        // counters, a result list and a root path text.
        BeginSearch();
        AECreateList(nullptr, 0, false, &SearchState.resultList);
        SearchState.currentRootPath = CFStringCreateMutableCopy(nullptr, 0, CFSTR("/x"));
        FSIterator iterator = nullptr;
        ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
        FSCatalogInfo info;
        FSRef ref;
        HFSUniStr255 name;
        UInt32 count = 0;
        // Finder information is asked for, but the bulk read is expected to leave it pending in
        // info.lazy rather than fill it.
        FSGetCatalogInfoBulk(iterator, 1, &count, nullptr,
                             kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info, &ref, nullptr,
                             &name);
        ASSERT_EQ(count, 1u);
        ASSERT_NE(info.lazy, nullptr) << "the bulk read itself reads no Finder information";
        EXPECT_EQ(EvaluateItem(&info, &ref, &name), nullptr) << "a file is never entered";
        if (wantInvisibles)
            EXPECT_NE(info.lazy, nullptr) << "no test needed it";
        else
            EXPECT_EQ(info.lazy, nullptr) << "the visibility test read it";
        EXPECT_EQ(SearchState.filesMatched, 1);
        FSCloseIterator(iterator);
        // Each pass releases what it created, so the second pass starts with no leftover root path
        // or result list.
        CFRelease(SearchState.currentRootPath);
        SearchState.currentRootPath = nullptr;
        AEDisposeDesc(&SearchState.resultList);
    }
}

TEST(CriterionTable, TellsWhichParametersItTests) {
    EXPECT_TRUE(CriterionIsTested(FourCC("invs")));
    EXPECT_FALSE(CriterionIsTested(FourCC("zzzz")));
    EXPECT_FALSE(CriterionIsTested(0));
    // These keywords are consumed by the walk itself, so no criterion row claims them.
    EXPECT_FALSE(CriterionIsTested(keyWantSubfolders)) << "read by the walk, not by a row";
    EXPECT_FALSE(CriterionIsTested(keyMaxMatches));
}

// Each row tests one criterion of the terminology, whose keywords the request
// then lets through; the request knows no more than that.
TEST(CriterionTable, EachRowTestsOneCriterionOfTheTerminology) {
    std::set<unsigned> seen;
    for (const CriterionTest& test : CriterionTests()) {
        // Each criterion is a single bit and has exactly one row, so a row can be selected by its
        // bit alone.
        EXPECT_EQ(std::popcount(static_cast<unsigned>(test.criterion)), 1) << test.name;
        EXPECT_TRUE(seen.insert(test.criterion).second) << test.name << " has a second row";
        // Every keyword that feeds a criterion must be reported as tested, otherwise a request
        // could carry a parameter that no row reads.
        const std::span<const ParameterTerm> keywords = ParameterTermsOf(test.criterion);
        EXPECT_FALSE(keywords.empty()) << test.name << ": no parameter feeds it";
        for (const ParameterTerm& term : keywords)
            EXPECT_TRUE(CriterionIsTested(term.keyword)) << test.name << ": " << term.name;
    }
}

TEST(CommandPeriodDown, FollowsTheKeyState) {
    ClearCommandPeriod();
    EXPECT_FALSE(CommandPeriodDown());
    PostCommandPeriod();
    EXPECT_TRUE(CommandPeriodDown());
    ClearCommandPeriod();
    EXPECT_FALSE(CommandPeriodDown());
}

TEST(Traversal, EveryEntryOfEveryBatchIsEvaluatedOnce) {
    // The counts cover an empty folder, one entry, and each side of 113 and of 226, its double, so
    // entries at every batch edge are checked.
    for (int count : {0, 1, 112, 113, 114, 226, 227}) {
        TempDir dir;
        for (int i = 0; i < count; ++i) WriteFile(dir / ("f" + std::to_string(i)));
        DefaultParameters(FourCC("pat2"));
        WalkResult r = Walk(dir.path());
        EXPECT_EQ(r.err, noErr) << count;
        EXPECT_EQ(SearchState.itemsScanned, count) << count;
        EXPECT_EQ(AsSet(r.texts).size(), static_cast<std::size_t>(count)) << count;
    }
}

TEST(Traversal, MaximumReachedInsideABatchStopsBeforeTheRest) {
    TempDir dir;
    for (int i = 0; i < 10; ++i) WriteFile(dir / ("f" + std::to_string(i)));
    MakeDir(dir / "more");
    for (int i = 0; i < 10; ++i) WriteFile(dir / ("more/g" + std::to_string(i)));
    for (int max : {1, 5}) {
        DefaultParameters(FourCC("pat2"));
        // Subfolders are not wanted, so "more" is only scanned as an entry and its g files are
        // never reached.
        SearchParameters.maxMatches = max;
        SearchParameters.wantFiles = 1;
        WalkResult r = Walk(dir.path());
        EXPECT_EQ(r.err, noErr) << max;
        EXPECT_EQ(r.texts.size(), static_cast<std::size_t>(max)) << max;
        EXPECT_EQ(SearchState.itemsMatched, max) << max;
        // Reaching the maximum ends the search, so no later entry is evaluated.
        EXPECT_FALSE(SearchState.searchActive) << max;
        // Only the folder may have been scanned without matching.
        EXPECT_LE(SearchState.itemsScanned, max + 1) << max;
        // Worked case: with max 5, the walk stops on the fifth file, so exactly 5 files are
        // counted although the folder holds 10.
        EXPECT_EQ(SearchState.filesScanned, max) << "later entries of the batch are not counted";
    }
}

TEST(Traversal, ARootThatIsAFileIsAnError) {
    TempDir dir;
    WriteFile(dir / "plain");
    DefaultParameters(FourCC("pat2"));
    // The walk needs a folder to iterate; a plain file as the root fails before any entry is
    // counted.
    WalkResult r = Walk(dir / "plain");
    EXPECT_NE(r.err, noErr);
    EXPECT_EQ(SearchState.itemsScanned, 0);
}

TEST(Traversal, AStoppedSearchDoesNotOpenTheFolder) {
    TempDir dir;
    WriteFile(dir / "f");
    DefaultParameters(FourCC("pat2"));
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(dir.path().c_str()), &ref, nullptr),
              noErr);
    // With searchActive cleared, IterateFolder returns noErr at once and counts nothing.
    SearchState.searchActive = 0;
    SearchState.itemsScanned = 0;
    EXPECT_EQ(IterateFolder(&ref), noErr);
    EXPECT_EQ(SearchState.itemsScanned, 0);
}

TEST(PathComponents, FollowTheRuleOfPathResults) {
    struct Row {
        const char* name;
        const char* path;
        const char* component;
        bool hfs;
        const char* expected;
    } rows[] = {
        {"posix", "/x", "a", false, "/x/a"},
        {"posix root", "/", "a", false, "/a"},
        {"colon form", "Disk", "a", true, "Disk:a"},
        {"colon form of a POSIX ':'", "Disk", "a/b", true, "Disk:a/b"},
        {"POSIX ':' shown as '/'", "/x", "a/b", false, "/x/a:b"},
    };
    for (const Row& row : rows) {
        CFStringRef start = CFStringCreateWithCString(nullptr, row.path, kCFStringEncodingUTF8);
        CFMutableStringRef path = CFStringCreateMutableCopy(nullptr, 0, start);
        CFStringRef name = CFStringCreateWithCString(nullptr, row.component, kCFStringEncodingUTF8);
        // AppendPathComponent returns how many UTF-16 units it added, separator included, so the
        // caller can cut them off again after going down a level. Worked case: "/x" plus "a" gives
        // "/x/a" and returns 2; deleting the last 2 units restores "/x".
        const CFIndex added = AppendPathComponent(path, name, row.hfs);
        char out[256];
        ASSERT_TRUE(CFStringGetCString(path, out, sizeof out, kCFStringEncodingUTF8)) << row.name;
        EXPECT_STREQ(out, row.expected) << row.name;
        CFStringDelete(path, CFRangeMake(CFStringGetLength(path) - added, added));
        EXPECT_EQ(CFStringCompare(path, start, 0), kCFCompareEqualTo)
            << row.name << ": cutting the appended units restores the path";
        CFRelease(name);
        CFRelease(path);
        CFRelease(start);
    }
}

// What the progress hook is given, to check when it is called.
std::vector<int> progressCounts;
// Holds the criteria text passed with the latest progress update, to show it is
// SearchState.criteriaText as set before the walk.
std::string progressCriteria;
void RecordProgress(CFStringRef, CFStringRef, SInt32 filesScanned, SInt32 foldersScanned, SInt32,
                    SInt32, const char* criteria) {
    // Records files plus folders scanned at each call, which shows whether the update comes before
    // or after the entry is counted.
    progressCounts.push_back(filesScanned + foldersScanned);
    progressCriteria = criteria;
}

TEST(Progress, OneUpdatePerEntryWithTheCountsBeforeIt) {
    TempDir dir;
    for (int i = 0; i < 5; ++i) WriteFile(dir / ("f" + std::to_string(i)));
    const SearchProgress previous = SetSearchProgress({RecordProgress});
    for (bool wanted : {false, true}) {
        progressCounts.clear();
        DefaultParameters(FourCC("pat2"));
        SearchParameters.wantDisplay = wanted;
        std::strcpy(SearchState.criteriaText, "result type: POSIX paths");
        Walk(dir.path());
        if (!wanted) {
            EXPECT_TRUE(progressCounts.empty()) << "no display, no update";
            continue;
        }
        // Five files give five updates with counts 0 to 4, so each update is made before its entry
        // is counted.
        EXPECT_EQ(progressCounts, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(progressCriteria, "result type: POSIX paths");
    }
    SetSearchProgress(previous);
}

// What the observer is given: (folders, files, matched) per call.
std::vector<std::array<SInt32, 3>> observed;
// An observer is always given the folder being walked; a null folder fails the test.
void RecordObserved(CFStringRef folder, SInt32 folders, SInt32 files, SInt32 matched) {
    EXPECT_NE(folder, nullptr);
    observed.push_back({folders, files, matched});
}

TEST(Progress, ObserverSeesEveryStrideOfEntriesWithOrWithoutDisplay) {
    TempDir dir;
    // 130 files: the observer runs before entries 0, 64 and 128.
    for (int i = 0; i < 130; ++i) WriteFile(dir / ("f" + std::to_string(i)));
    // Only the observer is installed; the progress hook slot is null, so display being wanted
    // changes nothing for the observer.
    const SearchProgress previous = SetSearchProgress({nullptr, RecordObserved});
    for (bool display : {false, true}) {
        observed.clear();
        DefaultParameters(FourCC("pat2"));
        SearchParameters.wantDisplay = display;
        Walk(dir.path());
        ASSERT_EQ(observed.size(), 3u) << "display " << display;
        EXPECT_EQ(observed[0], (std::array<SInt32, 3>{0, 0, 0})) << "display " << display;
        EXPECT_EQ(observed[1][1], 64) << "display " << display;
        // At entry 128 all 128 earlier files are scanned and all have matched, since the default
        // options match every file; no folder is met.
        EXPECT_EQ(observed[2], (std::array<SInt32, 3>{0, 128, 128})) << "display " << display;
    }
    SetSearchProgress(previous);
}

}  // namespace
