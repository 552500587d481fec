// The label, kind, creator and file type criteria on real files whose Finder
// information sits in each of the stores the catalog reads.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "meta/MetaTestSupport.h"
#include "search/FinderTests.h"
#include "search/SearchFixture.h"

using namespace sw::test;

namespace {

// Collects the walk's text results into a set, so each check ignores the order of the walk and a
// name reported twice counts once.
std::set<std::string> Names(const WalkResult& r) {
    return {r.texts.begin(), r.texts.end()};
}

// Turns the resource-fork bytes into a std::string, the form SetXattr takes as an extended
// attribute's value.
std::string Bytes(const metatest::Bytes& b) {
    return {b.begin(), b.end()};
}

// Samba's AFP_AfpInfo stream: magic, version, Finder information at 16.
std::string AfpInfo(const std::string& finderInfo) {
    // Sixty zero bytes: everything but the eight header bytes and the 32 bytes at offset 16 stays
    // zero.
    std::string info(60, '\0');
    std::memcpy(info.data(), "AFP\0\0\0\1\0", 8);
    // Copies exactly 32 bytes, so finderInfo must be at least 32 bytes long or the copy reads past
    // its end.
    std::memcpy(info.data() + 16, finderInfo.data(), 32);
    return info;
}

// Writes the codes as a Pascal string (length byte, then the bytes) and sets the operator; several
// four-character codes are simply joined, so "APPLtext" gives length 8 and two codes. The length
// comes from strlen, so the codes may hold no NUL and at most 255 bytes.
void SetCodes(Str255 list, SInt16* op, const char* codes, SInt16 newOp) {
    list[0] = static_cast<unsigned char>(std::strlen(codes));
    std::memcpy(list + 1, codes, list[0]);
    *op = newOp;
}

// Skips every test on a file system without user extended attributes, since each store below is
// one, or sits beside one. Each test starts from default parameters and ends by clearing the
// shared SearchParameters.
class FinderCriteria : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!SupportsUserXattrs(dir_.path())) GTEST_SKIP() << "no user extended attributes here";
        // Results in the "name" form are what Names() reads from r.texts.
        DefaultParameters(FourCC("name"));
    }
    // Clears the global parameters so the next test does not inherit this one's criteria.
    void TearDown() override { ClearSearchParameters(); }
    TempDir dir_;
};

// One file per store, each of type TEXT, creator ttxt, label value 6 (red).
TEST_F(FinderCriteria, EveryStoreIsRead) {
    // The label value is shifted one bit into the flags argument: 6 << 1 = 12 here and 2 << 1 = 4
    // for other. The other file shares none of the codes or the label with info.
    const std::string info = FinderInfo(6 << 1, "TEXT", "ttxt");
    const std::string other = FinderInfo(2 << 1, "APPL", "MSWD");
    // Each name below is one store holding the same info: an attribute, a "._" sidecar, a file in
    // .AppleDouble, a netatalk attribute and a Samba stream.
    WriteFile(dir_ / "xattr", "x");
    ASSERT_TRUE(SetXattr(dir_ / "xattr", "user.com.apple.FinderInfo", info));
    WriteFile(dir_ / "sidecar", "x");
    WriteFile(dir_ / "._sidecar", AppleDoubleWithFinderInfo(info));
    WriteFile(dir_ / "adouble", "x");
    MakeDir(dir_ / ".AppleDouble");
    WriteFile(dir_ / ".AppleDouble/adouble", AppleDoubleWithFinderInfo(info));
    WriteFile(dir_ / "netatalk", "x");
    ASSERT_TRUE(
        SetXattr(dir_ / "netatalk", "user.org.netatalk.Metadata", AppleDoubleWithFinderInfo(info)));
    WriteFile(dir_ / "samba", "x");
    ASSERT_TRUE(SetXattr(dir_ / "samba", "user.DosStream.AFP_AfpInfo:$DATA", AfpInfo(info)));
    // other has different information, plain has none at all, and redfolder is a folder, which
    // only the rows asking for folders can see.
    WriteFile(dir_ / "other", "x");
    ASSERT_TRUE(SetXattr(dir_ / "other", "user.com.apple.FinderInfo", other));
    WriteFile(dir_ / "plain", "x");
    MakeDir(dir_ / "redfolder");
    ASSERT_TRUE(SetXattr(dir_ / "redfolder", "user.com.apple.FinderInfo", info));

    // The five files carrying info, which every row matching TEXT, ttxt or label 6 must find.
    const std::set<std::string> stores = {"xattr", "sidecar", "adouble", "netatalk", "samba"};
    // set applies one criterion to fresh parameters; folders feeds wantFolders. With "APPLtext",
    // other comes in through APPL and the five stores through text folded to TEXT.
    struct Row {
        const char* name;
        void (*set)(SearchParametersRecord&);
        bool folders;
        std::set<std::string> expected;
    } rows[] = {
        {"type TEXT",
         [](SearchParametersRecord& p) { SetCodes(p.fileTypes, &p.fileTypeOp, "TEXT", kOpIs); },
         false, stores},
        {"type 'text' folds to TEXT",
         [](SearchParametersRecord& p) { SetCodes(p.fileTypes, &p.fileTypeOp, "APPLtext", kOpIs); },
         false,
         {"xattr", "sidecar", "adouble", "netatalk", "samba", "other"}},
        {"creator ttxt",
         [](SearchParametersRecord& p) { SetCodes(p.creators, &p.creatorOp, "ttxt", kOpIs); },
         false, stores},
        {"creator not ttxt",
         [](SearchParametersRecord& p) { SetCodes(p.creators, &p.creatorOp, "ttxt", kOpIsNot); },
         false,
         {"other", "plain"}},
        {"a code across two listed codes",
         [](SearchParametersRecord& p) { SetCodes(p.creators, &p.creatorOp, "xxxtttxt", kOpIs); },
         false,
         {"xattr", "sidecar", "adouble", "netatalk", "samba"}},
        {"label red, files and folders",
         [](SearchParametersRecord& p) {
             // The criterion takes the bare label value 6, not the shifted 12 written into the
             // flags.
             p.label = 6;
             p.labelOp = kOpIs;
         },
         true,
         {"xattr", "sidecar", "adouble", "netatalk", "samba", "redfolder"}},
        {"label none",
         [](SearchParametersRecord& p) {
             // Only plain, which has no Finder information, has label 0; other keeps its label 2
             // and stays out.
             p.label = 0;
             p.labelOp = kOpIs;
         },
         false,
         {"plain"}},
        {"label is not red",
         [](SearchParametersRecord& p) {
             // other (label 2) and plain (no label) pass; redfolder is not listed because folders
             // are off in this row.
             p.label = 6;
             p.labelOp = kOpIsNot;
         },
         false,
         {"other", "plain"}},
    };
    // Each row resets the parameters first, so no criterion from an earlier row carries over.
    for (const Row& row : rows) {
        DefaultParameters(FourCC("name"));
        SearchParameters.wantFolders = row.folders;
        row.set(SearchParameters);
        // No expected set holds "._sidecar" or ".AppleDouble", so the walk must not report the
        // metadata stores themselves as items.
        const WalkResult r = Walk(dir_.path());
        EXPECT_EQ(r.err, noErr) << row.name;
        EXPECT_EQ(Names(r), row.expected) << row.name;
    }
}

// Each file gets its Finder information in the xattr store, and the rows check every kind with is
// and is not. The asymmetry is that some files meet neither a kind nor its negation.
TEST_F(FinderCriteria, KindsTheirSetsAndTheAsymmetry) {
    struct File {
        const char* name;
        const char* type;
        const char* creator;
        unsigned flags;
        bool fonts;  // a resource fork with a 'FOND'
    } files[] = {
        {"Plain.txt", "TEXT", "ttxt", 0, false},
        {"Tool.app", "TEXT", "ttxt", 0, false},
        {"Song.aiff", "TEXT", "ttxt", 0, false},
        {"Sound", "AIFF", "SNDM", 0, false},
        {"AliasToDoc", "TEXT", "ttxt", kIsAlias, false},
        {"AliasToFolder", "fdrp", "MACS", kIsAlias, false},
        {"EmptySuitcase", "FFIL", "DMOV", 0, false},
        {"Suitcase", "FFIL", "DMOV", 0, true},
        {"Type1", "LWFN", "ASPF", 0, false},
        {"Face.DFONT", "\0\0\0\0", "\0\0\0\0", 0, false},
        {"Clip", "TEXT", "drag", 0, false},
        {"Panel", "APPC", "ttxt", 0, false},
        {"Ext", "shlb", "ttxt", 0, false},
        {"Letter", "TEXT", "ttxt", 0x0200, false},
        {"Pad", "TEXT", "ttxt", kIsStationery, false},
    };
    // Tool.app and Song.aiff carry the same TEXT/ttxt information as Plain.txt, yet APPL and sfil
    // find them and not Plain.txt, so these kinds also go by the name's extension. Face.DFONT has
    // all-zero codes and is found as a font the same way.
    for (const File& f : files) {
        WriteFile(dir_ / f.name, "data");
        ASSERT_TRUE(SetXattr(dir_ / f.name, "user.com.apple.FinderInfo",
                             FinderInfo(f.flags, f.type, f.creator)));
        // Only Suitcase gets a fork, with one FOND resource of id 128; EmptySuitcase has the same
        // codes and no fork, and is left out of both font rows.
        if (f.fonts) {
            ASSERT_TRUE(SetXattr(dir_ / f.name, "user.com.apple.ResourceFork",
                                 Bytes(metatest::MakeResourceFork(
                                     {{"FOND", 128, metatest::FromString("font"), ""}}))));
        }
    }
    // Its .app ending would suit APPL, yet it appears in every row alike.
    MakeDir(dir_ / "Folder.app");  // folders are never tested for kind

    // The kind is held as a reference to a five-byte literal, so FourCC receives exactly four
    // characters and a terminator.
    struct Row {
        const char (&kind)[5];
        SInt16 op;
        std::set<std::string> expected;
    } rows[] = {
        {"APPL", kOpIs, {"Tool.app"}},
        {"sfil", kOpIs, {"Song.aiff", "Sound"}},
        {"alis", kOpIs, {"AliasToFolder"}},
        // An alias to a document meets neither condition.
        {"alis",
         kOpIsNot,
         {"Plain.txt", "Tool.app", "Song.aiff", "Sound", "EmptySuitcase", "Suitcase", "Type1",
          "Face.DFONT", "Clip", "Panel", "Ext", "Letter", "Pad"}},
        {"font", kOpIs, {"Suitcase", "Type1", "Face.DFONT"}},
        // A suitcase without font resources meets neither condition.
        {"font",
         kOpIsNot,
         {"Plain.txt", "Tool.app", "Song.aiff", "Sound", "AliasToDoc", "AliasToFolder", "Clip",
          "Panel", "Ext", "Letter", "Pad"}},
        {"clip", kOpIs, {"Clip"}},
        {"cdev", kOpIs, {"Panel"}},
        {"INIT", kOpIs, {"Ext"}},
        {"letr", kOpIs, {"Letter"}},
        {"stat", kOpIs, {"Pad"}},
        {"docu", kOpIs, {"Plain.txt"}},
        {"docu",
         kOpIsNot,
         {"Tool.app", "Song.aiff", "Sound", "AliasToDoc", "AliasToFolder", "EmptySuitcase",
          "Suitcase", "Type1", "Face.DFONT", "Clip", "Panel", "Ext", "Letter", "Pad"}},
        {"wxyz",
         kOpIs,
         {"Plain.txt", "Tool.app", "Song.aiff", "Sound", "AliasToDoc", "AliasToFolder",
          "EmptySuitcase", "Suitcase", "Type1", "Face.DFONT", "Clip", "Panel", "Ext", "Letter",
          "Pad"}},
    };
    // wantFolders is true in every row so that Folder.app shows up and proves folders skip the
    // kind test. The unknown kind wxyz passes every file.
    for (const Row& row : rows) {
        DefaultParameters(FourCC("name"));
        SearchParameters.wantFolders = true;
        SearchParameters.fileKind = FourCC(row.kind);
        SearchParameters.kindOp = row.op;
        const WalkResult r = Walk(dir_.path());
        std::set<std::string> expected = row.expected;
        expected.insert("Folder.app");  // folders are never tested for kind
        EXPECT_EQ(r.err, noErr) << row.kind << " " << row.op;
        EXPECT_EQ(Names(r), expected) << row.kind << " " << row.op;
    }
}

// Builds four files, each with a one-resource fork of the given type and id 1. Only the three font
// types should make HasFontResources answer true, and vers, a resource of another type, should
// not.
TEST(FontProbe, CountsPostFondAndNfnt) {
    TempDir dir;
    if (!SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user extended attributes here";
    const char* types[] = {"POST", "FOND", "NFNT", "vers"};
    for (const char* type : types) {
        const std::string path = dir / type;
        WriteFile(path, "x");
        ASSERT_TRUE(SetXattr(
            path, "user.com.apple.ResourceFork",
            Bytes(metatest::MakeResourceFork({{type, 1, metatest::FromString("data"), ""}}))));
        // The path goes through an FSRef to the FSSpec that HasFontResources takes.
        FSRef ref;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr),
                  noErr);
        ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
        EXPECT_EQ(HasFontResources(&spec), std::string(type) != "vers") << type;
    }
}

}  // namespace
