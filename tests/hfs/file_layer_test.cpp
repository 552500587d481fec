// Images through the file layer's calls: the volume an image becomes, its
// FSRefs, FSSpecs, colon and POSIX paths, aliases, bulk reads in batches and
// resource forks, as the search and the front ends use them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hfs/HfsImages.h"
#include "meta/MetaTestSupport.h"
#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/MacRoman.h"
#include "platform/Memory.h"
#include "platform/posix/CatalogInternal.h"
#include "support/Fixtures.h"

namespace {

using hfstest::HfsDisk;
using hfstest::Quote;

// A failed conversion yields a marker text, so the mismatch shows in the assertion message.
std::string PathOf(const FSRef& ref) {
    std::string path;
    if (sw::posix::FSRefToPosixPath(ref, path) != noErr) return "<no path>";
    return path;
}

// Each marker names the step that failed: making the URL or getting its path text.
std::string Url(const FSRef& ref, CFURLPathStyle style) {
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    if (url == nullptr) return "<no url>";
    CFStringRef text = CFURLCopyFileSystemPath(url, style);
    CFRelease(url);
    if (text == nullptr) return "<no text>";
    std::string utf8;
    Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(text)),
                            static_cast<std::size_t>(CFStringGetLength(text))),
        &utf8);
    CFRelease(text);
    return utf8;
}

// A Str255-sized buffer: a length byte, then the Mac OS Roman bytes, which must be at most 255.
std::vector<unsigned char> Pascal(const std::string& roman) {
    std::vector<unsigned char> p(256, 0);
    p[0] = static_cast<unsigned char>(roman.size());
    std::memcpy(p.data() + 1, roman.data(), roman.size());
    return p;
}

std::string Utf8(const HFSUniStr255& name) {
    std::string out;
    Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name.unicode), name.length),
                &out);
    return out;
}

// The image is built once for the suite and read by every test, so no test may change it. Statics
// are pointers because they are created in SetUpTestSuite and freed in TearDownTestSuite.
class ImageFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new sw::test::TempDir;
        // A 1440-kilobyte HFS volume named "Old Disk".
        HfsDisk disk(*dir / "disk.hfs", "Old Disk", 1440);
        disk.Run("hmkdir :Folder :Many");
        // Notes gets the 5-byte data fork "notes" and a resource fork holding vers ID 1.
        disk.Put(":Folder:Notes", "TEXT", "ttxt", metatest::FromString("notes"),
                 metatest::MakeResourceFork({{"vers", 1, metatest::MakeVers("2.1", "2.1"), ""}}));
        // 300 entries: a folder read in three batches of at most 113.
        sw::test::MakeDir(*dir / "many");
        std::string names;
        // Names f1000 to f1299, made on the host and copied in with one hcopy -r call.
        for (int i = 0; i < 300; ++i) {
            const std::string name = "f" + std::to_string(1000 + i);
            sw::test::WriteFile(*dir / ("many/" + name), "x");
            names += " " + Quote(*dir / ("many/" + name));
        }
        disk.Run("hcopy -r" + names + " :Many:");
        // hls -1U is captured before unmounting: its line order is the catalog order that the
        // bulk-read test compares against.
        hlsMany = new std::string(disk.Run("hls -1U :Many"));
        disk.Unmount();
        // The path outlives disk: its destructor unmounts again, which does nothing now, and
        // removes only the home folder.
        image = new std::string(*dir / "disk.hfs");
    }
    static void TearDownTestSuite() {
        delete hlsMany;
        delete image;
        delete dir;
    }
    static sw::test::TempDir* dir;
    static std::string* image;
    static std::string* hlsMany;
};

sw::test::TempDir* ImageFiles::dir = nullptr;
std::string* ImageFiles::image = nullptr;
std::string* ImageFiles::hlsMany = nullptr;

// Opening the image file by path yields the root folder of a volume of its own. Its POSIX path
// gains a trailing slash, and its HFS-style name is the volume name.
TEST_F(ImageFiles, TheImageFileIsTheRootOfAVolumeOfItsOwn) {
    FSRef root;
    Boolean isFolder = false;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(image->c_str()), &root, &isFolder),
              noErr);
    EXPECT_TRUE(isFolder);
    EXPECT_TRUE(FSRefIsDirectory(&root));
    EXPECT_EQ(PathOf(root), *image + "/");
    EXPECT_EQ(Url(root, kCFURLHFSPathStyle), "Old Disk");
    FSSpec spec;
    HFSUniStr255 name;
    ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNone, nullptr, &name, &spec, nullptr), noErr);
    EXPECT_EQ(Utf8(name), "Old Disk");
    EXPECT_EQ(SInt32{spec.parID}, 1);  // a packed field: copied, not bound
    auto volume = sw::posix::FindVolume(spec.vRefNum);
    ASSERT_TRUE(volume.has_value());
    EXPECT_TRUE(volume->image);
    EXPECT_EQ(volume->mountPoint, *image + "/");
    // Named by path only: enumerating the mounted volumes does not list it.
    for (const sw::posix::Volume& v : sw::posix::ListVolumes())
        EXPECT_NE(v.vRefNum, SInt16{spec.vRefNum});
    // Without following a link named last (how results are found again),
    // the image file is the file it is.
    FSRef file;
    // With the leaf not followed, the same path names the plain image file.
    ASSERT_EQ(FSPathMakeRefWithOptions(reinterpret_cast<const UInt8*>(image->c_str()),
                                       kFSPathMakeRefDoNotFollowLeafSymlink, &file, &isFolder),
              noErr);
    EXPECT_FALSE(isFolder);
    EXPECT_EQ(PathOf(file), *image);
}

// Every way of naming an item inside the image leads to the same item.
TEST_F(ImageFiles, PathsSpecsRefsAndAliasesAgree) {
    // The root's path ends in "/", so items inside it are written with a double slash after the
    // image path.
    const std::string posix = *image + "//Folder/Notes";
    FSRef byPath;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(posix.c_str()), &byPath, nullptr),
              noErr);
    EXPECT_EQ(PathOf(byPath), posix);
    EXPECT_EQ(Url(byPath, kCFURLHFSPathStyle), "Old Disk:Folder:Notes");
    EXPECT_EQ(Url(byPath, kCFURLPOSIXPathStyle), posix);

    FSSpec bySpec;
    const auto colon = Pascal("Old Disk:Folder:Notes");
    // Volume 0 and directory 0 with a full colon path: the path alone names the item, starting
    // with the volume name.
    ASSERT_EQ(FSMakeFSSpec(0, 0, colon.data(), &bySpec), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bySpec.name + 1), bySpec.name[0]), "Notes");
    FSRef fromSpec;
    ASSERT_EQ(FSpMakeFSRef(&bySpec, &fromSpec), noErr);
    // The same item reached two ways gives byte-identical FSRefs.
    EXPECT_EQ(std::memcmp(&fromSpec, &byPath, sizeof fromSpec), 0);

    // Case is ignored, as on the volume itself.
    const auto upper = Pascal("OLD DISK:FOLDER:notes");
    FSSpec upperSpec;
    ASSERT_EQ(FSMakeFSSpec(0, 0, upper.data(), &upperSpec), noErr);
    EXPECT_EQ(std::memcmp(&upperSpec, &bySpec, sizeof bySpec), 0);

    AliasHandle alias = nullptr;
    ASSERT_EQ(NewAlias(nullptr, &bySpec, &alias), noErr);
    FSSpec resolved;
    // It starts true so the call must clear it: an alias that resolves to the same item reports no
    // change.
    Boolean changed = true;
    ASSERT_EQ(ResolveAlias(nullptr, alias, &resolved, &changed), noErr);
    EXPECT_FALSE(changed);
    EXPECT_EQ(std::memcmp(&resolved, &bySpec, sizeof bySpec), 0);
    DisposeHandle(alias);

    FSRef parent;
    ASSERT_EQ(FSGetCatalogInfo(&byPath, kFSCatInfoNone, nullptr, nullptr, nullptr, &parent), noErr);
    EXPECT_EQ(PathOf(parent), *image + "//Folder");

    struct Missing {
        std::string path;
        OSErr err;
    } missing[] = {{*image + "//Folder/Nope", fnfErr},
                   {*image + "//Nope/Notes", dirNFErr},
                   {*image + "//Folder/Notes/Deeper", dirNFErr}};
    for (const auto& m : missing) {
        SCOPED_TRACE(m.path);
        FSRef ref;
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(m.path.c_str()), &ref, nullptr),
                  m.err);
    }
    // A missing item in an existing folder still gets its FSSpec.
    FSSpec absent;
    const auto absentPath = Pascal("Old Disk:Folder:Later");
    // The call fails with fnfErr yet still fills in the parent ID and leaf name.
    EXPECT_EQ(FSMakeFSSpec(0, 0, absentPath.data(), &absent), fnfErr);
    EXPECT_EQ(SInt32{absent.parID}, SInt32{bySpec.parID});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(absent.name + 1), absent.name[0]), "Later");
}

TEST_F(ImageFiles, BulkReadsComeInCatalogOrderInBatches) {
    const std::string many = *image + "//Many";
    FSRef folder;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(many.c_str()), &folder, nullptr), noErr);
    FSIterator iterator = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
    std::vector<FSCatalogInfo> infos(113);
    std::vector<FSRef> refs(113);
    std::vector<HFSUniStr255> names(113);
    std::vector<UInt32> batches;
    std::string listed;
    OSErr err = noErr;
    // The loop ends at the first non-noErr result. The final partial batch comes back together
    // with errFSNoMoreItems.
    while (err == noErr) {
        UInt32 count = 0;
        err = FSGetCatalogInfoBulk(iterator, 113, &count, nullptr,
                                   kFSCatInfoNodeFlags | kFSCatInfoFinderInfo | kFSCatInfoDataSizes,
                                   infos.data(), refs.data(), nullptr, names.data());
        batches.push_back(count);
        for (UInt32 i = 0; i < count; ++i) {
            listed += Utf8(names[i]) + "\n";
            // Every copied file holds "x", one byte.
            EXPECT_EQ(infos[i].dataLogicalSize, 1u);
            EXPECT_EQ(PathOf(refs[i]), many + "/" + Utf8(names[i]));
        }
    }
    EXPECT_EQ(err, errFSNoMoreItems);
    // 300 entries in calls of 113: 113 + 113 + 74.
    EXPECT_EQ(batches, (std::vector<UInt32>{113, 113, 74}));
    EXPECT_EQ(listed, *hlsMany);  // hls -U lists in catalog order
    EXPECT_EQ(FSCloseIterator(iterator), noErr);
    // A closed iterator is gone, so closing it again fails.
    EXPECT_EQ(FSCloseIterator(iterator), errFSIteratorNotFound);
    // A file is no folder to iterate.
    const std::string notes = *image + "//Folder/Notes";
    FSRef file;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(notes.c_str()), &file, nullptr), noErr);
    EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &iterator), errFSNotAFolder);
}

TEST_F(ImageFiles, ResourceForksAndCommentsComeFromTheImage) {
    // Colon paths name the image's volume once the process has it open.
    FSRef root;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(image->c_str()), &root, nullptr), noErr);
    FSSpec notes;
    const auto colon = Pascal("Old Disk:Folder:Notes");
    ASSERT_EQ(FSMakeFSSpec(0, 0, colon.data(), &notes), noErr);
    const ResFileRefNum file = FSpOpenResFile(&notes, fsRdPerm);
    // -1 means the open failed; ResError explains why.
    ASSERT_NE(file, -1) << ResError();
    // Get1Resource looks only in the current resource file, the one just opened.
    Handle vers = Get1Resource(FourCC("vers"), 1);
    ASSERT_NE(vers, nullptr);
    EXPECT_EQ(GetHandleSize(vers), static_cast<Size>(metatest::MakeVers("2.1", "2.1").size()));
    ReleaseResource(vers);
    CloseResFile(file);

    FSSpec folder;
    const auto folderPath = Pascal("Old Disk:Folder");
    ASSERT_EQ(FSMakeFSSpec(0, 0, folderPath.data(), &folder), noErr);
    // A folder has no resource fork to open.
    EXPECT_EQ(FSpOpenResFile(&folder, fsRdPerm), -1);

    DTPBRec pb{};
    pb.ioVRefNum = notes.vRefNum;
    // Gets the desktop database of the image's volume; the same record then asks for Notes's
    // comment, which it does not have.
    ASSERT_EQ(PBDTGetPath(&pb), noErr);
    char buffer[200];
    pb.ioNamePtr = notes.name;
    pb.ioDirID = notes.parID;
    pb.ioDTBuffer = buffer;
    pb.ioDTReqCount = sizeof buffer;
    EXPECT_EQ(PBDTGetCommentSync(&pb), afpItemNotFound);
}

// HFS+ names without a Mac OS Roman form get a mangled FSSpec name that
// still finds them.
TEST(HybridFiles, NamesWithoutARomanFormKeepTheirFSSpec) {
    sw::test::TempDir dir;
    sw::test::MakeDir(dir / "tree");
    sw::test::WriteFile(dir / "tree/日本語.txt", "j");
    sw::test::WriteFile(dir / "tree/Café", "c");
    hfstest::Shell("xorriso -as mkisofs -quiet -hfsplus -V Hybrid -o " + Quote(dir / "hybrid.iso") +
                   " " + Quote(dir / "tree"));
    struct Case {
        const char* name;
        bool roman;
    } cases[] = {{"日本語.txt", false}, {"Café", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FSSpec spec;
        FSRef listed;
        bool found = false;
        FSRef root;
        const std::string rootPath = dir / "hybrid.iso";
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(rootPath.c_str()), &root, nullptr),
                  noErr);
        FSIterator it = nullptr;
        ASSERT_EQ(FSOpenIterator(&root, kFSIterateFlat, &it), noErr);
        std::vector<FSRef> refs(113);
        std::vector<FSSpec> specs(113);
        UInt32 count = 0;
        // One call reads up to 113 root entries, with refs and specs side by side.
        FSGetCatalogInfoBulk(it, 113, &count, nullptr, kFSCatInfoNone, nullptr, refs.data(),
                             specs.data(), nullptr);
        FSCloseIterator(it);
        std::string roman;
        // In the non-Roman case the converted text is never compared; "x" only keeps the ASSERT
        // meaningful.
        ASSERT_TRUE(Utf8ToMacRoman(c.roman ? c.name : "x", &roman));
        for (UInt32 i = 0; i < count; ++i) {
            const std::string specName(reinterpret_cast<char*>(specs[i].name + 1),
                                       specs[i].name[0]);
            const bool mangled = specName.find('#') != std::string::npos;
            // A Roman name must match exactly; otherwise the entry is taken when its FSSpec name
            // carries the '#' of a mangled form.
            if (c.roman ? specName != roman : !mangled) continue;
            spec = specs[i];
            listed = refs[i];
            found = true;
        }
        ASSERT_TRUE(found);
        FSRef ref;
        ASSERT_EQ(FSpMakeFSRef(&spec, &ref), noErr);
        EXPECT_EQ(std::memcmp(&ref, &listed, sizeof ref), 0);
    }
}

}  // namespace
