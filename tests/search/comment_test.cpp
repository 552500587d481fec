// The comment criteria over real files: desktop-database comments in
// AppleDouble sidecars and Netatalk's attribute, Finder comments in
// user.xdg.comment and the kMDItemFinderComment property list, asked of the
// in-process Finder with a Get Data event.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "meta/MetaTestSupport.h"
#include "platform/Finder.h"
#include "search/CommentTests.h"
#include "search/SearchFixture.h"
#include "text/TextUtils.h"

using namespace sw::test;

namespace {

// Copies the byte vector into a std::string so it can be written as file contents or as an
// extended attribute value.
std::string Str(const metatest::Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Netatalk 3's metadata attribute with only a comment entry filled.
std::string NetatalkWithComment(std::string_view comment) {
    // The buffer is zero-filled and laid out as a header of 26 bytes (4-byte magic, 4-byte
    // version, 16-byte filler, 2-byte entry count) followed by two 12-byte entry descriptors.
    // Entry 9 takes 32 bytes at offset 122 and is left all zeros. Entry 4 holds the comment at
    // offset 154, which is 122 + 32, and its length is the comment's byte count.
    metatest::Bytes b(402, 0);
    metatest::Put32(b, 0, 0x00051607);
    metatest::Put32(b, 4, 0x00020000);
    const char* filler = "Netatalk        ";
    std::copy_n(filler, 16, b.begin() + 8);
    metatest::Put16(b, 24, 2);
    metatest::Put32(b, 26, 9), metatest::Put32(b, 30, 122), metatest::Put32(b, 34, 32);
    metatest::Put32(b, 38, 4), metatest::Put32(b, 42, 154);
    metatest::Put32(b, 46, static_cast<std::uint32_t>(comment.size()));
    std::copy(comment.begin(), comment.end(), b.begin() + 154);
    return Str(b);
}

// Builds one folder holding an item for each comment store, plus an item with none and an item
// with two stores that hold different words. Each test then asks, through Found, which names a
// walk returns for a given pair of criteria.
class CommentWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        // Most of the stores below are user extended attributes, so the whole fixture is skipped
        // where the file system refuses them.
        if (!SupportsUserXattrs(dir_.path())) GTEST_SKIP() << "no user extended attributes here";
        root_ = dir_.path() + "/root";
        MakeDir(root_);
        // Classic comments.
        WriteFile(root_ + "/sidecar", "x");
        // The AppleDouble sidecar's entry 4 holds the classic comment "Memo for Ann". The rows
        // rely on it matching both "memo" and, with case folded, "ANN".
        WriteFile(root_ + "/._sidecar",
                  Str(metatest::MakeAppleDouble({{4, metatest::FromString("Memo for Ann")}})));
        WriteFile(root_ + "/netatalk", "x");
        // The classic comment here comes from Netatalk's attribute, not from a sidecar. It holds
        // "memo" but not "ANN", which separates it from "sidecar" in the folded row.
        ASSERT_TRUE(SetXattr(root_ + "/netatalk", "user.org.netatalk.Metadata",
                             NetatalkWithComment("budget memo")));
        // Finder comments.
        WriteFile(root_ + "/xdg", "x");
        // The Finder comment stored as plain UTF-8 text in user.xdg.comment.
        ASSERT_TRUE(SetXattr(root_ + "/xdg", "user.xdg.comment", "urgent memo"));
        WriteFile(root_ + "/plist", "x");
        // The Finder comment stored as a binary property list read from the test data. The rows
        // expect it to contain "fifteen" and not "memo".
        ASSERT_TRUE(SetXattr(
            root_ + "/plist", "user.com.apple.metadata:kMDItemFinderComment",
            Str(metatest::ReadFile(std::string(SW_TEST_DATA) + "/bplist/ascii-long.bplist"))));
        // A macOS "._" file whose ATTR block holds the property list.
        WriteFile(root_ + "/attr", "x");
        // The property list sits inside the sidecar's ATTR block rather than in an attribute. The
        // rows expect it to match "draft".
        WriteFile(root_ + "/._attr",
                  Str(metatest::MacSidecarWithComment(metatest::ReadFile(
                      std::string(SW_TEST_DATA) + "/bplist/ascii-short.bplist"))));
        MakeDir(root_ + "/folder");
        ASSERT_TRUE(SetXattr(root_ + "/folder", "user.xdg.comment", "folder memo"));
        WriteFile(root_ + "/long", "x");
        // The comment "memo" plus 252 'y' characters is 256 bytes, one past 255. The rows expect
        // this comment to be treated as empty, so "long" is not found for "memo" but is found by
        // an empty criterion.
        ASSERT_TRUE(SetXattr(root_ + "/long", "user.xdg.comment", "memo" + std::string(252, 'y')));
        // Both stores, different words.
        WriteFile(root_ + "/both", "x");
        // The classic store and the Finder store of one file hold different words. This lets the
        // rows show how the two parts of a search combine.
        WriteFile(root_ + "/._both",
                  Str(metatest::MakeAppleDouble({{4, metatest::FromString("classic words")}})));
        ASSERT_TRUE(SetXattr(root_ + "/both", "user.xdg.comment", "finder words"));
        WriteFile(root_ + "/none", "x");
        // Asking for name results makes each result's text the item's name, which is what the
        // expected sets list.
        DefaultParameters(FourCC("name"));
        SearchParameters.wantFolders = 1;
    }
    void TearDown() override { ClearSearchParameters(); }
    // Sets both operators and both criteria, walks the current root_, and returns the names as a
    // set, so order and duplicates are ignored. An entry named "root" is dropped so the
    // expectations list only the items inside the fixture's root folder.
    std::set<std::string> Found(SInt16 aOp, const char* a, SInt16 bOp, const char* b) {
        SearchParametersRecord& p = SearchParameters;
        p.commentAOp = aOp;
        p.commentBOp = bOp;
        SetClassicCriterion(a);
        SetFinderCriterion(b);
        const WalkResult r = Walk(root_);
        std::set<std::string> found(r.texts.begin(), r.texts.end());
        found.erase("root");
        return found;
    }

    // The classic criterion as intake leaves it: Mac OS Roman, or "?" and the
    // mark that no Roman comment contains it.
    static void SetClassicCriterion(const char* utf8) {
        SearchParametersRecord& p = SearchParameters;
        std::string roman;
        p.commentANotRoman = !Utf8ToMacRoman(utf8, &roman);
        if (p.commentANotRoman) roman = "??";
        p.commentA[0] = static_cast<unsigned char>(roman.size());
        std::memcpy(p.commentA + 1, roman.data(), roman.size());
    }
    // The X criterion as intake leaves it: Unicode, and its Roman form.
    static void SetFinderCriterion(const char* utf8) {
        // Stores the criterion twice. The Roman Pascal form is "?" when the text has no Roman
        // encoding. The Unicode form is a UTF-16 copy with its own unit count. "😀" becomes two
        // units, a surrogate pair.
        SearchParametersRecord& p = SearchParameters;
        std::u16string unicode;
        ASSERT_TRUE(Utf8ToUtf16(utf8, &unicode)) << utf8;
        std::string roman;
        if (!Utf8ToMacRoman(utf8, &roman)) roman = "?";
        p.commentB[0] = static_cast<unsigned char>(roman.size());
        std::memcpy(p.commentB + 1, roman.data(), roman.size());
        std::copy(unicode.begin(), unicode.end(), p.commentBUnicode);
        p.commentBUnicodeLength = static_cast<UInt16>(unicode.size());
    }

    TempDir dir_;
    std::string root_;
};

using Names = std::set<std::string>;

// A table of rows, each naming the operators, the two criteria and the exact set of names
// expected.
TEST_F(CommentWalk, EachStoreFoundAndExcludedByItsPart) {
    struct Row {
        const char* name;
        SInt16 aOp;
        const char* a;
        SInt16 bOp;
        const char* b;
        Names want;
    } rows[] = {
        {"classic contains", kOpContains, "memo", kOpNone, "", {"sidecar", "netatalk"}},
        {"classic contains, folded", kOpContains, "ANN", kOpNone, "", {"sidecar"}},
        {"classic does not contain",
         kOpNotContains,
         "memo",
         kOpNone,
         "",
         {"xdg", "plist", "attr", "folder", "long", "both", "none"}},
        // The long comment is past 255 bytes: it counts as empty.
        {"X contains", kOpNone, "", kOpContains, "memo", {"xdg", "folder"}},
        {"X contains from the property list", kOpNone, "", kOpContains, "fifteen", {"plist"}},
        {"X does not contain",
         kOpNone,
         "",
         kOpNotContains,
         "memo",
         {"sidecar", "netatalk", "plist", "attr", "long", "both", "none"}},
        {"X contains from a \"._\" ATTR block", kOpNone, "", kOpContains, "draft", {"attr"}},
        {"either part: both contain", kOpContains, "words", kOpContains, "words", {"both"}},
        {"either part: classic word only",
         kOpContains,
         "classic",
         kOpContains,
         "classic",
         {"both"}},
        {"either part: finder words only",
         kOpContains,
         "finder words",
         kOpContains,
         "finder words",
         {"both"}},
        {"either part, does not contain: one comment lacking the word suffices",
         kOpNotContains,
         "classic",
         kOpNotContains,
         "classic",
         {"sidecar", "netatalk", "xdg", "plist", "attr", "folder", "long", "both", "none"}},
        {"empty classic criterion, contains: no comment",
         kOpContains,
         "",
         kOpNone,
         "",
         {"xdg", "plist", "attr", "folder", "long", "none"}},
        {"empty classic criterion, does not contain: some comment",
         kOpNotContains,
         "",
         kOpNone,
         "",
         {"sidecar", "netatalk", "both"}},
        {"empty X criterion, contains: no comment (a long one is none)",
         kOpNone,
         "",
         kOpContains,
         "",
         {"sidecar", "netatalk", "long", "none"}},
    };
    // Found rewrites both operators and both criteria on every call, so each row stands alone;
    // kOpNone turns a part off. The rows encode these rules. With both parts active, an item
    // passes when either part passes. An empty criterion with Contains selects items lacking that
    // kind of comment. An empty criterion with Does-not-contain selects items that have one.
    for (const Row& row : rows)
        EXPECT_EQ(Found(row.aOp, row.a, row.bOp, row.b), row.want) << row.name;
}

// The Finder comment is Unicode on Linux and is compared as such: other
// scripts, case and diacritics folded in them, characters beyond the BMP.
// A comment counts as empty past 255 UTF-16 units, not past 255 bytes.
TEST_F(CommentWalk, FinderCommentsAreComparedInUnicode) {
    // Moves root_ to a fresh folder so that none of SetUp's items appear. The parameters set in
    // SetUp, including wantFolders, still apply.
    root_ = dir_.path() + "/unicode";
    MakeDir(root_);
    WriteFile(root_ + "/japanese", "x");
    ASSERT_TRUE(SetXattr(root_ + "/japanese", "user.xdg.comment", "会議のメモ"));
    WriteFile(root_ + "/greek", "x");
    ASSERT_TRUE(SetXattr(root_ + "/greek", "user.xdg.comment", "Σημείωση για την Άννα"));
    WriteFile(root_ + "/plist", "x");
    ASSERT_TRUE(
        SetXattr(root_ + "/plist", "user.com.apple.metadata:kMDItemFinderComment",
                 Str(metatest::ReadFile(std::string(SW_TEST_DATA) + "/bplist/utf16.bplist"))));
    // 255 characters of three UTF-8 bytes each: one Str255 would not hold it.
    std::string full;
    // Builds 254 copies of "本"; each is one UTF-16 unit but three UTF-8 bytes. Adding "末" gives
    // 255 units (765 bytes) for "full", which the rows expect to be read. Adding two gives 256
    // units for "over", which the rows expect to count as empty.
    for (int i = 0; i < 254; ++i) full += "本";
    WriteFile(root_ + "/full", "x");
    ASSERT_TRUE(SetXattr(root_ + "/full", "user.xdg.comment", full + "末"));
    WriteFile(root_ + "/over", "x");
    ASSERT_TRUE(SetXattr(root_ + "/over", "user.xdg.comment", full + "末末"));
    WriteFile(root_ + "/decomposed", "x");  // "é" as e + U+0301
    // Stores the comment as "cafe" followed by a combining acute accent. The rows expect the
    // composed criterion "café" to match it, along with the plain "cafe".
    ASSERT_TRUE(SetXattr(root_ + "/decomposed", "user.xdg.comment", "cafe\xCC\x81"));
    WriteFile(root_ + "/none", "x");
    // A classic comment holding what stands for characters Roman lacks.
    WriteFile(root_ + "/qmarks", "x");
    WriteFile(root_ + "/._qmarks",
              Str(metatest::MakeAppleDouble({{4, metatest::FromString("why?? memo")}})));

    // Rows that set the classic part, the Finder part, or both. With a criterion Mac OS Roman
    // lacks, the classic part finds nothing for Contains and passes every item for
    // Does-not-contain.
    struct Both {
        const char* name;
        SInt16 aOp;
        const char* a;
        SInt16 bOp;
        const char* b;
        Names want;
    } both[] = {
        {"comments contain, Japanese", kOpContains, "メモ", kOpContains, "メモ", {"japanese"}},
        {"classic contains: no Roman comment holds it", kOpContains, "メモ", kOpNone, "", {}},
        {"classic does not contain: every item",
         kOpNotContains,
         "メモ",
         kOpNone,
         "",
         {"japanese", "greek", "plist", "full", "over", "decomposed", "none", "qmarks"}},
        {"comments do not contain: the classic part always passes",
         kOpNotContains,
         "メモ",
         kOpNotContains,
         "メモ",
         {"japanese", "greek", "plist", "full", "over", "decomposed", "none", "qmarks"}},
        {"a Roman classic criterion still reads the comment",
         kOpContains,
         "??",
         kOpNone,
         "",
         {"qmarks"}},
    };
    // Runs each row through Found and compares the set of names it returns with the row's expected
    // set, naming the row on failure.
    for (const Both& row : both)
        EXPECT_EQ(Found(row.aOp, row.a, row.bOp, row.b), row.want) << row.name;

    // Rows that test only the Finder part, in Unicode: case folding and diacritic folding,
    // supplementary characters, and the 255-unit limit.
    struct Row {
        const char* name;
        SInt16 op;
        const char* b;
        Names want;
    } rows[] = {
        {"Japanese", kOpContains, "メモ", {"japanese"}},
        {"Greek, case folded", kOpContains, "ΆΝΝΑ", {"greek"}},
        {"Greek, diacritics folded", kOpContains, "σημειωση", {"greek"}},
        {"a Roman criterion in a Unicode comment", kOpContains, "cafe", {"plist", "decomposed"}},
        {"composed criterion, decomposed comment", kOpContains, "café", {"plist", "decomposed"}},
        {"beyond the BMP", kOpContains, "😀", {"plist"}},
        {"255 units are read, 256 are none", kOpContains, "末", {"full"}},
        {"does not contain",
         kOpNotContains,
         "メモ",
         {"greek", "plist", "full", "over", "decomposed", "none", "qmarks"}},
        {"empty criterion: no comment", kOpContains, "", {"over", "none", "qmarks"}},
    };
    // The classic part is off (kOpNone with an empty criterion), so only the Finder comment
    // decides.
    for (const Row& row : rows) EXPECT_EQ(Found(kOpNone, "", row.op, row.b), row.want) << row.name;

    // The Roman reading of the same comment is empty: Mac OS Roman lacks it.
    ASSERT_EQ(InstallFinderResponder(), noErr);
    // Reads the comment of "japanese" directly through the responder installed just above, once in
    // Roman form and once in Unicode form.
    FSRef ref;
    FSSpec spec{};
    ASSERT_EQ(
        FSPathMakeRef(reinterpret_cast<const UInt8*>((root_ + "/japanese").c_str()), &ref, nullptr),
        noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    Str255 roman;
    (void)GetFinderComment(&spec, roman);
    // The length byte is 0 because the Roman reader cannot represent any of the comment's
    // characters.
    EXPECT_EQ(roman[0], 0);
    std::u16string unicode;
    EXPECT_EQ(GetFinderCommentUnicode(&spec, &unicode), noErr);
    EXPECT_EQ(unicode, u"会議のメモ");
}

// Checks the object specifier built for a folder: its class is cFolder, and its key data is a
// UTF-16 path ending in ":folder:". It then checks that the Finder responder answers with the
// folder's comment.
TEST_F(CommentWalk, FolderIsAskedForAsCfolWithATrailingColon) {
    FSSpec spec{};
    FSRef ref;
    Boolean isDirectory = false;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((root_ + "/folder").c_str()), &ref,
                            &isDirectory),
              noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    AEDesc obj;
    ASSERT_EQ(MakeItemSpecifier(&spec, &obj), noErr);
    DescType actual;
    Size size = 0;
    DescType want = 0;
    ASSERT_EQ(AEGetKeyPtr(&obj, keyAEDesiredClass, typeType, &actual, &want, sizeof want, &size),
              noErr);
    EXPECT_EQ(want, cFolder);
    AEDesc name;
    ASSERT_EQ(AEGetKeyDesc(&obj, keyAEKeyData, typeWildCard, &name), noErr);
    EXPECT_EQ(name.descriptorType, typeUnicodeText);
    const std::string text = DecodeUnicode(
        std::string(static_cast<const char*>(AEGetDescDataPtr(&name)), AEGetDescDataSize(&name)));
    // ":folder:" is 8 characters, so this compares the path's last 8 characters, including the
    // trailing colon.
    EXPECT_EQ(text.substr(text.size() - 8), ":folder:") << text;
    AEDisposeDesc(&name);
    AEDisposeDesc(&obj);

    ASSERT_EQ(InstallFinderResponder(), noErr);
    Str255 comment;
    EXPECT_EQ(GetFinderComment(&spec, comment), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(comment + 1), comment[0]), "folder memo");
}

// Covers two failures. A comment too long for a Str255 returns errAECoercionFail. A missing Finder
// returns some error. In both cases the length byte must come back 0.
TEST_F(CommentWalk, FinderFailuresLeaveTheCommentEmpty) {
    ASSERT_EQ(InstallFinderResponder(), noErr);
    FSRef ref;
    Boolean isDirectory = false;
    FSSpec spec{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((root_ + "/long").c_str()), &ref,
                            &isDirectory),
              noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    Str255 comment;
    // The "long" item's comment is 256 bytes, one more than a Str255 can hold.
    EXPECT_EQ(GetFinderComment(&spec, comment), errAECoercionFail) << "256 bytes or more";
    EXPECT_EQ(comment[0], 0);
    // No Finder to ask.
    ASSERT_EQ(AERegisterTarget(kFinderSignature, nullptr), noErr);
    // Registering a null handler for the Finder's signature leaves nothing to answer, so the read
    // must fail.
    EXPECT_NE(GetFinderComment(&spec, comment), noErr);
    EXPECT_EQ(comment[0], 0);
    // Puts the Finder responder back after the null registration above.
    ASSERT_EQ(InstallFinderResponder(), noErr);
}

// What the listing and the attribute list show must never hide a comment:
// each entry's store bits against what the comment readers then find.
TEST_F(CommentWalk, StoresShownCoverEveryCommentFound) {
    // A "._" file whose contents are not an AppleDouble sidecar. The rows expect it to be listed
    // under its own name and to show no stores, and "fake" to show none either.
    WriteFile(root_ + "/fake", "x");
    WriteFile(root_ + "/._fake", "not a sidecar, only its name");
    // A symlink to "xdg" with its own sidecar. The rows expect it to show only the Finder-comment
    // store.
    Symlink("xdg", root_ + "/link");
    WriteFile(root_ + "/._link", Str(metatest::MacSidecarWithComment(metatest::ReadFile(
                                     std::string(SW_TEST_DATA) + "/bplist/ascii-short.bplist"))));
    struct Row {
        const char* name;
        bool finder;   // kFSStoreFinderComment expected
        bool desktop;  // kFSStoreDesktopComment expected
    } rows[] = {
        {"sidecar", false, true}, {"netatalk", false, true}, {"xdg", true, false},
        {"plist", true, false},   {"attr", true, false},     {"folder", true, true},
        {"long", true, false},    {"both", true, true},      {"none", false, false},
        {"fake", false, false},   {"._fake", false, false},  {"link", true, false},
    };
    // The comment readers below query the Finder, so the responder must be installed before they
    // run.
    ASSERT_EQ(InstallFinderResponder(), noErr);
    FSRef rootRef;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(root_.c_str()), &rootRef, nullptr),
              noErr);
    FSIterator it = nullptr;
    // Opens a flat iterator over the root and fetches up to 32 entries in one bulk call. Getting
    // errFSNoMoreItems back means all entries fit, which the 12 rows do.
    ASSERT_EQ(FSOpenIterator(&rootRef, kFSIterateFlat, &it), noErr);
    FSCatalogInfo infos[32];
    FSRef refs[32];
    HFSUniStr255 names[32];
    UInt32 count = 0;
    ASSERT_EQ(
        FSGetCatalogInfoBulk(it, 32, &count, nullptr, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo,
                             infos, refs, nullptr, names),
        errFSNoMoreItems);
    std::set<std::string> seen;
    for (UInt32 i = 0; i < count; ++i) {
        const std::string name = DecodeUnicode(std::string(
            reinterpret_cast<const char*>(names[i].unicode), names[i].length * sizeof(UniChar)));
        const Row* row = nullptr;
        for (const Row& r : rows)
            if (name == r.name) row = &r;
        // Any name with no row fails the test. Real sidecars such as "._sidecar" have no row, so
        // they must be absent from the listing.
        ASSERT_NE(row, nullptr) << name << " is listed (sidecars are not)";
        seen.insert(name);
        // Finder information read first, or not at all: the bits are the same.
        if (i % 2 == 0) (void)FSCatalogInfoFinderInfo(&infos[i]);
        const UInt32 stores = FSCatalogInfoMetadataStores(&infos[i]);
        EXPECT_EQ((stores & kFSStoreFinderComment) != 0, row->finder) << name;
        EXPECT_EQ((stores & kFSStoreDesktopComment) != 0, row->desktop) << name;
        // With the test's responder installed, a comment is "surely empty" exactly when the
        // Finder-comment bit is clear.
        EXPECT_EQ(FinderCommentIsSurelyEmpty(&infos[i]), !row->finder) << name;
        // A clear bit: the readers find nothing.
        FSSpec spec;
        ASSERT_EQ(FSGetCatalogInfo(&refs[i], kFSCatInfoNone, nullptr, nullptr, &spec, nullptr),
                  noErr)
            << name;
        Str255 comment;
        // Only clear bits are checked against the readers. A set bit may still lead to an empty
        // comment, so it is not checked here. The readers' return codes are ignored; only the
        // length byte matters.
        if (!row->finder) {
            (void)GetFinderComment(&spec, comment);
            EXPECT_EQ(comment[0], 0) << name;
        }
        if (!row->desktop) {
            (void)GetDesktopComment(&spec, comment);
            EXPECT_EQ(comment[0], 0) << name;
        }
    }
    // Every row was listed, and the set removes any repeats of a name.
    EXPECT_EQ(seen.size(), std::size(rows));
    // Another answerer of 'MACS' may know comments from elsewhere: then no
    // comment is taken as empty without asking.
    const AETargetHandler other = [](const AppleEvent*, AppleEvent*) -> OSErr { return noErr; };
    // Replaces the responder with a handler that answers noErr without giving any data. The stores
    // shown then cannot rule a comment out, so every entry must report "not surely empty".
    ASSERT_EQ(AERegisterTarget(kFinderSignature, other), noErr);
    for (UInt32 i = 0; i < count; ++i) EXPECT_FALSE(FinderCommentIsSurelyEmpty(&infos[i])) << i;
    // Restores the responder before closing the iterator whose infos are checked next.
    ASSERT_EQ(InstallFinderResponder(), noErr);
    ASSERT_EQ(FSCloseIterator(it), noErr);
    // A stale entry cannot be told: every bit.
    EXPECT_EQ(FSCatalogInfoMetadataStores(&infos[0]),
              kFSStoreFinderComment | kFSStoreDesktopComment | kFSStoreResourceFork);
}

}  // namespace
