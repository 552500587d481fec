// FSpOpenResFile and friends, and the desktop-database comment calls, over real files in a
// scratch volume.
#include <gtest/gtest.h>

#include <cstring>

#include "MetaTestSupport.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/posix/CatalogInternal.h"

using namespace metatest;

namespace {

// Registers the scratch folder as a volume named Scratch so that paths inside it can become
// FSSpecs, and clears the table before the base class removes the folder.
class ScratchVolume : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        sw::posix::SetVolumeTableForTesting({{"Scratch", dir_.string()}});
    }
    void TearDown() override {
        sw::posix::SetVolumeTableForTesting({});
        ScratchDir::TearDown();
    }
    // Uses EXPECT rather than ASSERT, so if the conversion fails the test continues with a zeroed
    // spec.
    FSSpec Spec(const std::string& rel) {
        FSSpec spec{};
        EXPECT_EQ(sw::posix::PosixPathToFSSpec((dir_ / rel).string(), spec), noErr) << rel;
        return spec;
    }
};

using ResourceManager = ScratchVolume;

// Reads a Pascal string whose first byte holds its length.
std::string Pascal(const unsigned char* p) {
    return std::string(p + 1, p + 1 + p[0]);
}

TEST_F(ResourceManager, VersionAndCountsFromASidecarFork) {
    WriteFile("App", FromString("binary"));
    // The fork holds an unnamed vers 1 and a FOND 128 named Font, and it reaches the file only
    // through entry 2 of the "._" sidecar.
    Bytes fork = MakeResourceFork(
        {{"vers", 1, MakeVers("1.0.2", "1.0.2 long"), ""}, {"FOND", 128, {0, 1}, "Font"}});
    WriteFile("._App", MakeAppleDouble({{9, FinderInfo("APPL", "abcd", 0)}, {2, fork}}));
    FSSpec spec = Spec("App");
    ResFileRefNum ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_NE(ref, -1) << ResError();
    EXPECT_EQ(ResError(), noErr);
    Handle vers = Get1Resource(FourCC("vers"), 1);
    ASSERT_NE(vers, nullptr);
    EXPECT_EQ(GetHandleSize(vers), static_cast<Size>(MakeVers("1.0.2", "1.0.2 long").size()));
    const auto* bytes = reinterpret_cast<const unsigned char*>(*vers);
    EXPECT_EQ(Pascal(bytes + 6), "1.0.2");
    ReleaseResource(vers);
    // A missing resource id returns null and sets resNotFound, although the type itself is
    // present.
    EXPECT_EQ(Get1Resource(FourCC("vers"), 2), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(Count1Resources(FourCC("FOND")), 1);
    EXPECT_EQ(Count1Resources(FourCC("POST")), 0);
    CloseResFile(ref);
    // With no resource file open, counting finds nothing instead of failing.
    EXPECT_EQ(Count1Resources(FourCC("FOND")), 0) << "no file is open any more";
}

TEST_F(ResourceManager, TheMostRecentlyOpenedFileIsCurrent) {
    WriteFile("A", {});
    WriteFile("B", {});
    WriteFile("._A", MakeAppleDouble({{2, MakeResourceFork({{"POST", 501, {1, 0}, ""}})}}));
    WriteFile("._B", MakeAppleDouble({{2, MakeResourceFork({{"NFNT", 9, {0}, ""}})}}));
    FSSpec a = Spec("A"), b = Spec("B");
    ResFileRefNum ra = FSpOpenResFile(&a, fsRdPerm);
    ResFileRefNum rb = FSpOpenResFile(&b, fsRdPerm);
    ASSERT_NE(ra, -1);
    ASSERT_NE(rb, -1);
    EXPECT_NE(ra, rb);
    // B was opened last, so it is the current file, and the POST resource in A is not searched.
    EXPECT_EQ(Count1Resources(FourCC("POST")), 0) << "only the current file is searched";
    EXPECT_EQ(Count1Resources(FourCC("NFNT")), 1);
    CloseResFile(rb);
    // Closing B makes A the current file again.
    EXPECT_EQ(Count1Resources(FourCC("POST")), 1);
    CloseResFile(ra);
    CloseResFile(ra);
    EXPECT_EQ(ResError(), resFNotFound) << "closing twice";
}

TEST_F(ResourceManager, FailuresReturnMinusOneAndSayWhy) {
    WriteFile("NoFork", FromString("x"));
    WriteFile("Corrupt", FromString("x"));
    Bytes fork = MakeResourceFork({{"vers", 1, MakeVers("1", "1"), ""}});
    // Left without an existing comment: the reason for this line is already given inline.
    Put32(fork, 4, 0x7FFFFFFF);  // map offset beyond the fork
    WriteFile("._Corrupt", MakeAppleDouble({{2, fork}}));
    FSSpec none = Spec("NoFork"), corrupt = Spec("Corrupt");
    // A file with no sidecar and no fork attribute reports eofErr, as an empty fork does.
    EXPECT_EQ(FSpOpenResFile(&none, fsRdPerm), -1);
    EXPECT_EQ(ResError(), eofErr);
    EXPECT_EQ(FSpOpenResFile(&corrupt, fsRdPerm), -1);
    EXPECT_EQ(ResError(), mapReadErr);
    EXPECT_EQ(FSpOpenResFile(nullptr, fsRdPerm), -1);
    EXPECT_EQ(ResError(), paramErr);
    // Any permission other than fsRdPerm is refused; ResError is not checked for this case.
    EXPECT_EQ(FSpOpenResFile(&none, 3), -1) << "write access is not offered";
    // The spec is made while the file still exists, so the open reaches the file system and
    // reports fnfErr once the file has been removed.
    FSSpec gone = Spec("NoFork");
    std::filesystem::remove(dir_ / "NoFork");
    EXPECT_EQ(FSpOpenResFile(&gone, fsRdPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
}

TEST_F(ResourceManager, ForkFromTheResourceForkAttribute) {
    WriteFile("Tool", FromString("x"));
    Bytes fork = MakeResourceFork({{"vers", 1, MakeVers("3.1", "3.1"), ""}});
    // Only the attribute holds the fork here; no sidecar is written.
    SKIP_WITHOUT_USER_XATTRS(SetXattr("Tool", "user.com.apple.ResourceFork", fork));
    FSSpec spec = Spec("Tool");
    ResFileRefNum ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_NE(ref, -1) << ResError();
    Handle vers = Get1Resource(FourCC("vers"), 1);
    ASSERT_NE(vers, nullptr);
    EXPECT_EQ(Pascal(reinterpret_cast<const unsigned char*>(*vers) + 6), "3.1");
    ReleaseResource(vers);
    CloseResFile(ref);
}

using DesktopComments = ScratchVolume;

// The three desktop-database calls in the order a reader makes them.
OSErr PBDTGetCommentForItem(const FSSpec* spec, Str255 comment) {
    // Clearing the length first means every failure leaves an empty string, which the None case
    // checks after filling the buffer with x.
    comment[0] = 0;
    DTPBRec pb{};
    pb.ioVRefNum = spec->vRefNum;
    // PBDTGetPath must succeed for the spec's volume; otherwise its error is returned before the
    // comment is requested.
    if (OSErr err = PBDTGetPath(&pb); err != noErr) return err;
    pb.ioNamePtr = const_cast<StringPtr>(spec->name);
    pb.ioDirID = spec->parID;
    // The text lands after the length byte, and the request of 255 matches what a Str255 can hold
    // past that byte.
    pb.ioDTBuffer = reinterpret_cast<Ptr>(comment + 1);
    pb.ioDTReqCount = 255;
    const OSErr err = PBDTGetCommentSync(&pb);
    if (err == noErr) comment[0] = static_cast<unsigned char>(pb.ioDTActCount);
    // The flush is checked whenever the path lookup succeeded, even when getting the comment
    // failed.
    EXPECT_EQ(PBDTFlushSync(&pb), noErr);
    return err;
}

TEST_F(DesktopComments, CommentFromTheSidecarCutToStr255) {
    WriteFile("Short", {});
    WriteFile("._Short", MakeAppleDouble({{4, FromString("Budget \x8E draft")}}));  // Roman é
    WriteFile("Long", {});
    // A 300-byte comment comes back cut to 255, the most that fits.
    WriteFile("._Long", MakeAppleDouble({{4, Bytes(300, 'c')}}));
    WriteFile("None", {});
    Str255 comment;
    FSSpec s = Spec("Short");
    ASSERT_EQ(PBDTGetCommentForItem(&s, comment), noErr);
    EXPECT_EQ(Pascal(comment), "Budget \x8E draft");
    FSSpec l = Spec("Long");
    ASSERT_EQ(PBDTGetCommentForItem(&l, comment), noErr);
    EXPECT_EQ(comment[0], 255);
    FSSpec n = Spec("None");
    std::memset(comment, 'x', sizeof comment);
    // A file with no sidecar reports afpItemNotFound, not fnfErr.
    EXPECT_EQ(PBDTGetCommentForItem(&n, comment), afpItemNotFound);
    EXPECT_EQ(comment[0], 0);
    FSSpec missing = s;  // the same folder, a name it does not hold
    // Keeps the volume and parent folder of Short but uses a seven-character name that the folder
    // does not hold, which gives fnfErr.
    std::memcpy(missing.name, "\x07Missing", 8);
    EXPECT_EQ(PBDTGetCommentForItem(&missing, comment), fnfErr);
    DTPBRec unknown{};
    unknown.ioVRefNum = 32000;
    EXPECT_EQ(PBDTGetPath(&unknown), nsvErr);
}

TEST_F(DesktopComments, FolderCommentFromNetatalkParentFile) {
    MakeDir("Projects/.AppleDouble");
    // A folder's comment comes from .Parent inside its .AppleDouble folder; no "._" sidecar
    // exists.
    WriteFile("Projects/.AppleDouble/.Parent", MakeAppleDouble({{4, FromString("active")}}));
    Str255 comment;
    FSSpec spec = Spec("Projects");
    ASSERT_EQ(PBDTGetCommentForItem(&spec, comment), noErr);
    EXPECT_EQ(Pascal(comment), "active");
}

}  // namespace
