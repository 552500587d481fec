// UDIF disk images (.dmg). No tool here writes one, so the test writes them
// (zlib, bzip2, ADC, stored and zero chunks) around images made by hfsutils and
// xorriso, and dmg2img, an independent reader, checks the writer: it must
// give back the very bytes wrapped.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "hfs/HfsImages.h"
#include "meta/MetaTestSupport.h"
#include "platform/MacRoman.h"
#include "platform/hfs/HfsVolume.h"
#include "support/Fixtures.h"

namespace {

using hfstest::Bytes;
using hfstest::Quote;
using hfstest::Shell;
using sw::hfs::Volume;

constexpr std::uint32_t kZero = 0, kRaw = 1, kADC = 0x80000004, kZlib = 0x80000005,
                        kBzip2 = 0x80000006;
constexpr std::size_t kChunkSectors = 64;

// Writes the low 32 bits of `v` big-endian, most significant byte first; for example 0x01020304
// becomes 01 02 03 04. `b.at` throws rather than grows, so `b` must already reach `at + 4`.
void Put32(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// An 8-byte big-endian value: the high word goes first, then the low word.
void Put64(Bytes& b, std::size_t at, std::uint64_t v) {
    Put32(b, at, v >> 32);
    Put32(b, at + 4, v & 0xFFFFFFFF);
}

// Encodes with the usual base64 alphabet, three input bytes to four digits.
std::string ToBase64(const Bytes& in) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // Packs up to three bytes into a 24-bit value; missing trailing bytes stay zero.
        std::uint32_t v = in[i] << 16;
        if (i + 1 < in.size()) v |= in[i + 1] << 8;
        if (i + 2 < in.size()) v |= in[i + 2];
        // Digit `k` is written while `i + k <= size`, otherwise '='. One byte left gives two
        // digits and "=="; two bytes left give three digits and "=".
        for (std::size_t k = 0; k < 4; ++k)
            out += i + k <= in.size() ? digits[v >> (18 - 6 * k) & 63] : '=';
        // After every 18th group (`i` = 51, 105, ...), that is every 72 digits, breaks the line
        // and indents it to sit inside the property list's <data> element.
        if (i % 54 == 51) out += "\n\t\t\t\t";
    }
    return out;
}

// ADC, greedily: a copy where the last place the next three bytes occurred
// gives one, literals between.
Bytes Adc(const std::uint8_t* in, std::size_t n) {
    Bytes out;
    // Maps a 16-bit hash of three bytes to the latest position that had it; -1 means not seen yet.
    std::vector<std::ptrdiff_t> last(1 << 16, -1);
    std::size_t literals = 0;  // pending, ending at i
    // Writes the pending literals that end at `end` in runs of at most 128, each headed by 0x80 |
    // (run - 1). For example, 200 literals become 0xFF and 128 bytes, then 0xC7 and 72 bytes.
    auto flush = [&](std::size_t end) {
        for (std::size_t from = end - literals; from < end;) {
            const std::size_t run = std::min<std::size_t>(128, end - from);
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), in + from, in + from + run);
            from += run;
        }
        literals = 0;
    };
    // Hashes can collide, so a hit only names a candidate; the compare loop below finds the real
    // match length, which may be zero. Only called while three bytes remain at `i`.
    auto key = [&](std::size_t i) { return (in[i] << 8 ^ in[i + 1] << 4 ^ in[i + 2]) & 0xFFFF; };
    for (std::size_t i = 0; i < n;) {
        std::size_t length = 0, distance = 0;
        if (i + 3 <= n) {
            const std::ptrdiff_t j = last[key(i)];
            // Records `i` whether or not it matches. Positions skipped inside an emitted copy are
            // never recorded.
            last[key(i)] = static_cast<std::ptrdiff_t>(i);
            // Distances stop at 65536 because copies store distance - 1 in at most 16 bits.
            // Lengths stop at 67, the most the long form's six bits plus 4 can hold. A distance
            // below the length reuses bytes the copy itself produces; a run of one byte repeated
            // becomes distance 1.
            if (j >= 0 && i - j <= 65536) {
                distance = i - j;
                while (i + length < n && length < 67 && in[j + length] == in[i + length]) ++length;
            }
        }
        // The short form holds lengths 3..18 in four bits and distance - 1 in ten bits, hence
        // distance <= 1024. With no match, length stays 0 and this is false.
        const bool shortForm = distance <= 1024 && length >= 3;
        // Neither form fits: the short form needs length 3 and a near distance, the long form
        // length 4. The byte joins the pending literals.
        if (!shortForm && length < 4) {
            ++literals;
            ++i;
            continue;
        }
        // Pending literals must precede the copy, since the copy's distance counts back from `i`.
        flush(i);
        if (shortForm && length <= 18) {
            // The top bit is 0 and (length - 3) << 2 is at most 0x3C, so bit 6 is clear too.
            // Example: length 5, distance 300 gives 0x09 0x2B.
            out.push_back(static_cast<std::uint8_t>((length - 3) << 2 | (distance - 1) >> 8));
            out.push_back(static_cast<std::uint8_t>(distance - 1));
        } else {
            // Also taken for near matches longer than 18. Example: length 67, distance 2 gives
            // 0x7F 0x00 0x01.
            out.push_back(static_cast<std::uint8_t>(0x40 | (length - 4)));
            out.push_back(static_cast<std::uint8_t>((distance - 1) >> 8));
            out.push_back(static_cast<std::uint8_t>(distance - 1));
        }
        i += length;
    }
    flush(n);
    return out;
}

// A UDIF image of `disk` (a whole number of sectors): chunks of 64 sectors,
// those all zero as zero chunks, the others packed as `kinds` says in turn;
// the block table and the property list edited before they are written.
Bytes WriteUdif(const Bytes& disk, const std::vector<std::uint32_t>& kinds,
                const std::function<void(Bytes& table)>& editTable = {},
                const std::function<void(std::string& xml)>& editXml = {}) {
    // Nonfatal; sectors are counted by integer division, so a partial last sector would be
    // dropped.
    EXPECT_EQ(disk.size() % 512, 0u);
    const std::uint64_t sectors = disk.size() / 512;
    // `table` starts with its 204-byte header, and each chunk appends a 40-byte entry. `fork`
    // collects the packed chunks in order.
    Bytes fork, table(204);
    // Counts only chunks that hold data, so zero chunks do not advance the cycle through `kinds`.
    std::size_t turn = 0;
    // Entry layout: type at 0, bytes 4..7 left zero, then start sector and sector count (in
    // sectors), then offset and length (in bytes within `fork`).
    auto entry = [&](std::uint32_t type, std::uint64_t sector, std::uint64_t count,
                     std::uint64_t offset, std::uint64_t length) {
        const std::size_t at = table.size();
        table.resize(at + 40);
        Put32(table, at, type);
        Put64(table, at + 8, sector);
        Put64(table, at + 16, count);
        Put64(table, at + 24, offset);
        Put64(table, at + 32, length);
    };
    for (std::uint64_t s = 0; s < sectors; s += kChunkSectors) {
        // The last chunk may be shorter. Example: 100 sectors give chunks at 0 (64 sectors) and 64
        // (36 sectors).
        const std::uint64_t count = std::min<std::uint64_t>(kChunkSectors, sectors - s);
        const std::uint8_t* bytes = disk.data() + s * 512;
        const std::size_t n = count * 512;
        // A zero chunk stores no bytes, and its offset is simply where the fork ends now.
        if (std::all_of(bytes, bytes + n, [](std::uint8_t c) { return c == 0; })) {
            entry(kZero, s, count, fork.size(), 0);
            continue;
        }
        // `kinds` must not be empty once any chunk holds data, or the modulo divides by zero.
        const std::uint32_t type = kinds[turn++ % kinds.size()];
        // Leaves room for output somewhat larger than the input, as incompressible data can grow.
        Bytes packed(n + n / 100 + 1024);
        if (type == kZlib) {
            uLongf size = packed.size();
            EXPECT_EQ(compress2(packed.data(), &size, bytes, n, 6), Z_OK);
            packed.resize(size);
        } else if (type == kBzip2) {
            // bzip2 at block size 9, with verbosity 0 and work factor 0.
            unsigned size = packed.size();
            EXPECT_EQ(BZ2_bzBuffToBuffCompress(
                          reinterpret_cast<char*>(packed.data()), &size,
                          const_cast<char*>(reinterpret_cast<const char*>(bytes)), n, 9, 0, 0),
                      BZ_OK);
            packed.resize(size);
        } else if (type == kADC) {
            packed = Adc(bytes, n);
        } else {
            // `kRaw`, and any kind not handled above, is stored unchanged.
            packed.assign(bytes, bytes + n);
        }
        entry(type, s, count, fork.size(), packed.size());
        fork.insert(fork.end(), packed.begin(), packed.end());
    }
    // Closes the table: an entry at the end sector with no sectors and no bytes.
    entry(0xFFFFFFFF, sectors, 0, fork.size(), 0);
    std::memcpy(table.data(), "mish", 4);
    Put32(table, 4, 1);
    Put64(table, 16, sectors);
    Put32(table, 32, kChunkSectors);
    // The entry count includes the closing entry; 100 sectors give 3 entries in a 324-byte table.
    Put32(table, 200, (table.size() - 204) / 40);
    // Runs after the header is filled and before encoding, so a test can break any field of the
    // finished table.
    if (editTable) editTable(table);

    // A single blkx entry whose Data is the table in base64.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>resource-fork</key>\n\t<dict>\n\t\t<key>blkx</key>\n\t\t<array>\n\t\t\t<dict>\n"
        "\t\t\t\t<key>Attributes</key>\n\t\t\t\t<string>0x0050</string>\n"
        "\t\t\t\t<key>Data</key>\n\t\t\t\t<data>\n\t\t\t\t" +
        ToBase64(table) +
        "\n\t\t\t\t</data>\n\t\t\t\t<key>ID</key>\n\t\t\t\t<string>0</string>\n"
        "\t\t\t\t<key>Name</key>\n\t\t\t\t<string>whole disk (Apple_HFS : 0)</string>\n"
        "\t\t\t</dict>\n\t\t</array>\n\t</dict>\n</dict>\n</plist>\n";
    if (editXml) editXml(xml);

    // Layout: the data fork from offset 0, the property list right after it, then a 512-byte
    // trailer.
    Bytes image = fork;
    image.insert(image.end(), xml.begin(), xml.end());
    Bytes trailer(512);
    std::memcpy(trailer.data(), "koly", 4);
    Put32(trailer, 4, 4);
    Put32(trailer, 8, 512);
    Put32(trailer, 12, 1);
    // Data fork length; its offset at 24 stays zero.
    Put64(trailer, 32, fork.size());
    Put32(trailer, 56, 1);
    Put32(trailer, 60, 1);
    // The property list's offset (it follows the fork directly), then its length at 224; the
    // damaged-image cases edit exactly these two fields.
    Put64(trailer, 216, fork.size());
    Put64(trailer, 224, xml.size());
    Put32(trailer, 488, 1);
    // The disk's sector count again.
    Put64(trailer, 492, sectors);
    image.insert(image.end(), trailer.begin(), trailer.end());
    return image;
}

std::unique_ptr<Volume> Open(const std::string& path, std::string* error) {
    int err = 0;
    auto source = sw::hfs::OpenFileSource(path, &err);
    // A failed open is reported with its errno; the test still goes on to `Volume::Open`.
    EXPECT_NE(source, nullptr) << path << ": errno " << err;
    return Volume::Open(std::move(source), error);
}

// Every item under the root: its path, type and creator, both forks read.
std::vector<std::string> Listing(const Volume& v) {
    std::vector<std::string> out;
    // A stack of folder IDs, each with the path it was reached by; the walk is depth-first.
    std::vector<std::pair<std::uint32_t, std::string>> folders{{sw::hfs::kRootFolderID, ""}};
    while (!folders.empty()) {
        const auto [folder, path] = folders.back();
        folders.pop_back();
        for (const sw::hfs::Item* item : v.Children(folder)) {
            std::string name;
            Utf16ToUtf8(v.Name(*item), &name);
            std::string line = path + "/" + name;
            if (item->isFolder) {
                folders.emplace_back(item->id, line);
                out.push_back(line + "/");
                continue;
            }
            const sw::hfs::Details d = v.Detail(*item);
            // The first eight Finder info bytes, type then creator, as in "TEXTttxt".
            line += " " + std::string(reinterpret_cast<const char*>(d.finderInfo.data()), 8);
            // Reads the data fork, then the resource fork, each whole from offset 0. Each adds
            // "size:hash", so two listings match only if all contents do.
            for (bool rsrc : {false, true}) {
                const std::uint64_t size = rsrc ? d.rsrc.logicalSize : d.data.logicalSize;
                std::string bytes(size, '\0');
                std::size_t got = 0;
                std::string error;
                EXPECT_TRUE(v.ReadFork(*item, rsrc, 0, bytes.data(), bytes.size(), &got, &error))
                    << line << ": " << error;
                EXPECT_EQ(got, size) << line;
                line += " " + std::to_string(size) + ":" +
                        std::to_string(std::hash<std::string>{}(bytes));
            }
            out.push_back(line);
        }
    }
    // Sorting makes the listing independent of walk and child order, so listings of two volumes
    // can be compared directly.
    std::sort(out.begin(), out.end());
    return out;
}

class Udif : public ::testing::Test {
  protected:
    // An HFS volume by hfsutils and an ISO 9660 / HFS+ hybrid by xorriso.
    void SetUp() override {
        {
            // The inner block ends the `HfsDisk` object's life before the tests read disk.hfs.
            hfstest::HfsDisk disk(dir / "disk.hfs", "Old Disk", 1440);
            disk.Run("hmkdir :Docs");
            // A 300000-byte data fork and a 5000-byte resource fork, spanning many 64-sector
            // chunks.
            disk.Put(":Docs:Notes", "TEXT", "ttxt", hfstest::Pattern(300000, 1),
                     hfstest::Pattern(5000, 2));
            disk.Put(":Readme", "TEXT", "ttxt", metatest::FromString("read me"), {});
        }
        sw::test::MakeDir(dir / "tree");
        sw::test::MakeDir(dir / "tree/Folder");
        hfstest::WriteAll(dir / "tree/Folder/big.bin", hfstest::Pattern(200000, 3));
        sw::test::WriteFile(dir / "tree/small.txt", "small");
        // The ISO image also carries an HFS+ volume, which `Volume::Open` must find.
        Shell("xorriso -as mkisofs -quiet -hfsplus -V Hybrid -o " + Quote(dir / "hybrid.iso") +
              " " + Quote(dir / "tree"));
    }
    sw::test::TempDir dir;
};

TEST_F(Udif, TheImageHoldsTheDiskAndListsAsTheDiskDoes) {
    // `kMixed` cycles zlib, stored, bzip2 and ADC over the chunks that hold data, so one image
    // holds every kind.
    const std::vector<std::uint32_t> kZlibOnly{kZlib}, kMixed{kZlib, kRaw, kBzip2, kADC},
        kAdcOnly{kADC};
    struct Case {
        const char* disk;
        const std::vector<std::uint32_t>& kinds;
        const char* expect;  // an item the listing must hold
    } cases[] = {
        {"disk.hfs", kZlibOnly, "/Docs/Notes TEXTttxt 300000:"},
        {"disk.hfs", kMixed, "/Readme TEXTttxt 7:"},
        {"hybrid.iso", kMixed, "/Folder/big.bin"},
        {"hybrid.iso", kAdcOnly, "/small.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.disk) + ", " + std::to_string(c.kinds.size()) + " kinds");
        const Bytes disk = hfstest::ReadAll(dir / c.disk);
        hfstest::WriteAll(dir / "image.dmg", WriteUdif(disk, c.kinds));
        // Removes the previous case's output, so one left from an earlier case cannot pass if
        // dmg2img writes nothing.
        std::remove((dir / "back.img").c_str());
        Shell("dmg2img -s -i " + Quote(dir / "image.dmg") + " -o " + Quote(dir / "back.img"));
        EXPECT_TRUE(hfstest::ReadAll(dir / "back.img") == disk) << "dmg2img reads another disk";

        std::string error;
        const auto raw = Open(dir / c.disk, &error);
        ASSERT_NE(raw, nullptr) << error;
        // The same reader opens the raw disk and its image, and the two listings must agree.
        const auto dmg = Open(dir / "image.dmg", &error);
        ASSERT_NE(dmg, nullptr) << error;
        const std::vector<std::string> listing = Listing(*dmg);
        EXPECT_EQ(listing, Listing(*raw));
        // For example, "/Readme TEXTttxt 7:" is the path, type and creator, and a 7-byte data
        // fork.
        EXPECT_TRUE(std::any_of(listing.begin(), listing.end(), [&](const std::string& line) {
            return line.starts_with(c.expect);
        })) << ::testing::PrintToString(listing);
    }
}

TEST_F(Udif, ADamagedImageGivesAMessage) {
    const Bytes disk = hfstest::ReadAll(dir / "disk.hfs");
    // Byte offset of `field` in table entry `i`, past the 204-byte header.
    auto chunk = [](std::size_t i, std::size_t field) { return 204 + 40 * i + field; };
    // The first chunk that holds data (the boot blocks before the volume
    // header are zeros).
    auto firstPacked = [&](const Bytes& t) {
        // Bytes 0 and 3 of the type field are both zero only for a zero chunk. With no such chunk,
        // `at` throws.
        for (std::size_t i = 0;; ++i)
            if (t.at(chunk(i, 0)) != 0 || t.at(chunk(i, 3)) != 0) return i;
    };
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* message;  // a part of the message
    } cases[] = {
        {"the trailer cut short",
         [&] {
             Bytes b = WriteUdif(disk, {kZlib});
             // The last 512 bytes no longer start with the trailer, so the image is not read as
             // UDIF.
             b.resize(b.size() - 100);
             return b;
         },
         "no HFS or HFS+ volume"},
        {"the property list past the end",
         [&] {
             Bytes b = WriteUdif(disk, {kZlib});
             // Sets the property list offset to the image size, just beyond its end.
             Put64(b, b.size() - 512 + 216, b.size());
             return b;
         },
         "property list lies outside"},
        {"a property list of 2^64 - 1 bytes",
         [&] {
             Bytes b = WriteUdif(disk, {kZlib});
             // A length that overflows when added to any offset.
             Put64(b, b.size() - 512 + 224, ~0ull);
             return b;
         },
         "property list lies outside"},
        {"no block table",
         [&] {
             return WriteUdif(disk, {kZlib}, {},
                              [](std::string& x) { x.replace(x.find("blkx"), 4, "blkz"); });
         },
         "no block tables"},
        {"bad base64",
         [&] {
             // "<data>" is followed by a newline and four tabs, so +12 is the table's second
             // base64 digit.
             return WriteUdif(disk, {kZlib}, {},
                              [](std::string& x) { x[x.find("<data>") + 12] = '*'; });
         },
         "not base64"},
        {"a table that is not one",
         [&] { return WriteUdif(disk, {kZlib}, [](Bytes& t) { t[0] = 'X'; }); }, "is not one"},
        {"more chunks than the table holds",
         [&] { return WriteUdif(disk, {kZlib}, [](Bytes& t) { Put32(t, 200, 1000); }); },
         "cut short"},
        {"a chunk past the data fork",
         [&] {
             return WriteUdif(disk, {kZlib},
                              [&](Bytes& t) { Put64(t, chunk(firstPacked(t), 24), 1u << 30); });
         },
         "points past its data"},
        {"a chunk longer than the data fork",
         [&] {
             // Offset plus this length wraps around.
             return WriteUdif(disk, {kZlib},
                              [&](Bytes& t) { Put64(t, chunk(firstPacked(t), 32), ~0ull); });
         },
         "points past its data"},
        {"a chunk of a gigabyte decompressed",
         [&] {
             // 2^21 sectors of 512 bytes is 2^30 bytes.
             return WriteUdif(disk, {kZlib},
                              [&](Bytes& t) { Put64(t, chunk(firstPacked(t), 16), 1u << 21); });
         },
         "too large"},
        {"a chunk at sector 2^63",
         [&] {
             // 2^63 sectors times 512 overflows 64 bits.
             return WriteUdif(disk, {kZlib},
                              [&](Bytes& t) { Put64(t, chunk(firstPacked(t), 8), 1ull << 63); });
         },
         "outside"},
        {"overlapping chunks",
         [&] {
             // The next entry, whatever kind, now also starts at sector 0 and covers sectors the
             // first chunk holds.
             return WriteUdif(disk, {kZlib},
                              [&](Bytes& t) { Put64(t, chunk(firstPacked(t) + 1, 8), 0); });
         },
         "overlap"},
        {"LZFSE chunks",
         [&] {
             // Sets the first packed chunk's type to the code this case names LZFSE.
             return WriteUdif(disk, {kZlib},
                              [&](Bytes& t) { Put32(t, chunk(firstPacked(t), 0), 0x80000007); });
         },
         "LZFSE"},
        {"a stored chunk shorter than its sectors",
         [&] {
             // A stored chunk of 64 sectors needs 32768 bytes; 100 is far short.
             return WriteUdif(disk, {kRaw},
                              [&](Bytes& t) { Put64(t, chunk(firstPacked(t), 32), 100); });
         },
         "shorter"},
        {"a zlib stream of garbage",
         [&] {
             Bytes b = WriteUdif(disk, {kZlib});
             // The data fork comes first, the property list after it.
             const std::string_view marker = "<?xml";
             const auto fork = std::search(b.begin(), b.end(), marker.begin(), marker.end());
             // Zero chunks hold no bytes, so this garbles exactly the packed chunks.
             std::fill(b.begin(), fork, 0x5A);
             return b;
         },
         "a zlib chunk of the disk image does not decompress"},
        {"an ADC copy from before the chunk's start",
         [&] {
             Bytes b = WriteUdif(disk, {kADC});
             // The first chunk stored in the data fork, at its start.
             b[0] = 0x40, b[1] = 0xFF, b[2] = 0xFF;
             return b;
         },
         "an ADC chunk of the disk image does not decompress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = c.make();
        std::string error;
        // Opened from memory: each damaged image must fail, and its message must hold the expected
        // words.
        EXPECT_EQ(Volume::Open(sw::hfs::MemorySource(image.data(), image.size()), &error), nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
