// The catalog over real temporary trees: bulk reads, identities, paths,
// volumes and error codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"
#include "support/Fixtures.h"

using namespace sw::posix;
using sw::test::MakeDir;
using sw::test::Symlink;
using sw::test::TempDir;
using sw::test::WriteFile;

namespace {

// One listed entry as List keeps it: the name both as the listed UTF-16 text and converted back to
// POSIX bytes, the node flags, the Finder type and creator when read, and copies of the catalog
// info, ref and spec from the same batch slot.
struct Item {
    std::string name;  // POSIX bytes, from the listed UTF-16 name
    // The listed HFSUniStr255 text as it came, so tests can compare the HFS form (such as "a/b")
    // with the POSIX name ("a:b").
    std::u16string unicode;
    UInt16 nodeFlags = 0;
    OSType type = 0;
    OSType creator = 0;
    // A copy taken after the batch; any lazily loaded part of it reads as zeros once the next bulk
    // call has run, which is why type and creator are read into the fields above first.
    FSCatalogInfo info{};
    FSRef ref{};
    FSSpec spec{};
};

struct Listing {
    // Result of FSOpenIterator; when it is not noErr nothing is read and lastErr stays noErr.
    OSErr openErr = noErr;
    // Result of the last FSGetCatalogInfoBulk call; a complete walk ends with errFSNoMoreItems,
    // while any other error stops the loop early.
    OSErr lastErr = noErr;
    std::vector<Item> items;
};

// Walks one folder as the search engine does: batches of `batch`, Finder
// information read while the batch is current.
Listing List(const FSRef& folder, FSCatalogInfoBitmap which = 0x0802, UInt32 batch = 113,
             bool readFinderInfo = true) {
    // Opens a flat iterator, reuses four parallel arrays of `batch` slots for every call, copies
    // each returned slot into an Item, stops on errFSNoMoreItems or another error, then closes the
    // iterator.
    Listing out;
    FSIterator it = nullptr;
    out.openErr = FSOpenIterator(&folder, kFSIterateFlat, &it);
    if (out.openErr != noErr) return out;
    std::vector<FSCatalogInfo> infos(batch);
    std::vector<FSRef> refs(batch);
    std::vector<FSSpec> specs(batch);
    std::vector<HFSUniStr255> names(batch);
    // The guard bounds the loop to 100000 calls, so an iterator that never reports the end cannot
    // hang the test.
    for (int guard = 0; guard < 100000; ++guard) {
        UInt32 n = 0;
        const OSErr err = FSGetCatalogInfoBulk(it, batch, &n, nullptr, which, infos.data(),
                                               refs.data(), specs.data(), names.data());
        out.lastErr = err;
        // A real error ends the walk without copying, since n is not relied on then;
        // errFSNoMoreItems still carries the final, possibly partial, batch handled below.
        if (err != noErr && err != errFSNoMoreItems) break;
        EXPECT_LE(n, batch);
        for (UInt32 i = 0; i < n; ++i) {
            Item item;
            item.unicode.assign(reinterpret_cast<const char16_t*>(names[i].unicode),
                                names[i].length);
            item.name = UnicodeToPosixName(names[i].unicode, names[i].length);
            item.nodeFlags = infos[i].nodeFlags;
            // Type and creator are read here, inside the loop, because the Finder information may
            // be loaded lazily and expires with the next bulk call; with readFinderInfo false or
            // the bit unset they stay 0.
            if (readFinderInfo && (which & kFSCatInfoFinderInfo)) {
                item.type = FSCatalogInfoFileType(&infos[i]);
                item.creator = FSCatalogInfoCreator(&infos[i]);
            }
            item.info = infos[i];
            item.ref = refs[i];
            item.spec = specs[i];
            out.items.push_back(item);
        }
        // Checked after the copy so the last batch, delivered together with errFSNoMoreItems, is
        // kept.
        if (err == errFSNoMoreItems) break;
    }
    // Reached on every path after a successful open, including the break on error.
    EXPECT_EQ(FSCloseIterator(it), noErr);
    return out;
}

// Resolves a POSIX path to a ref; an error records a failure without aborting, so a bad path
// yields a zeroed FSRef. isDir optionally receives whether the path is a folder.
FSRef RefOf(const std::string& path, bool* isDir = nullptr) {
    FSRef ref{};
    Boolean dir = false;
    const OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &dir);
    EXPECT_EQ(err, noErr) << path;
    if (isDir) *isDir = dir;
    return ref;
}

// Turns a ref back into a POSIX path through a 4096-byte buffer; on error it records a failure and
// returns an empty string, which then mismatches any expected path.
std::string PathOf(const FSRef& ref) {
    UInt8 buf[4096];
    const OSErr err = FSRefMakePath(&ref, buf, sizeof buf);
    EXPECT_EQ(err, noErr);
    return err == noErr ? std::string(reinterpret_cast<char*>(buf)) : std::string();
}

// Copies the UTF-16 characters out and converts them with UnicodeToBytes; a null string becomes
// "<null>" so a failed copy shows in the comparison.
std::string Utf8Of(CFStringRef s) {
    if (!s) return "<null>";
    const CFIndex n = CFStringGetLength(s);
    std::vector<UniChar> u(static_cast<std::size_t>(n));
    CFStringGetCharacters(s, CFRangeMake(0, n), u.data());
    return UnicodeToBytes(u.data(), u.size(), false);
}

// Builds a URL from the ref and asks for its path in the given style; the string and URL are
// released after conversion because both come from Create or Copy calls.
std::string CopyPath(const FSRef& ref, CFURLPathStyle style) {
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    if (!url) return "<no url>";
    CFStringRef s = CFURLCopyFileSystemPath(url, style);
    std::string out = Utf8Of(s);
    if (s) CFRelease(s);
    CFRelease(url);
    return out;
}

// The FSSpec name is a Pascal string: byte 0 holds the length and the text follows it.
std::string SpecName(const FSSpec& spec) {
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

// Builds a Pascal string, a length byte then the bytes; the length must fit in one byte, so
// callers pass only short strings.
std::vector<UInt8> Pascal(std::string_view s) {
    std::vector<UInt8> p(s.size() + 1);
    p[0] = static_cast<UInt8>(s.size());
    std::memcpy(p.data() + 1, s.data(), s.size());
    return p;
}

// A genuine AppleDouble sidecar with Finder information (type, creator).
std::string AppleDouble(std::string_view type, std::string_view creator) {
    // Built big-endian: two 4-byte header words, a 16-byte filler, a 2-byte entry count of 2, then
    // two 12-byte descriptors of ID, offset and length. The header ends at 26 + 24 = 50, so the
    // first entry's 32 bytes (type, creator, 24 zeros) fill 50 to 81, and the second descriptor
    // points at 82 with length 0.
    std::string d;
    auto be32 = [&](std::uint32_t v) {
        // Emits v's four bytes most significant first; for example 0x00020000 gives 00 02 00 00.
        for (int s = 24; s >= 0; s -= 8) d += static_cast<char>((v >> s) & 0xFF);
    };
    be32(0x00051607);
    be32(0x00020000);
    d += "Mac OS X        ";
    // Comma operator: appends the two bytes of the entry count, high byte first, giving 2.
    d += '\0', d += '\2';
    be32(9), be32(50), be32(32);
    be32(2), be32(82), be32(0);
    d += type;
    d += creator;
    d.append(24, '\0');
    return d;
}

// Restores the real mount table after a test that replaced it.
class VolumeTableGuard {
  public:
    // Installs the given name-to-mount-point table for the guard's lifetime; tests build the guard
    // before resolving refs, so volumes come from this table.
    explicit VolumeTableGuard(std::vector<std::pair<std::string, std::string>> table) {
        SetVolumeTableForTesting(std::move(table));
    }
    // An empty table brings back the real mount table, which the root and mount-table tests also
    // rely on.
    ~VolumeTableGuard() { SetVolumeTableForTesting({}); }
};

// The type and creator each symbolic link reports in these tests, whatever its target.
constexpr OSType kSlnk = FourCC("slnk");
constexpr OSType kRhap = FourCC("rhap");

}  // namespace

// --- Bulk reads -----------------------------------------------------------------

TEST(CatalogBulk, EveryEntryExactlyOnceAtBatchBoundaries) {
    // The counts sit on both sides of one and two full batches of List's default 113, plus the
    // empty folder; each count gets a fresh folder.
    for (int count : {0, 1, 112, 113, 114, 226, 227}) {
        TempDir dir;
        for (int i = 0; i < count; ++i) WriteFile(dir / ("f" + std::to_string(i)));
        const Listing l = List(RefOf(dir.path()));
        ASSERT_EQ(l.openErr, noErr) << count;
        EXPECT_EQ(l.lastErr, errFSNoMoreItems) << count;
        // A multiset, so a name delivered twice raises the total above count and shows as 2 in the
        // per-name check below.
        std::multiset<std::string> seen;
        for (const Item& it : l.items) seen.insert(it.name);
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(count)) << count;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(seen.count("f" + std::to_string(i)), 1u) << "count " << count << " f" << i;
        }
    }
}

// Listings that take several directory reads, with counts around the point
// where the first read is full: a read that ends early must never be taken
// for the end too soon.
TEST(CatalogBulk, FoldersOfSeveralDirectoryReadsAreListedWhole) {
    const std::string stem(240, 'n');  // 64 KB holds about 240 records of such names
    // Each name is 245 bytes (240 plus five digits); the counts straddle the point where one read
    // is full, and 1000 needs several reads.
    for (int count : {236, 239, 240, 241, 244, 1000}) {
        TempDir dir;
        for (int i = 0; i < count; ++i) WriteFile(dir / (stem + std::to_string(10000 + i)));
        const Listing l = List(RefOf(dir.path()));
        ASSERT_EQ(l.openErr, noErr) << count;
        EXPECT_EQ(l.lastErr, errFSNoMoreItems);
        std::set<std::string> seen;
        for (const Item& it : l.items) seen.insert(it.name);
        // Checking both the vector and the set tells duplicates apart from losses.
        EXPECT_EQ(l.items.size(), static_cast<std::size_t>(count)) << count;
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(count)) << count;
    }
}

TEST(CatalogBulk, SmallBatchesDeliverEverythingOnce) {
    TempDir dir;
    for (int i = 0; i < 10; ++i) WriteFile(dir / ("f" + std::to_string(i)));
    // A batch of 3 over 10 entries takes four calls delivering 3, 3, 3 and a final 1.
    const Listing l = List(RefOf(dir.path()), 0x0802, 3);
    EXPECT_EQ(l.items.size(), 10u);
    std::set<std::string> names;
    for (const Item& it : l.items) names.insert(it.name);
    EXPECT_EQ(names.size(), 10u);
}

TEST(CatalogBulk, FoldersFilesAndSymbolicLinks) {
    TempDir dir;
    MakeDir(dir / "folder");
    WriteFile(dir / "file", "hello");
    Symlink("file", dir / "link-to-file");
    Symlink("folder", dir / "link-to-folder");
    Symlink("nowhere", dir / "dangling");
    // Five entries: a folder, a 5-byte file and three links, one of them dangling.
    const Listing l = List(RefOf(dir.path()), 0x0802 | kFSCatInfoDataSizes);
    ASSERT_EQ(l.items.size(), 5u);
    std::map<std::string, Item> by;
    for (const Item& it : l.items) by[it.name] = it;
    EXPECT_EQ(by["folder"].nodeFlags & kFSNodeIsDirectoryMask, kFSNodeIsDirectoryMask);
    EXPECT_TRUE(FSRefIsDirectory(&by["folder"].ref));
    EXPECT_EQ(by["file"].nodeFlags, 0);
    EXPECT_EQ(by["file"].info.dataLogicalSize, 5u);
    // Links are never followed: each reports no directory flag and the link type and creator, even
    // the one to a folder and the dangling one.
    for (const char* link : {"link-to-file", "link-to-folder", "dangling"}) {
        EXPECT_EQ(by[link].nodeFlags, 0) << link;
        EXPECT_EQ(by[link].type, kSlnk) << link;
        EXPECT_EQ(by[link].creator, kRhap) << link;
        EXPECT_FALSE(FSRefIsDirectory(&by[link].ref)) << link;
    }
    // A link is a file: it cannot be iterated even when it points at a folder.
    FSIterator it = nullptr;
    EXPECT_EQ(FSOpenIterator(&by["link-to-folder"].ref, kFSIterateFlat, &it), errFSNotAFolder);
}

TEST(CatalogBulk, FinderInfoFromAttributeIsLazyAndExpiresWithTheBatch) {
    TempDir dir;
    if (!sw::test::SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user xattrs here";
    WriteFile(dir / "doc");
    // The raw 32-byte attribute: type and creator four bytes each, then 24 zeros.
    std::string fi = "TEXTttxt";
    fi.append(24, '\0');
    ASSERT_TRUE(sw::test::SetXattr(dir / "doc", "user.com.apple.FinderInfo", fi));

    FSIterator it = nullptr;
    const FSRef folder = RefOf(dir.path());
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr);
    FSCatalogInfo info[4];
    UInt32 n = 0;
    // One file and a batch of 4: the single entry and the end arrive from the same call.
    EXPECT_EQ(FSGetCatalogInfoBulk(it, 4, &n, nullptr, 0x0802, info, nullptr, nullptr, nullptr),
              errFSNoMoreItems);
    ASSERT_EQ(n, 1u);
    // Copied before anything is loaded, so the copy keeps the unloaded lazy state.
    FSCatalogInfo copy = info[0];
    EXPECT_NE(info[0].lazy, nullptr);
    EXPECT_EQ(FSCatalogInfoFileType(&info[0]), FourCC("TEXT"));
    EXPECT_EQ(FSCatalogInfoCreator(&info[0]), FourCC("ttxt"));
    // Reading the type loads the lazy data and clears the pointer, so the creator and later reads
    // come from the entry itself.
    EXPECT_EQ(info[0].lazy, nullptr);
    // The copy was not loaded before the next bulk call: it reads as zeros.
    EXPECT_EQ(FSGetCatalogInfoBulk(it, 4, &n, nullptr, 0x0802, info, nullptr, nullptr, nullptr),
              errFSNoMoreItems);
    // The second call returns nothing but still ends the batch the copy belonged to.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(FSCatalogInfoFileType(&copy), 0u);
    EXPECT_EQ(FSCloseIterator(it), noErr);
}

// The fork's size on demand agrees with the size a bulk read asks for, costs
// nothing past the stores when none shows a fork, and a stale entry gives the
// field (the entry's own data cannot be reached any more).
TEST(CatalogBulk, ResourceForkSizeOnDemandAgreesWithTheRequestedField) {
    TempDir dir;
    if (!sw::test::SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user xattrs here";
    WriteFile(dir / "plain", "data");
    WriteFile(dir / "forked", "data");
    ASSERT_TRUE(
        sw::test::SetXattr(dir / "forked", "user.com.apple.ResourceFork", std::string(300, 'r')));
    MakeDir(dir / "folder");
    Symlink("forked", dir / "link");
    // Expected fork sizes: only the file with the attribute has one; the folder and the link to
    // the forked file report 0.
    const std::map<std::string, UInt64> want = {
        {"plain", 0}, {"forked", 300}, {"folder", 0}, {"link", 0}};
    const FSRef folder = RefOf(dir.path());
    // The first pass leaves the resource-size bit out, the second asks for it; the on-demand size
    // must agree both times.
    for (const FSCatalogInfoBitmap which :
         {FSCatalogInfoBitmap{0x0802}, FSCatalogInfoBitmap{0x0802 | kFSCatInfoRsrcSizes}}) {
        FSIterator it = nullptr;
        ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr);
        FSCatalogInfo info[8];
        HFSUniStr255 names[8];
        UInt32 n = 0;
        ASSERT_EQ(FSGetCatalogInfoBulk(it, 8, &n, nullptr, which, info, nullptr, nullptr, names),
                  errFSNoMoreItems);
        ASSERT_EQ(n, want.size());
        for (UInt32 i = 0; i < n; ++i) {
            // The names here are ASCII, so each UTF-16 unit narrows to one byte.
            const std::string name(names[i].unicode, names[i].unicode + names[i].length);
            ASSERT_TRUE(want.count(name)) << name;
            const bool asked = which & kFSCatInfoRsrcSizes;
            EXPECT_EQ(FSCatalogInfoRsrcSize(&info[i]), want.at(name)) << name << " asked " << asked;
            if (asked) {
                EXPECT_EQ(info[i].rsrcLogicalSize, want.at(name)) << name;
            }
            // Only the forked file and the folder have fixed expectations about whether the stores
            // show a fork.
            const bool forkShown = FSCatalogInfoMetadataStores(&info[i]) & kFSStoreResourceFork;
            // ("plain" may show one where the volume keeps forks as "name/rsrc".)
            if (name == "forked") {
                EXPECT_TRUE(forkShown);
            }
            if (name == "folder") {
                EXPECT_FALSE(forkShown);
            }
        }
        ASSERT_EQ(FSCloseIterator(it), noErr);
        // After closing, each entry's on-demand size must equal whatever its field holds, since
        // the entry's own data can no longer be reached.
        for (UInt32 i = 0; i < n; ++i)
            EXPECT_EQ(FSCatalogInfoRsrcSize(&info[i]), info[i].rsrcLogicalSize) << "stale " << i;
    }
}

// Asked for sizes with the stores of the small files wanted, the stats and
// those stores are shared with the read-ahead thread: every entry must read
// as when the caller reads it alone, whichever side made its stat.
TEST(CatalogBulk, StoresReadWithTheSizesAgreeWithTheCallersOwnRead) {
    TempDir dir;
    if (!sw::test::SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user xattrs here";
    // A sidecar with Finder information and a resource fork of `fork` bytes.
    auto sidecar = [](std::string_view type, std::size_t fork) {
        std::string d = AppleDouble(type, "Kres");
        // Entry 2's descriptor (the fork) is at 38: ID, offset 82, then its length.
        const std::uint32_t length = static_cast<std::uint32_t>(fork);
        // The header is 26 bytes and descriptors are 12, so the second one starts at 38 and its
        // length word at 46, written big-endian; fork 9 writes 00 00 00 09.
        for (int i = 0; i < 4; ++i) d[46 + i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
        d.append(fork, 'r');
        return d;
    };
    struct Want {
        UInt64 rsrc;
        OSType type;
    };
    std::map<std::string, Want> want;
    // 120 entries with i % 6 choosing one of six kinds, 20 of each; sidecars are not keys in want,
    // so listing one fails the ASSERT below.
    for (int i = 0; i < 120; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 6) {
            case 0:  // small, nothing else
                WriteFile(dir / ("plain" + n), "data");
                want["plain" + n] = {0, 0};
                break;
            case 1: {  // small, fork and type in attributes
                WriteFile(dir / ("attr" + n), "data");
                ASSERT_TRUE(sw::test::SetXattr(dir / ("attr" + n), "user.com.apple.ResourceFork",
                                               std::string(300 + i, 'r')));
                std::string fi = "TEXTttxt";
                fi.append(24, '\0');
                ASSERT_TRUE(
                    sw::test::SetXattr(dir / ("attr" + n), "user.com.apple.FinderInfo", fi));
                want["attr" + n] = {UInt64(300 + i), FourCC("TEXT")};
                break;
            }
            case 2:  // small, fork and type in a sidecar
                WriteFile(dir / ("side" + n), "data");
                WriteFile(dir / ("._side" + n), sidecar("APPL", 7 + i));
                want["side" + n] = {UInt64(7 + i), FourCC("APPL")};
                break;
            case 3:  // too large for the stores to be wanted: read when asked
                WriteFile(dir / ("large" + n), std::string(200, 'x'));
                ASSERT_TRUE(sw::test::SetXattr(dir / ("large" + n), "user.com.apple.ResourceFork",
                                               std::string(50, 'r')));
                want["large" + n] = {50, 0};
                break;
            case 4:
                // Links target attr1, a typed file with a fork, yet each must report the link type
                // and no fork of its own.
                Symlink("attr1", dir / ("link" + n));
                want["link" + n] = {0, kSlnk};
                break;
            default:
                MakeDir(dir / ("folder" + n));
                want["folder" + n] = {0, 0};
        }
    }
    SetReadAheadForTesting(true);  // both sides make stats, whatever the machine's load
    const FSRef folder = RefOf(dir.path());
    // Twenty rounds repeat the walk because which side makes each stat can differ from run to run.
    for (int round = 0; round < 20; ++round) {
        FSIterator it = nullptr;
        ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr);
        // The 99 lies between the 4-byte small files and the 200-byte large ones.
        FSIteratorWillAskStores(it, 99);
        std::vector<FSCatalogInfo> info(200);
        std::vector<HFSUniStr255> names(200);
        UInt32 seen = 0;
        // Calls repeat until one returns something other than noErr; the ASSERT limits that to
        // errFSNoMoreItems.
        for (OSErr err = noErr; err == noErr;) {
            UInt32 n = 0;
            err = FSGetCatalogInfoBulk(it, 40, &n, nullptr, 0x0802 | kFSCatInfoDataSizes,
                                       info.data(), nullptr, nullptr, names.data());
            ASSERT_TRUE(err == noErr || err == errFSNoMoreItems) << err;
            for (UInt32 i = 0; i < n; ++i, ++seen) {
                const std::string name(names[i].unicode, names[i].unicode + names[i].length);
                ASSERT_TRUE(want.count(name)) << name;
                EXPECT_EQ(FSCatalogInfoRsrcSize(&info[i]), want.at(name).rsrc)
                    << name << " round " << round;
                EXPECT_EQ(FSCatalogInfoFileType(&info[i]), want.at(name).type)
                    << name << " round " << round;
            }
        }
        // All 120 entries arrive: sidecars stay hidden, and nothing is lost or delivered twice.
        EXPECT_EQ(seen, want.size());
        ASSERT_EQ(FSCloseIterator(it), noErr);
    }
}

TEST(CatalogBulk, SidecarsAreHiddenWhateverTheBatchOrder) {
    TempDir dir;
    // Enough entries that a file and its sidecar usually land in different batches.
    constexpr int kFiles = 150;
    // Each doc gets a valid sidecar typed TEST/Kres; the batch of 7 below scatters files and their
    // sidecars across many batches.
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "doc" + std::to_string(i);
        WriteFile(dir / name, "data");
        WriteFile(dir / ("._" + name), AppleDouble("TEST", "Kres"));
    }
    // Not AppleDouble content, so it must be listed as an ordinary file.
    WriteFile(dir / "._ordinary", "not an AppleDouble file at all, just text");
    MakeDir(dir / ".AppleDouble");
    // The typed count below needs doc0 to report TEST/Kres, so the XXXX/YYYY in this folder must
    // not show on it.
    WriteFile(dir / ".AppleDouble/doc0", AppleDouble("XXXX", "YYYY"));
    const Listing l = List(RefOf(dir.path()), 0x0802, 7);
    ASSERT_EQ(l.openErr, noErr);
    std::set<std::string> names;
    int typed = 0;
    for (const Item& it : l.items) {
        names.insert(it.name);
        if (it.type == FourCC("TEST") && it.creator == FourCC("Kres")) ++typed;
    }
    // 150 docs plus ._ordinary give 151 entries.
    EXPECT_EQ(l.items.size(), static_cast<std::size_t>(kFiles + 1));
    EXPECT_EQ(names.count("._ordinary"), 1u);
    EXPECT_EQ(names.count(".AppleDouble"), 0u);
    EXPECT_EQ(names.count("._doc0"), 0u);
    EXPECT_EQ(typed, kFiles);
}

TEST(CatalogBulk, DatesAndSizes) {
    TempDir dir;
    WriteFile(dir / "f", "12345");
    // times[0] is the access time and times[1] the modification time, 1234567890.5 seconds.
    const timespec times[2] = {{1000000000, 0}, {1234567890, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
    const Listing l = List(RefOf(dir.path()), 0x0802 | 0x00E0 | 0xC000);
    ASSERT_EQ(l.items.size(), 1u);
    const FSCatalogInfo& info = l.items[0].info;
    const UInt64 mod =
        (UInt64{info.contentModDate.highSeconds} << 32) | info.contentModDate.lowSeconds;
    // 1234567890 + 2082844800 = 3317412690, below 2^32, so highSeconds is 0 and the whole value
    // sits in lowSeconds.
    EXPECT_EQ(mod, 1234567890u + 2082844800u);
    // Half a second in 1/65536 units: 0.5 × 65536 = 32768 = 0x8000.
    EXPECT_EQ(info.contentModDate.fraction, 0x8000);
    EXPECT_EQ(info.dataLogicalSize, 5u);
    EXPECT_EQ(info.rsrcLogicalSize, 0u);
    // The creation time is checked only where statx reports a birth time for this file system.
    struct statx sx {};
    if (::statx(AT_FDCWD, (dir / "f").c_str(), 0, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
        EXPECT_TRUE(info.createDateKnown);
        const UInt64 created =
            (UInt64{info.createDate.highSeconds} << 32) | info.createDate.lowSeconds;
        EXPECT_EQ(created, static_cast<UInt64>(sx.stx_btime.tv_sec) + 2082844800u);
    }
}

TEST(CatalogBulk, OnlyRequestedFieldsAreFilled) {
    TempDir dir;
    WriteFile(dir / "f", "12345");
    // Only node flags are asked for, so sizes, dates and the lazy pointer must stay zero.
    const Listing l = List(RefOf(dir.path()), kFSCatInfoNodeFlags);
    ASSERT_EQ(l.items.size(), 1u);
    EXPECT_EQ(l.items[0].info.dataLogicalSize, 0u);
    EXPECT_EQ(l.items[0].info.contentModDate.lowSeconds, 0u);
    EXPECT_EQ(l.items[0].info.lazy, nullptr);
}

TEST(CatalogDates, UnixToUTCDateTime) {
    // Unix time 0 maps to 2082844800 seconds in the 1904-based count.
    const UTCDateTime epoch = UTCDateTimeFromUnix(0, 0);
    EXPECT_EQ(epoch.highSeconds, 0);
    EXPECT_EQ(epoch.lowSeconds, 2082844800u);
    EXPECT_EQ(epoch.fraction, 0);
    const UTCDateTime later =
        UTCDateTimeFromUnix(4294967296LL, 250000000);  // past 2^32 in 1904 terms
    EXPECT_EQ(later.highSeconds, 1);
    EXPECT_EQ(later.lowSeconds, 2082844800u);
    EXPECT_EQ(later.fraction, 16384);
    // -3000000000 + 2082844800 is negative, so both words clamp to 0.
    const UTCDateTime before = UTCDateTimeFromUnix(-3000000000LL, 0);  // before 1904: clamped
    EXPECT_EQ(before.highSeconds, 0);
    EXPECT_EQ(before.lowSeconds, 0u);
}

// --- Errors ---------------------------------------------------------------------------

TEST(CatalogErrors, FileGivenAsFolder) {
    TempDir dir;
    WriteFile(dir / "plain");
    FSIterator it = nullptr;
    const FSRef file = RefOf(dir / "plain");
    // A file is rejected as a folder, and the iterator stays null.
    EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &it), errFSNotAFolder);
    EXPECT_EQ(it, nullptr);
}

TEST(CatalogErrors, VanishedFolder) {
    TempDir dir;
    MakeDir(dir / "gone");
    // The ref is made while the folder exists; removing it afterwards leaves the ref pointing at
    // nothing.
    const FSRef ref = RefOf(dir / "gone");
    ASSERT_EQ(::rmdir((dir / "gone").c_str()), 0);
    FSIterator it = nullptr;
    EXPECT_EQ(FSOpenIterator(&ref, kFSIterateFlat, &it), fnfErr);
    FSRef missing{};
    EXPECT_EQ(
        FSPathMakeRef(reinterpret_cast<const UInt8*>((dir / "nothing").c_str()), &missing, nullptr),
        fnfErr);
}

TEST(CatalogErrors, GarbageReferencesAndIterators) {
    FSRef zero{};
    FSIterator it = nullptr;
    // A zeroed ref is rejected as a bad reference rather than resolved.
    EXPECT_EQ(FSOpenIterator(&zero, kFSIterateFlat, &it), errFSBadFSRef);
    EXPECT_EQ(FSCloseIterator(nullptr), errFSIteratorNotFound);
    // n starts at 7 to show that a failed call still resets the count to 0.
    UInt32 n = 7;
    EXPECT_EQ(FSGetCatalogInfoBulk(nullptr, 1, &n, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              errFSIteratorNotFound);
    EXPECT_EQ(n, 0u);
}

TEST(CatalogErrors, UnreadableFolderAsUnprivilegedUser) {
    TempDir dir;
    MakeDir(dir / "locked");
    WriteFile(dir / "locked/secret");
    // Mode 0 applies to this folder only; a privileged process could still read it, so the check
    // runs in a child that drops privileges.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    // Make the temporary folder reachable for the unprivileged child.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The ref is made in the parent before the fork, so the child only has to open it.
    const FSRef ref = RefOf(dir / "locked");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit code 3 means privileges could not be dropped and the parent skips; 0 means
        // afpAccessDenied and 1 any other result; _exit leaves without running the parent's exit
        // handlers or flushing its streams.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        if (::geteuid() == 0) ::_exit(3);
        FSIterator it = nullptr;
        const OSErr err = FSOpenIterator(&ref, kFSIterateFlat, &it);
        ::_exit(err == afpAccessDenied ? 0 : 1);
    }
    int status = 0;
    // WIFEXITED rules out a crash or signal before the exit code is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "FSOpenIterator on a folder without read permission";
}

// --- Names ------------------------------------------------------------------------------

TEST(CatalogNames, InvalidUtf8IsListedAndRoundTrips) {
    TempDir dir;
    const std::string bad = std::string("bad\xFF\xFE") + "name\xC3";  // invalid bytes, cut sequence
    const std::string privateUse = "pu\xEF\x9E\xA0x";                 // valid U+F7A0 in the name
    WriteFile(dir / bad);
    WriteFile(dir / privateUse);
    const Listing l = List(RefOf(dir.path()));
    ASSERT_EQ(l.items.size(), 2u);
    std::set<std::string> names;
    for (const Item& it : l.items) {
        names.insert(it.name);
        // Each listed name, invalid bytes included, must resolve back to the exact byte path and
        // exist on disk.
        EXPECT_EQ(PathOf(it.ref), dir / it.name);
        struct stat st {};
        EXPECT_EQ(::lstat(PathOf(it.ref).c_str(), &st), 0);
    }
    EXPECT_EQ(names.count(bad), 1u);
    EXPECT_EQ(names.count(privateUse), 1u);
    // Each byte that is not UTF-8 is a lone low surrogate (U+DC00 + byte),
    // which no UTF-8 decodes to; private-use characters are themselves.
    const std::u16string escaped = u"bad" + std::u16string{char16_t(0xDCFF), char16_t(0xDCFE)} +
                                   u"name" + std::u16string(1, char16_t(0xDCC3));
    // Trace: bytes FF and FE become DCFF and DCFE, the cut-off C3 at the end becomes DCC3, and
    // converting back restores the original bytes.
    EXPECT_EQ(PosixNameToUnicode(bad), escaped);
    EXPECT_EQ(PosixNameToUnicode(privateUse), u"pu\uF7A0x");
    EXPECT_EQ(UnicodeToPosixName(reinterpret_cast<const UniChar*>(escaped.data()), escaped.size()),
              bad);
}

TEST(CatalogNames, ColonShowsAsSlash) {
    // ':' in a POSIX name shows as '/', and '/' maps back to ':', since a POSIX name cannot hold
    // '/'.
    EXPECT_EQ(PosixNameToUnicode("a:b"), u"a/b");
    const std::u16string u = u"a/b";
    EXPECT_EQ(UnicodeToPosixName(reinterpret_cast<const UniChar*>(u.data()), u.size()), "a:b");
}

// The listed name (HFSUniStr255) is the same text as the full conversion,
// cut at 255 units and never inside a surrogate pair.
TEST(CatalogNames, ListedNameIsTheFullConversionCutAt255Units) {
    std::string emoji;
    for (int i = 0; i < 70; ++i) emoji += "\xF0\x9F\x98\x80";  // 280 bytes, 140 units
    const std::string longAccents = [] {
        std::string s;
        for (int i = 0; i < 126; ++i) s += "e\xCC\x81";  // 378 bytes, 252 units
        return s + "x:\xF0\x9F\x98\x80";                 // a pair would end at 257
    }();
    // ASCII at, below and over 255 units, colons, invalid bytes, private use, surrogate pairs, and
    // a pair that would straddle the cut.
    const std::vector<std::string> names = {"plain",
                                            "a:b",
                                            std::string(255, 'x'),
                                            std::string(300, 'y'),
                                            "caf\xC3\xA9:x",
                                            "bad\xFF\xFEname\xC3",
                                            "pu\xEF\x9E\xA0x",
                                            emoji,
                                            longAccents};
    for (const std::string& name : names) {
        HFSUniStr255 listed{};
        PosixNameToUnicode(name, listed);
        std::u16string full = PosixNameToUnicode(name);
        // The expected listed text is the full conversion cut at 255 units, one unit shorter when
        // the cut would keep a lone high surrogate.
        std::size_t keep = std::min<std::size_t>(full.size(), 255);
        // For longAccents: 252 units, then 'x' and '/' make 254, and the emoji fills 255 and 256;
        // keep = 255 ends on the high surrogate, so 254 remain. For 300 'y's keep stays 255.
        if (keep < full.size() && full[keep - 1] >= 0xD800 && full[keep - 1] <= 0xDBFF) --keep;
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(listed.unicode), listed.length),
                  full.substr(0, keep))
            << name.substr(0, 20);
    }
}

TEST(CatalogNames, LongAndNonRomanNamesStillResolve) {
    TempDir dir;
    const std::string longName(200, 'L');
    const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3.txt";  // no Mac OS Roman form
    const std::string decomposed = "cafe\xCC\x81";             // e + combining acute
    WriteFile(dir / longName, "long");
    WriteFile(dir / greek, "greek");
    WriteFile(dir / decomposed, "nfd");
    // The NFD and NFC forms of the word are distinct byte names, so four files are listed.
    WriteFile(dir / "caf\xC3\xA9", "nfc");
    const Listing l = List(RefOf(dir.path()));
    ASSERT_EQ(l.items.size(), 4u);
    for (const Item& it : l.items) {
        EXPECT_EQ(PathOf(it.ref), dir / it.name) << it.name;
        // The spec's short name stays within 63 bytes even for the 200-byte and Greek names, yet
        // it still resolves back to the file.
        EXPECT_LE(it.spec.name[0], 63) << it.name;
        FSRef back{};
        ASSERT_EQ(FSpMakeFSRef(&it.spec, &back), noErr) << it.name;
        EXPECT_EQ(PathOf(back), dir / it.name) << it.name;
    }
}

// --- Identities and paths -----------------------------------------------------------------

TEST(CatalogPaths, BothStylesAndColonSwap) {
    TempDir dir;
    MakeDir(dir / "sub");
    WriteFile(dir / "sub/a:b");
    // Volume "Data" is rooted at the temporary folder, so HFS paths start from there.
    VolumeTableGuard volumes({{"Data", dir.path()}});
    const FSRef file = RefOf(dir / "sub/a:b");
    EXPECT_EQ(CopyPath(file, kCFURLPOSIXPathStyle), dir / "sub/a:b");
    // HFS paths join with ':' and show the name's own colon as '/'.
    EXPECT_EQ(CopyPath(file, kCFURLHFSPathStyle), "Data:sub:a/b");
    const FSRef sub = RefOf(dir / "sub");
    EXPECT_EQ(CopyPath(sub, kCFURLPOSIXPathStyle), dir / "sub");  // no trailing separator
    EXPECT_EQ(CopyPath(sub, kCFURLHFSPathStyle), "Data:sub");
    const FSRef root = RefOf(dir.path());
    // The volume root's HFS path is its name alone; its POSIX path is the mount point itself.
    EXPECT_EQ(CopyPath(root, kCFURLHFSPathStyle), "Data");
    EXPECT_EQ(CopyPath(root, kCFURLPOSIXPathStyle), dir.path());

    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &sub);
    ASSERT_NE(url, nullptr);
    // The folder URL is marked as a directory and the file URL is not.
    EXPECT_TRUE(CFURLHasDirectoryPath(url));
    CFRelease(url);
    url = CFURLCreateFromFSRef(kCFAllocatorDefault, &file);
    EXPECT_FALSE(CFURLHasDirectoryPath(url));
    CFRelease(url);

    // The listed name is the HFS form; mapped back it is the POSIX name.
    const Listing l = List(sub);
    ASSERT_EQ(l.items.size(), 1u);
    EXPECT_EQ(l.items[0].unicode, u"a/b");
    EXPECT_EQ(l.items[0].name, "a:b");
    EXPECT_EQ(SpecName(l.items[0].spec), "a/b");
}

TEST(CatalogPaths, PosixRootIsSlashAndHfsRootIsTheVolumeName) {
    // The real table: '/' is a volume whose HFS name is Root, and its spec carries the root-parent
    // ID.
    SetVolumeTableForTesting({});
    const FSRef root = RefOf("/");
    EXPECT_EQ(CopyPath(root, kCFURLPOSIXPathStyle), "/");
    EXPECT_EQ(CopyPath(root, kCFURLHFSPathStyle), "Root");
    FSSpec spec{};
    ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    EXPECT_EQ(SInt32{spec.parID}, kRootParentDirID);
    EXPECT_EQ(SpecName(spec), "Root");
}

TEST(CatalogPaths, MakeFSSpecFromColonPaths) {
    TempDir dir;
    MakeDir(dir / "Docs");
    WriteFile(dir / "Docs/Read Me");
    VolumeTableGuard volumes({{"Data", dir.path()}});

    FSSpec root{};
    // A trailing colon names the volume itself, giving the spec of its root folder.
    ASSERT_EQ(FSMakeFSSpec(0, 0, Pascal("Data:").data(), &root), noErr);
    EXPECT_EQ(SInt32{root.parID}, kRootParentDirID);
    EXPECT_EQ(SpecName(root), "Data");
    FSRef rootRef{};
    ASSERT_EQ(FSpMakeFSRef(&root, &rootRef), noErr);
    EXPECT_EQ(PathOf(rootRef), dir.path());
    EXPECT_TRUE(FSRefIsDirectory(&rootRef));

    FSSpec lower{};
    EXPECT_EQ(FSMakeFSSpec(0, 0, Pascal("data:").data(), &lower), noErr);  // names ignore case
    EXPECT_EQ(lower.vRefNum, root.vRefNum);

    FSSpec readMe{};
    ASSERT_EQ(FSMakeFSSpec(0, 0, Pascal("Data:Docs:Read Me").data(), &readMe), noErr);
    EXPECT_EQ(SpecName(readMe), "Read Me");
    FSRef ref{};
    ASSERT_EQ(FSpMakeFSRef(&readMe, &ref), noErr);
    EXPECT_EQ(PathOf(ref), dir / "Docs/Read Me");

    // A missing leaf still fills the spec with its name and parent ID alongside fnfErr, so the
    // spec can name a file yet to be made.
    FSSpec missing{};
    EXPECT_EQ(FSMakeFSSpec(0, 0, Pascal("Data:Docs:Nope").data(), &missing), fnfErr);
    EXPECT_EQ(SpecName(missing), "Nope");
    EXPECT_EQ(SInt32{missing.parID}, SInt32{readMe.parID});
    // An unknown volume name gives nsvErr; a leading colon with no volume or directory to be
    // relative to gives bdNamErr.
    EXPECT_EQ(FSMakeFSSpec(0, 0, Pascal("NoSuchVolume:").data(), &missing), nsvErr);
    EXPECT_EQ(FSMakeFSSpec(0, 0, Pascal(":Docs").data(), &missing), bdNamErr);

    // Relative to a folder by its directory ID.
    FSSpec relative{};
    // With the volume and directory ID of Read Me's parent, the bare name resolves inside that
    // folder.
    ASSERT_EQ(FSMakeFSSpec(readMe.vRefNum, readMe.parID, Pascal("Read Me").data(), &relative),
              noErr);
    EXPECT_EQ(SInt32{relative.parID}, SInt32{readMe.parID});
}

TEST(CatalogPaths, SpecAndRefRoundTrip) {
    TempDir dir;
    MakeDir(dir / "a");
    MakeDir(dir / "a/b");
    WriteFile(dir / "a/b/c");
    const FSRef ref = RefOf(dir / "a/b/c");
    FSSpec spec{};
    HFSUniStr255 name{};
    FSRef parent{};
    // One call yields the spec, the Unicode name ("c", one unit) and the parent ref.
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, &spec, &parent), noErr);
    EXPECT_EQ(SpecName(spec), "c");
    EXPECT_EQ(name.length, 1);
    EXPECT_EQ(PathOf(parent), dir / "a/b");
    FSRef back{};
    ASSERT_EQ(FSpMakeFSRef(&spec, &back), noErr);
    EXPECT_EQ(PathOf(back), dir / "a/b/c");
    std::string path;
    // FSSpecToPosixPath converts the spec directly, without going through a ref.
    EXPECT_EQ(FSSpecToPosixPath(spec, path), noErr);
    EXPECT_EQ(path, dir / "a/b/c");
}

TEST(CatalogIdentity, DirectoryIDsAreStable) {
    TempDir dir;
    MakeDir(dir / "x");
    WriteFile(dir / "x/f");
    const Listing first = List(RefOf(dir.path()));
    ASSERT_EQ(first.items.size(), 1u);
    // The inner folder reached through a listed ref and through its path must give its child the
    // same parent ID.
    const Listing inner1 = List(first.items[0].ref);
    const Listing inner2 = List(RefOf(dir / "x"));
    ASSERT_EQ(inner1.items.size(), 1u);
    ASSERT_EQ(inner2.items.size(), 1u);
    EXPECT_EQ(SInt32{inner1.items[0].spec.parID}, SInt32{inner2.items[0].spec.parID});
    // Assigned folder IDs lie above kRootDirID.
    EXPECT_GT(SInt32{inner1.items[0].spec.parID}, kRootDirID);
    const Listing again = List(RefOf(dir.path()));
    // Refs are compared byte for byte, so a second listing must rebuild identical bytes.
    EXPECT_EQ(std::memcmp(&again.items[0].ref, &first.items[0].ref, sizeof(FSRef)), 0);
}

// Enough folders to make the directory table grow several times: every one
// keeps its own ID and its path, and listing again gives the same refs.
TEST(CatalogIdentity, ManyFoldersKeepDistinctStableIDs) {
    TempDir dir;
    constexpr int kFolders = 3000;
    // 3000 folders force the directory table to grow several times.
    for (int i = 0; i < kFolders; ++i) MakeDir(dir / ("d" + std::to_string(i)));
    const Listing first = List(RefOf(dir.path()));
    ASSERT_EQ(first.items.size(), static_cast<std::size_t>(kFolders));
    std::set<SInt32> ids;
    for (const Item& it : first.items) {
        SInt32 id = 0;
        std::memcpy(&id, it.ref.hidden + 4, sizeof id);  // a folder ref carries its own ID
        ids.insert(id);
        EXPECT_EQ(PathOf(it.ref), dir / it.name);
    }
    // Every folder received its own ID.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kFolders));
    const Listing again = List(RefOf(dir.path()));
    ASSERT_EQ(again.items.size(), first.items.size());
    for (std::size_t i = 0; i < again.items.size(); ++i) {
        // Compared by index, so the two listings must also come in the same order.
        EXPECT_EQ(std::memcmp(&again.items[i].ref, &first.items[i].ref, sizeof(FSRef)), 0) << i;
    }
}

// --- Volumes --------------------------------------------------------------------------------

TEST(CatalogVolumes, EnumerationByIndex) {
    TempDir a, b;
    // Three entries: a colon in a name and two names equal ignoring case, one of them sharing a
    // mount point.
    VolumeTableGuard volumes({{"Alpha", a.path()}, {"Be:ta", b.path()}, {"alpha", b.path()}});
    std::vector<std::u16string> names;
    std::set<FSVolumeRefNum> refNums;
    // Indexes count from 1 and stop at nsvErr; the ASSERT_LT below bounds the loop.
    for (UInt32 i = 1;; ++i) {
        FSVolumeRefNum v = 0;
        HFSUniStr255 name{};
        FSRef root{};
        const OSErr err =
            FSGetVolumeInfo(kFSInvalidVolumeRefNum, i, &v, kFSVolInfoNone, nullptr, &name, &root);
        if (err == nsvErr) break;
        ASSERT_EQ(err, noErr);
        ASSERT_LT(i, 10u);
        // Volume reference numbers are negative, and refNums checks they are distinct.
        EXPECT_LT(v, 0);
        refNums.insert(v);
        names.emplace_back(reinterpret_cast<const char16_t*>(name.unicode), name.length);
        EXPECT_TRUE(FSRefIsDirectory(&root));
        FSSpec spec{};
        ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
        // The root's spec carries the same volume number the enumeration reported.
        EXPECT_EQ(spec.vRefNum, v);
    }
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], u"Alpha");
    EXPECT_EQ(names[1], u"Be/ta");    // colon-free
    EXPECT_EQ(names[2], u"alpha 2");  // unique ignoring case
    EXPECT_EQ(refNums.size(), 3u);
}

TEST(CatalogVolumes, RealMountTableLeavesOutPseudoFileSystems) {
    // An empty table means the real mount table, whose first volume is '/' named Root.
    SetVolumeTableForTesting({});
    const std::vector<Volume> all = ListVolumes();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].mountPoint, "/");
    EXPECT_EQ(all[0].name, "Root");
    for (const Volume& v : all) {
        EXPECT_EQ(v.name.find(':'), std::string::npos) << v.mountPoint;
        EXPECT_NE(v.mountPoint, "/proc");
        EXPECT_NE(v.mountPoint, "/sys");
        // rfind at position 0 tests for the "/sys/" prefix.
        EXPECT_NE(v.mountPoint.rfind("/sys/", 0), 0u) << v.mountPoint;
        EXPECT_EQ(v.rootIno != 0, true);
    }
}

TEST(CatalogVolumes, WalkDoesNotDescendIntoAnotherVolume) {
    TempDir dir;
    MakeDir(dir / "inner");
    WriteFile(dir / "inner/deep");
    WriteFile(dir / "top");
    // Inner is mounted inside Outer's folder; the table order makes Outer index 1 and Inner index
    // 2.
    VolumeTableGuard volumes({{"Outer", dir.path()}, {"Inner", dir / "inner"}});
    FSVolumeRefNum outer = 0;
    FSRef outerRoot{};
    ASSERT_EQ(FSGetVolumeInfo(0, 1, &outer, 0, nullptr, nullptr, &outerRoot), noErr);
    const Listing l = List(outerRoot);
    ASSERT_EQ(l.items.size(), 2u);
    const Item* inner = nullptr;
    for (const Item& it : l.items) {
        if (it.name == "inner") inner = &it;
    }
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->nodeFlags & kFSNodeIsDirectoryMask, kFSNodeIsDirectoryMask);
    // Through Outer, inner is a folder but lists empty: the walk does not enter another volume.
    const Listing mounted = List(inner->ref);
    EXPECT_EQ(mounted.openErr, noErr);
    EXPECT_EQ(mounted.lastErr, errFSNoMoreItems);
    EXPECT_TRUE(mounted.items.empty());
    // Through its own volume the folder has its entry.
    FSRef innerRoot{};
    ASSERT_EQ(FSGetVolumeInfo(0, 2, nullptr, 0, nullptr, nullptr, &innerRoot), noErr);
    const Listing own = List(innerRoot);
    ASSERT_EQ(own.items.size(), 1u);
    EXPECT_EQ(own.items[0].name, "deep");
    // A path inside the inner volume belongs to it.
    FSSpec spec{};
    ASSERT_EQ(FSGetCatalogInfo(&own.items[0].ref, 0, nullptr, nullptr, &spec, nullptr), noErr);
    // deep belongs to the Inner volume, not Outer, and its HFS path starts with Inner's name.
    EXPECT_NE(spec.vRefNum, outer);
    EXPECT_EQ(CopyPath(own.items[0].ref, kCFURLHFSPathStyle), "Inner:deep");
}
