// The reader over real images: HFS made by hfsutils (hls as the oracle of the
// listing), HFS+ in an ISO 9660 hybrid made by xorriso.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "hfs/HfsImages.h"
#include "meta/MetaTestSupport.h"
#include "platform/MacRoman.h"
#include "platform/hfs/HfsVolume.h"
#include "support/Fixtures.h"

namespace {

using hfstest::Bytes;
using hfstest::HfsDisk;
using hfstest::Quote;
using hfstest::Shell;
using sw::hfs::Item;
using sw::hfs::Volume;

constexpr std::int64_t kMacToUnix = 2082844800;

std::unique_ptr<Volume> OpenImage(const std::string& path, std::string* error = nullptr) {
    std::string scratch;
    int err = 0;
    auto source = sw::hfs::OpenFileSource(path, &err);
    EXPECT_NE(source, nullptr) << path << ": errno " << err;
    return Volume::Open(std::move(source), error ? error : &scratch);
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    Utf16ToUtf8(s, &out);
    return out;
}

std::string Code(const std::array<std::uint8_t, 16>& info, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(info.data()) + at, 4);
}

std::uint16_t FinderFlags(const sw::hfs::Details& d) {
    return static_cast<std::uint16_t>(d.finderInfo[8] << 8 | d.finderInfo[9]);
}

// Sets TZ for one test and restores it.
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::string saved_;
    bool had_ = false;
};

// The listing in hls's words, one line per item: "path|f TYPE/CREA rsrc data"
// or "path|d count", 'i' after the kind for an invisible item.
void ListLikeHls(const Volume& v, std::uint32_t folder, const std::string& prefix,
                 std::vector<std::string>* lines) {
    for (const Item* item : v.Children(folder)) {
        const sw::hfs::Details d = v.Detail(*item);
        std::ostringstream line;
        line << prefix << Utf8(v.Name(*item)) << "|" << (item->isFolder ? 'd' : 'f')
             << ((FinderFlags(d) & 0x4000) ? "i" : "");
        if (item->isFolder) {
            line << " " << d.valence;
        } else {
            line << " " << Code(d.finderInfo, 0) << "/" << Code(d.finderInfo, 4) << " "
                 << d.rsrc.logicalSize << " " << d.data.logicalSize;
        }
        lines->push_back(line.str());
        if (item->isFolder) ListLikeHls(v, item->id, prefix + Utf8(v.Name(*item)) + ":", lines);
    }
}

// hls -alRU's output in the same form (dates left out; names are UTF-8).
std::vector<std::string> ParseHls(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line, folder;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == ':' && line.back() == ':') {
            folder = line.substr(1);
            continue;
        }
        std::istringstream words(line);
        std::string kind, a, b, c, mon, day, timeOrYear;
        words >> kind >> a >> b;
        if (kind[0] == 'f') words >> c;
        words >> mon >> day >> timeOrYear;
        std::string name;
        std::getline(words >> std::ws, name);
        std::string out = folder + name + "|" + kind;
        out += kind[0] == 'd' ? " " + a : " " + a + " " + b + " " + c;
        lines.push_back(out);
    }
    return lines;
}

class HfsImage : public ::testing::Test {
  protected:
    sw::test::TempDir dir;
    std::string Image() const { return dir / "old.hfs"; }
};

TEST_F(HfsImage, TheListingIsWhatHlsShows) {
    HfsDisk disk(Image(), "Old Disk", 1440);
    disk.Run("hmkdir :Folder");
    disk.Run("hmkdir :Folder:Inner");
    disk.Run("hmkdir :Empty");
    hfstest::WriteAll(dir / "notes.txt", metatest::FromString("hello notes\n"));
    disk.Run("hcopy -r " + Quote(dir / "notes.txt") + " :Folder:Notes");
    disk.Run("hattrib -t TEXT -c ttxt :Folder:Notes");
    disk.Run("hcopy -r " + Quote(dir / "notes.txt") + " :App");
    disk.Run("hattrib -t APPL -c ABCD +i :App");
    disk.Put(":Folder:Inner:Both Forks", "FFIL", "DMOV", hfstest::Pattern(3000, 1),
             hfstest::Pattern(700, 2));
    // hcopy -m takes the name from the MacBinary header: Mac OS Roman bytes.
    disk.Put(":Caf\x8E", "TEXT", "ttxt", metatest::FromString("x"), {});
    const std::string hls = disk.Run("hls -alRU");
    disk.Unmount();

    std::string error;
    auto v = OpenImage(Image(), &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(v->format(), sw::hfs::Format::kHFS);
    EXPECT_EQ(Utf8(v->name()), "Old Disk");
    std::vector<std::string> ours;
    ListLikeHls(*v, sw::hfs::kRootFolderID, "", &ours);
    // hls prints Mac OS Roman bytes as they are: compare in those bytes.
    std::vector<std::string> theirs = ParseHls(hls);
    for (std::string& line : theirs) {
        std::u16string u;
        for (unsigned char c : line) u.push_back(MacRomanToUnicode(c));
        line = Utf8(u);
    }
    // hls -R lists a folder's subfolders after the folder: compare as sets.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs) << hls;
}

TEST_F(HfsImage, BothForksReadBackAsWritten) {
    HfsDisk disk(Image(), "Forks", 1440);
    struct Case {
        const char* name;
        std::size_t dataSize, rsrcSize;
    } cases[] = {{"Empty", 0, 0},
                 {"Data only", 1, 0},
                 {"Rsrc only", 0, 513},
                 {"Both", 4096, 1023},
                 {"Larger", 200000, 70000}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        disk.Put(std::string(":") + cases[i].name, "BINA", "SWtt",
                 hfstest::Pattern(cases[i].dataSize, unsigned(i)),
                 hfstest::Pattern(cases[i].rsrcSize, unsigned(i + 100)));
    }
    disk.Unmount();
    auto v = OpenImage(Image());
    ASSERT_NE(v, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::u16string name;
        for (const char* p = cases[i].name; *p; ++p) name.push_back(char16_t(*p));
        const Item* item = v->Lookup(sw::hfs::kRootFolderID, name);
        ASSERT_NE(item, nullptr);
        Bytes data, rsrc;
        std::string error;
        ASSERT_TRUE(v->ReadWholeFork(*item, false, 1 << 20, &data, &error)) << error;
        ASSERT_TRUE(v->ReadWholeFork(*item, true, 1 << 20, &rsrc, &error)) << error;
        EXPECT_EQ(data, hfstest::Pattern(cases[i].dataSize, unsigned(i)));
        EXPECT_EQ(rsrc, hfstest::Pattern(cases[i].rsrcSize, unsigned(i + 100)));
        EXPECT_GE(v->Detail(*item).data.physicalSize, v->Detail(*item).data.logicalSize);
        // A read across the end is cut at the end.
        if (cases[i].dataSize > 0) {
            std::uint8_t tail[16];
            std::size_t got = 0;
            ASSERT_TRUE(
                v->ReadFork(*item, false, cases[i].dataSize - 1, tail, sizeof tail, &got, &error));
            EXPECT_EQ(got, 1u);
            EXPECT_EQ(tail[0], data.back());
        }
    }
    std::string error;
    Bytes tooBig;
    EXPECT_FALSE(v->ReadWholeFork(*v->Lookup(2, u"Larger"), false, 1000, &tooBig, &error));
}

// Everything Detail gives, in one line.
std::string Described(const sw::hfs::Details& d) {
    std::ostringstream line;
    for (auto info : {d.finderInfo, d.extFinderInfo})
        for (std::uint8_t byte : info) line << int(byte) << ".";
    line << " " << d.createDate << " " << d.modifyDate << " " << d.attributeModDate << " "
         << d.valence << " " << d.forkID << " " << d.special;
    for (const sw::hfs::ForkInfo& f : {d.data, d.rsrc}) {
        line << " " << f.logicalSize << "/" << f.physicalSize;
        for (const sw::hfs::Extent& e : Volume::Extents(f))
            line << " " << e.startBlock << "+" << e.blockCount;
    }
    return line.str();
}

// The fields read on demand from the catalog are what was written, and the
// same whether the image's bytes are in memory or read from the file; once
// the file is cut short they read as zero, and nothing stops the process.
TEST_F(HfsImage, DetailsReadTheSameFromMemoryOrFileAndSurviveACutFile) {
    const std::uint32_t created = 3062318400u, modified = 3077956800u;
    HfsDisk disk(Image(), "Details", 800);
    disk.Run("hmkdir :Folder");
    disk.Put(":Folder:Both", "FFIL", "DMOV", hfstest::Pattern(3000, 1), hfstest::Pattern(700, 2),
             created, modified);
    disk.Put(":Folder:Data", "TEXT", "ttxt", hfstest::Pattern(10, 3), {}, created, modified);
    disk.Unmount();
    ZoneScope zone("UTC0");
    std::ifstream file(Image(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error;
    auto inMemory = Volume::Open(sw::hfs::MemorySource(bytes.data(), bytes.size()), &error);
    auto fromFile = OpenImage(Image());
    ASSERT_NE(inMemory, nullptr);
    ASSERT_NE(fromFile, nullptr) << error;
    const Item* folder = inMemory->Lookup(sw::hfs::kRootFolderID, u"Folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(inMemory->Detail(*folder).valence, 2u);
    EXPECT_EQ(inMemory->Detail(*folder).forkID, folder->id);
    struct Case {
        const char16_t* name;
        const char* type;
        std::uint64_t dataSize, rsrcSize;
    } cases[] = {{u"Both", "FFIL", 3000, 700}, {u"Data", "TEXT", 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        const Item* a = inMemory->Lookup(folder->id, c.name);
        ASSERT_NE(a, nullptr);
        const Item* b = fromFile->Lookup(folder->id, c.name);
        ASSERT_NE(b, nullptr);
        const sw::hfs::Details d = inMemory->Detail(*a);
        EXPECT_EQ(Code(d.finderInfo, 0), c.type);
        EXPECT_EQ(d.createDate, created);
        EXPECT_EQ(d.modifyDate, modified);
        EXPECT_EQ(d.data.logicalSize, c.dataSize);
        EXPECT_EQ(d.rsrc.logicalSize, c.rsrcSize);
        EXPECT_EQ(d.forkID, a->id);
        EXPECT_EQ(Described(inMemory->Detail(*a)), Described(fromFile->Detail(*b)));
        Bytes viaMemory, viaRead;
        ASSERT_TRUE(inMemory->ReadWholeFork(*a, true, 1 << 20, &viaMemory, &error)) << error;
        ASSERT_TRUE(fromFile->ReadWholeFork(*b, true, 1 << 20, &viaRead, &error)) << error;
        EXPECT_EQ(viaMemory, hfstest::Pattern(c.rsrcSize, 2));
        EXPECT_EQ(viaRead, viaMemory);
    }
    // A folder's entries decoded together (records read in one piece) are
    // decoded as one by one, whatever parts are asked.
    for (const Volume* v : {inMemory.get(), fromFile.get()}) {
        const Volume::Entries entries = v->Children(folder->id);
        ASSERT_EQ(entries.size(), 2u);
        for (unsigned parts : {unsigned{sw::hfs::kAllParts}, unsigned{sw::hfs::kDatesPart},
                               unsigned{sw::hfs::kForksPart}}) {
            std::vector<sw::hfs::Details> run(entries.size());
            v->DetailRun(entries[0], entries.size(), parts, run.data());
            for (std::size_t i = 0; i < entries.size(); ++i)
                EXPECT_EQ(Described(run[i]), Described(v->Detail(*entries[i], parts)));
        }
        std::vector<sw::hfs::Details> run(entries.size());
        v->DetailRun(entries[0], entries.size(), sw::hfs::kDatesPart, run.data());
        EXPECT_EQ(run[0].modifyDate, modified);
        EXPECT_EQ(run[1].modifyDate, modified);
    }
    // Another program cuts the image short while it is open.
    const Item* both = fromFile->Lookup(folder->id, u"Both");
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(::truncate(Image().c_str(), 1024), 0);
    const sw::hfs::Details cut = fromFile->Detail(*both);
    EXPECT_EQ(Code(cut.finderInfo, 0), "FFIL");  // kept in the item
    EXPECT_EQ(cut.modifyDate, 0);
    EXPECT_EQ(cut.data.logicalSize, 0u);
    const Volume::Entries entries = fromFile->Children(folder->id);
    std::vector<sw::hfs::Details> run(entries.size());
    fromFile->DetailRun(entries[0], entries.size(), sw::hfs::kAllParts, run.data());
    EXPECT_EQ(run[0].modifyDate, 0);
    Bytes fork;
    (void)fromFile->ReadWholeFork(*both, true, 1 << 20, &fork, &error);
    EXPECT_TRUE(fork.empty());
}

// A file written into the gaps of a fragmented volume has more extents than
// its catalog record holds: the rest come from the extents overflow file.
TEST_F(HfsImage, AFragmentedFileIsReadThroughTheOverflowFile) {
    HfsDisk disk(Image(), "Fragments", 800);
    // Fill the volume with small files (hcopy stops when it is full), then
    // free every other one: the free space is gaps of one file each.
    sw::test::MakeDir(dir / "parts");
    std::string names, even;
    for (int i = 100; i < 220; ++i) {
        const std::string name = "f" + std::to_string(i);
        hfstest::WriteAll(dir / ("parts/" + name), hfstest::Pattern(7000, unsigned(i)));
        names += " " + Quote(dir / ("parts/" + name));
        if (i % 2 == 0) even += " :" + name;
    }
    disk.Run("hcopy -r" + names + " : || true");
    disk.Run("hdel" + even);
    const Bytes big = hfstest::Pattern(200000, 77);
    hfstest::WriteAll(dir / "big", big);
    disk.Run("hcopy -r " + Quote(dir / "big") + " :Big");
    disk.Unmount();

    auto v = OpenImage(Image());
    ASSERT_NE(v, nullptr);
    const Item* item = v->Lookup(sw::hfs::kRootFolderID, u"Big");
    ASSERT_NE(item, nullptr);
    // The record's three extents do not hold the file: the test needs the overflow file.
    std::uint64_t inRecord = 0;
    const sw::hfs::ForkInfo fork = v->Detail(*item).data;
    for (const sw::hfs::Extent& e : v->Extents(fork)) inRecord += e.blockCount;
    ASSERT_EQ(fork.extentCount, 3);
    ASSERT_LT(inRecord * v->blockSize(), big.size());
    Bytes data;
    std::string error;
    ASSERT_TRUE(v->ReadWholeFork(*item, false, 1 << 20, &data, &error)) << error;
    EXPECT_EQ(data, big);
}

// HFS keeps local time; the reader gives UTC by this machine's zone rules.
TEST_F(HfsImage, LocalDatesBecomeUTC) {
    // 2001-01-15 12:00:00 and 2001-07-15 12:00:00 as seconds since 1904.
    const std::uint32_t winter = 3062318400u, summer = 3077956800u;
    HfsDisk disk(Image(), "Dates", 800);
    disk.Put(":Dated", "TEXT", "ttxt", metatest::FromString("d"), {}, winter, summer);
    disk.Unmount();
    struct Case {
        const char* zone;
        std::int64_t winterOffset, summerOffset;  // UTC minus local
    } cases[] = {{"UTC0", 0, 0},
                 {"EST5EDT,M4.1.0,M10.5.0", 5 * 3600, 4 * 3600},
                 {"CET-1CEST,M3.5.0,M10.5.0/3", -3600, -7200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ZoneScope zone(c.zone);
        auto v = OpenImage(Image());
        ASSERT_NE(v, nullptr);
        const Item* item = v->Lookup(sw::hfs::kRootFolderID, u"Dated");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(v->Detail(*item).createDate, std::int64_t{winter} + c.winterOffset);
        EXPECT_EQ(v->Detail(*item).modifyDate, std::int64_t{summer} + c.summerOffset);
    }
}

TEST_F(HfsImage, NamesAreFoundIgnoringCaseAndPathsClimbToTheRoot) {
    HfsDisk disk(Image(), "Names", 800);
    disk.Run("hmkdir :Folder");
    disk.Put(":Folder:R\x8Esum\x8E", "TEXT", "ttxt", metatest::FromString("r"), {});
    disk.Unmount();
    auto v = OpenImage(Image());
    ASSERT_NE(v, nullptr);
    const Item* folder = v->Lookup(sw::hfs::kRootFolderID, u"FOLDER");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(v->Name(*folder), u"Folder");
    struct Case {
        std::u16string query;
        bool found;
    } cases[] = {{u"Résumé", true},
                 {u"résumé", true},
                 {u"RÉSUMÉ", true},
                 {u"Resume", false},
                 {u"Résumé ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.query));
        const Item* item = v->Lookup(folder->id, c.query);
        EXPECT_EQ(item != nullptr, c.found);
        if (!item) continue;
        EXPECT_EQ(v->RomanName(*item), "R\x8Esum\x8E");
        std::vector<const Item*> path;
        ASSERT_TRUE(v->PathOf(item->id, &path));
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[0], folder);
        EXPECT_EQ(path[1], item);
    }
    std::vector<const Item*> rootPath;
    EXPECT_TRUE(v->PathOf(sw::hfs::kRootFolderID, &rootPath));
    EXPECT_TRUE(rootPath.empty());
    EXPECT_FALSE(v->PathOf(999999, &rootPath));
}

class HybridImage : public ::testing::Test {
  protected:
    sw::test::TempDir dir;
    std::string Tree() const { return dir / "tree"; }
    std::string Image() const { return dir / "hybrid.iso"; }
    // xorriso writes an ISO 9660 image with an HFS+ volume beside it.
    void Make(const std::string& extra) {
        Shell("xorriso -as mkisofs -quiet -hfsplus -V Hybrid " + extra + " -o " + Quote(Image()) +
              " " + Quote(Tree()));
    }
};

TEST_F(HybridImage, NonAsciiNamesTypesAndDataAsStored) {
    sw::test::MakeDir(Tree());
    sw::test::MakeDir(Tree() + "/Dossier");
    sw::test::MakeDir(Tree() + "/Привет");
    const Bytes big = hfstest::Pattern(300000, 5);
    hfstest::WriteAll(Tree() + "/Dossier/Café résumé.txt", metatest::FromString("café\n"));
    hfstest::WriteAll(Tree() + "/Привет/日本語.bin", big);
    hfstest::WriteAll(Tree() + "/plain", metatest::FromString("p"));
    Shell("touch -d '2020-02-03 04:05:06 UTC' " + Quote(Tree() + "/plain"));
    Make("-hfsplus-file-creator-type ttxt TEXT " + Quote("/Dossier/Café résumé.txt") +
         " -hfsplus-file-creator-type ABCD APPL " + Quote("/Привет/日本語.bin"));

    ZoneScope zone("EST5EDT,M4.1.0,M10.5.0");  // HFS+ dates are UTC already: no zone applies
    std::string error;
    auto v = OpenImage(Image(), &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(v->format(), sw::hfs::Format::kHFSPlus);
    EXPECT_EQ(Utf8(v->name()), "Hybrid");
    EXPECT_GT(v->volumeOffset(), 0u);  // behind the partition map, not at the image's start

    struct Case {
        const char* folder;
        const char* name;  // as UTF-8; HFS+ keeps it decomposed
        const char* type;
        const char* creator;
        Bytes data;
    } cases[] = {
        {"Dossier", "Café résumé.txt", "TEXT", "ttxt", metatest::FromString("café\n")},
        {"Привет", "日本語.bin", "APPL", "ABCD", big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string folderName, name;
        Utf8ToUtf16(c.folder, &folderName);
        const Item* folder = v->Lookup(sw::hfs::kRootFolderID, folderName);
        ASSERT_NE(folder, nullptr);
        ASSERT_TRUE(folder->isFolder);
        ASSERT_EQ(v->Children(folder->id).size(), 1u);
        const Item* item = v->Children(folder->id)[0];
        // The same characters, whatever the form: compose the stored name to compare.
        std::string stored = Utf8(v->Name(*item));
        std::string expected = c.name;
        std::string storedRoman, expectedRoman;
        if (Utf16ToMacRoman(v->Name(*item), &storedRoman)) {
            ASSERT_TRUE(Utf8ToMacRoman(expected, &expectedRoman));
            EXPECT_EQ(storedRoman, expectedRoman);
        } else {
            EXPECT_EQ(stored, expected);
        }
        EXPECT_EQ(Code(v->Detail(*item).finderInfo, 0), c.type);
        EXPECT_EQ(Code(v->Detail(*item).finderInfo, 4), c.creator);
        Bytes data;
        ASSERT_TRUE(v->ReadWholeFork(*item, false, 1 << 20, &data, &error)) << error;
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(v->Detail(*item).rsrc.logicalSize, 0u);
    }
    const Item* plain = v->Lookup(sw::hfs::kRootFolderID, u"PLAIN");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(v->Detail(*plain).modifyDate, 1580702706 + kMacToUnix);
}

// The same tree without the partition map's help: a volume whose header
// lies at the start of the image is found there too (the raw HFS+ case), or
// in an HFS wrapper; and in a map of 2048-byte blocks.
TEST_F(HybridImage, TheVolumeIsFoundInThePartitionMapOrAtTheStart) {
    sw::test::MakeDir(Tree());
    hfstest::WriteAll(Tree() + "/a", metatest::FromString("a"));
    Make("");
    Bytes image = hfstest::ReadAll(Image());
    auto v = OpenImage(Image());
    ASSERT_NE(v, nullptr);
    const std::uint64_t offset = v->volumeOffset();
    ASSERT_LT(offset, image.size());
    // The HFS+ volume cut out on its own: its blocks are counted from its start.
    Bytes raw(image.begin() + static_cast<std::ptrdiff_t>(offset), image.end());
    auto source = sw::hfs::MemorySource(raw.data(), raw.size());
    std::string error;
    auto alone = Volume::Open(std::move(source), &error);
    ASSERT_NE(alone, nullptr) << error;
    EXPECT_EQ(alone->volumeOffset(), 0u);
    EXPECT_EQ(alone->ItemCount(), v->ItemCount());
    EXPECT_NE(alone->Lookup(sw::hfs::kRootFolderID, u"a"), nullptr);

    // The same volume embedded in an HFS wrapper, as Macs formatted disks
    // for the systems that could not start from HFS+: a master directory
    // block (signature BD) whose embedded-volume fields name H+ and where
    // it starts, in allocation blocks of 1024 bytes from sector 16.
    constexpr std::size_t kEmbedded = 16 * 512 + 3 * 1024;
    Bytes wrapped(kEmbedded + raw.size(), 0);
    auto put16 = [&](std::size_t at, unsigned v16) {
        wrapped[at] = static_cast<std::uint8_t>(v16 >> 8);
        wrapped[at + 1] = static_cast<std::uint8_t>(v16);
    };
    put16(1024, 0x4244);        // drSigWord
    put16(1024 + 22, 1024);     // drAlBlkSiz (low half of 32 bits)
    put16(1024 + 28, 16);       // drAlBlSt, in 512-byte sectors
    put16(1024 + 124, 0x482B);  // drEmbedSigWord
    put16(1024 + 126, 3);       // drEmbedExtent.startBlock
    put16(1024 + 128, static_cast<unsigned>(raw.size() / 1024));  // .blockCount
    std::copy(raw.begin(), raw.end(), wrapped.begin() + kEmbedded);
    const std::string wrapperPath = Image() + ".wrapped";
    hfstest::WriteAll(wrapperPath, wrapped);
    auto inWrapper = OpenImage(wrapperPath);
    ASSERT_NE(inWrapper, nullptr);
    EXPECT_EQ(inWrapper->format(), sw::hfs::Format::kHFSPlus);
    EXPECT_EQ(inWrapper->volumeOffset(), kEmbedded);
    EXPECT_NE(inWrapper->Lookup(sw::hfs::kRootFolderID, u"a"), nullptr);

    // A CD's partition map in 2048-byte blocks, as xorriso writes when asked.
    Make("-apm-block-size 2048");
    image = hfstest::ReadAll(Image());
    ASSERT_GT(image.size(), 4u);
    ASSERT_EQ(image[2] << 8 | image[3], 2048) << "the driver descriptor declares the block size";
    auto big = OpenImage(Image());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->volumeOffset() % 2048, 0u);
    EXPECT_EQ(big->ItemCount(), v->ItemCount());
    EXPECT_NE(big->Lookup(sw::hfs::kRootFolderID, u"a"), nullptr);
}

// No tool here writes HFSX: the volume xorriso wrote, relabelled as HFSX
// (signature HX, version 5) with its catalog's comparison byte set, compares
// names as that byte says: 0xBC binary (case counts), 0xCF folding case.
TEST_F(HybridImage, HfsxComparesNamesAsItsCatalogSays) {
    sw::test::MakeDir(Tree());
    hfstest::WriteAll(Tree() + "/a", metatest::FromString("a"));
    Make("");
    const Bytes image = hfstest::ReadAll(Image());
    auto plus = OpenImage(Image());
    ASSERT_NE(plus, nullptr);
    EXPECT_NE(plus->Lookup(sw::hfs::kRootFolderID, u"A"), nullptr) << "HFS+ ignores case";
    const auto offset = static_cast<std::ptrdiff_t>(plus->volumeOffset());
    const Bytes raw(image.begin() + offset, image.end());
    auto be32 = [&](std::size_t at) {
        return std::uint32_t{raw[at]} << 24 | std::uint32_t{raw[at + 1]} << 16 |
               std::uint32_t{raw[at + 2]} << 8 | raw[at + 3];
    };
    // The catalog's header node starts its first extent (volume header at
    // 1024: block size at 40, the catalog fork's first extent at 272 + 16).
    const std::size_t header = std::size_t{be32(1024 + 288)} * be32(1024 + 40);
    ASSERT_LT(header + 14 + 38, raw.size());
    for (const auto& [compare, ignoresCase] : {std::pair{0xBC, false}, std::pair{0xCF, true}}) {
        SCOPED_TRACE(compare);
        Bytes x = raw;
        x[1024] = 'H', x[1025] = 'X', x[1026] = 0, x[1027] = 5;
        x[header + 14 + 37] = static_cast<std::uint8_t>(compare);
        const std::string path = Image() + ".hfsx";
        hfstest::WriteAll(path, x);
        auto v = OpenImage(path);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->format(), sw::hfs::Format::kHFSX);
        EXPECT_NE(v->Lookup(sw::hfs::kRootFolderID, u"a"), nullptr);
        EXPECT_EQ(v->Lookup(sw::hfs::kRootFolderID, u"A") != nullptr, ignoresCase);
    }
}

// Floppies kept as DiskCopy 4.2 images and disks downloaded as MacBinary
// files hold the same bytes after a header: the volume is found there, a raw
// HFS one and one in a CD's partition map alike.
TEST_F(HybridImage, TheDiskIsFoundAfterADiskCopyOrMacBinaryHeader) {
    sw::test::MakeDir(Tree());
    hfstest::WriteAll(Tree() + "/a", metatest::FromString("a"));
    Make("");
    const std::string hfsPath = Image() + ".hfs";
    {
        HfsDisk disk(hfsPath, "Floppy", 800);
        disk.Put(":Read Me", "TEXT", "ttxt", hfstest::Pattern(600, 4), {}, 0, 0);
        disk.Unmount();
    }
    // DiskCopy 4.2: name, data size, tag size, two checksums, format, 0x0100.
    auto diskCopy = [](const Bytes& disk) {
        Bytes h(84, 0);
        const std::string name = "Floppy";
        h[0] = static_cast<std::uint8_t>(name.size());
        std::copy(name.begin(), name.end(), h.begin() + 1);
        const auto size = static_cast<std::uint32_t>(disk.size());
        for (int i = 0; i < 4; ++i) h[64 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
        h[80] = 1, h[81] = 0x22, h[82] = 0x01, h[83] = 0x00;
        h.insert(h.end(), disk.begin(), disk.end());
        return h;
    };
    for (const std::string& path : {hfsPath, Image()}) {
        SCOPED_TRACE(path);
        const Bytes disk = hfstest::ReadAll(path);
        const std::string name = path == hfsPath ? "Floppy.image" : "CD.toast";
        struct Form {
            const char* what;
            Bytes bytes;
        } forms[] = {
            {"DiskCopy 4.2", diskCopy(disk)},
            {"MacBinary", hfstest::MacBinary(name, "dImg", "dCpy", disk, {}, 0, 0, 0)},
        };
        auto bare = OpenImage(path);
        ASSERT_NE(bare, nullptr);
        for (const Form& f : forms) {
            SCOPED_TRACE(f.what);
            std::string error;
            auto v = Volume::Open(sw::hfs::MemorySource(f.bytes.data(), f.bytes.size()), &error);
            ASSERT_NE(v, nullptr) << error;
            EXPECT_EQ(v->ItemCount(), bare->ItemCount());
            EXPECT_EQ(v->name(), bare->name());
            const char16_t* file = path == hfsPath ? u"Read Me" : u"a";
            const Item* item = v->Lookup(sw::hfs::kRootFolderID, file);
            ASSERT_NE(item, nullptr);
            Bytes data;
            ASSERT_TRUE(v->ReadWholeFork(*item, false, 1 << 20, &data, &error)) << error;
            EXPECT_EQ(data, path == hfsPath ? hfstest::Pattern(600, 4) : metatest::FromString("a"));
        }
    }
    // A header that only looks like one, over bytes that hold no volume.
    Bytes junk = diskCopy(Bytes(4096, 0));
    std::string error;
    EXPECT_EQ(Volume::Open(sw::hfs::MemorySource(junk.data(), junk.size()), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace

namespace {

std::size_t FindBytes(const Bytes& hay, const Bytes& needle, std::size_t from = 0) {
    auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(),
                          needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<std::size_t>(it - hay.begin());
}

Bytes Utf16Be(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c));
    }
    return b;
}

// An HFS+ hard link: no tool here writes one, so an xorriso image is made
// with its pieces under other names and patched where the format puts them:
// the private folder's name (four NULs, then "HFS+ Private Data"), and the
// link's special field (offset 44 of its file record) holding the node
// number of the file "iNode<number>" in that folder.
TEST(HardLinks, ALinkShowsTheFileItLinksTo) {
    sw::test::TempDir dir;
    const std::string tree = dir / "tree";
    sw::test::MakeDir(tree);
    sw::test::MakeDir(tree + "/XXXXHFS+ Private Data");
    sw::test::MakeDir(tree + "/Docs");
    hfstest::WriteAll(tree + "/XXXXHFS+ Private Data/iNode77", metatest::FromString("linked data"));
    hfstest::WriteAll(tree + "/Docs/link", metatest::FromString("x"));
    hfstest::WriteAll(tree + "/Docs/unlinked", metatest::FromString("y"));
    Shell("xorriso -as mkisofs -quiet -hfsplus -V Links -hfsplus-file-creator-type ttxt TEXT " +
          Quote("/XXXXHFS+ Private Data/iNode77") + " -hfsplus-file-creator-type hfs+ hlnk " +
          Quote("/Docs/link") + " -hfsplus-file-creator-type hfs+ hlnk " + Quote("/Docs/unlinked") +
          " -o " + Quote(dir / "links.iso") + " " + Quote(tree));
    Bytes image = hfstest::ReadAll(dir / "links.iso");
    const Bytes marked = Utf16Be(u"XXXXHFS+ Private Data");
    int renamed = 0;
    for (std::size_t at = FindBytes(image, marked); at != std::string::npos;
         at = FindBytes(image, marked, at + 1)) {
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), 8, 0);
        ++renamed;
    }
    ASSERT_GE(renamed, 1);
    // The link's key: length 14, its parent, name length 4, "link"; the
    // record (type 2, a file) follows the key.
    Bytes name = {0, 4};
    for (std::uint8_t b : Utf16Be(u"link")) name.push_back(b);
    std::size_t record = std::string::npos;
    for (std::size_t at = FindBytes(image, name); at != std::string::npos;
         at = FindBytes(image, name, at + 1)) {
        if (at >= 6 && image[at - 6] == 0 && image[at - 5] == 14 && image[at + 10] == 0 &&
            image[at + 11] == 2) {
            record = at + 10;
            break;
        }
    }
    ASSERT_NE(record, std::string::npos);
    image[record + 44 + 3] = 77;  // big-endian 77
    hfstest::WriteAll(dir / "links.iso", image);

    std::string error;
    auto v = OpenImage(dir / "links.iso", &error);
    ASSERT_NE(v, nullptr) << error;
    // The private folder is not shown (Docs alone is); the link is, as the
    // file it links to.
    ASSERT_EQ(v->Children(sw::hfs::kRootFolderID).size(), 1u);
    EXPECT_EQ(v->Name(*v->Children(sw::hfs::kRootFolderID)[0]), u"Docs");
    const Item* docs = v->Lookup(sw::hfs::kRootFolderID, u"Docs");
    ASSERT_NE(docs, nullptr);
    const Item* link = v->Lookup(docs->id, u"link");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(Code(v->Detail(*link).finderInfo, 0), "TEXT");
    EXPECT_EQ(Code(v->Detail(*link).finderInfo, 4), "ttxt");
    Bytes data;
    ASSERT_TRUE(v->ReadWholeFork(*link, false, 1 << 20, &data, &error)) << error;
    EXPECT_EQ(data, metatest::FromString("linked data"));
    // A link whose node is missing stays the small file it is.
    const Item* unlinked = v->Lookup(docs->id, u"unlinked");
    ASSERT_NE(unlinked, nullptr);
    EXPECT_EQ(Code(v->Detail(*unlinked).finderInfo, 0), "hlnk");
    ASSERT_TRUE(v->ReadWholeFork(*unlinked, false, 1 << 20, &data, &error)) << error;
    EXPECT_EQ(data, metatest::FromString("y"));
}

}  // namespace
