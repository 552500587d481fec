// Fixtures for the metadata tests: a scratch folder on a file system that
// keeps user extended attributes, and builders for AppleDouble files and
// resource forks.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "platform/posix/Metadata.h"
#include "platform/posix/Xattr.h"

namespace metatest {

using Bytes = std::vector<std::uint8_t>;

// Writes v big-endian at byte at, most significant byte first, and first grows the buffer with
// zero bytes if it is too short, so callers can write past the end and leave zero-filled gaps; for
// example, Put16(b, 24, 3) sets b[24] = 0 and b[25] = 3.
inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
// Writes the same big-endian layout over four bytes: step i takes the bits at v >> (24 - 8i), so
// 0x00020000 becomes 00 02 00 00.
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
inline void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
// Copies the characters byte for byte, with no terminating zero and no length prefix; callers add
// a length byte themselves where a Pascal string is needed.
inline Bytes FromString(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// An entry of the AppleDouble table; the tests pass id 9 with Finder info, 2 with a resource fork,
// 4 with a comment and 8 with dates.
struct Entry {
    std::uint32_t id;
    Bytes data;
};

// An AppleDouble (or AppleSingle) file with the given entries laid out after
// the entry table, in order.
inline Bytes MakeAppleDouble(const std::vector<Entry>& entries, std::uint32_t magic = 0x00051607,
                             std::uint32_t version = 0x00020000) {
    // The 26-byte header is magic, version, 16 filler bytes and the entry count, followed by one
    // 12-byte record per entry (id, offset, length); the data then follows in table order.
    Bytes b;
    Put32(b, 0, magic);
    Put32(b, 4, version);
    // Put32 at 4 has left the buffer 8 bytes long, so these appends fill bytes 8 to 23; the count
    // must be written only after this, or the filler would land past it.
    for (int i = 0; i < 16; ++i) b.push_back(' ');
    Put16(b, 24, static_cast<std::uint16_t>(entries.size()));
    // The first data byte comes right after the table; with two entries of 32 and 5 bytes, the
    // table ends at 26 + 24 = 50, the entries sit at 50 and 82, and the file is 87 bytes.
    std::uint32_t offset = 26 + 12 * static_cast<std::uint32_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Put32(b, 26 + 12 * i, entries[i].id);
        Put32(b, 30 + 12 * i, offset);
        Put32(b, 34 + 12 * i, static_cast<std::uint32_t>(entries[i].data.size()));
        offset += static_cast<std::uint32_t>(entries[i].data.size());
    }
    // The last table record ends exactly at the first offset computed above (at 26 when there are
    // no entries), so appending here puts each entry's data where its record points.
    for (const auto& e : entries) Append(b, e.data);
    return b;
}

// 32 bytes of Finder information for a file.
inline Bytes FinderInfo(std::string_view type, std::string_view creator, std::uint16_t flags) {
    // Type goes at bytes 0 to 3, creator at 4 to 7 and the flags at 8, with every other byte zero;
    // both strings must hold at least four characters.
    Bytes b(32, 0);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(type[i]);
        b[4 + i] = static_cast<std::uint8_t>(creator[i]);
    }
    Put16(b, 8, flags);
    return b;
}

// One resource for MakeResourceFork; resources that share a type are grouped under that type in
// the map.
struct Resource {
    std::string type;
    std::int16_t id;
    Bytes data;
    std::string name;  // empty: none
};

// A resource fork laid out as the Resource Manager writes it: header, data
// at 256, map after the data (type list at 28, then references, then names).
inline Bytes MakeResourceFork(const std::vector<Resource>& resources) {
    // Types are listed once each, in the order they first appear, and that order sets the order of
    // the type list.
    std::vector<std::string> types;
    for (const auto& r : resources)
        if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
    Bytes data;
    std::vector<std::uint32_t> dataOffsets;
    // Each resource's data is a 4-byte length and then the bytes; its offset is counted from the
    // start of the data area, so the first is 0 and a 23-byte resource moves the next one to 27.
    for (const auto& r : resources) {
        dataOffsets.push_back(static_cast<std::uint32_t>(data.size()));
        Put32(data, data.size(), static_cast<std::uint32_t>(r.data.size()));
        Append(data, r.data);
    }
    Bytes map(28, 0);
    // The map header's type-list offset (at 24) is 28, measured from the map start; the name-list
    // offset at 26 is only known once every reference has been placed.
    Put16(map, 24, 28);
    std::size_t typeList = 28;
    // The type count is stored minus one, so two types store 1; references begin after the 2-byte
    // count and the 8-byte type records.
    Put16(map, typeList, static_cast<std::uint16_t>(types.size() - 1));
    std::size_t refs = typeList + 2 + 8 * types.size();
    Bytes names;
    std::size_t refPos = refs;
    for (std::size_t t = 0; t < types.size(); ++t) {
        std::size_t te = typeList + 2 + 8 * t;
        for (int i = 0; i < 4; ++i) {
            // The type record may lie past the map's current end when no reference has grown the
            // map this far yet.
            if (map.size() < te + 4) map.resize(te + 4);
            map[te + i] = static_cast<std::uint8_t>(types[t][i]);
        }
        std::uint16_t count = 0;
        // Offset of the type's first reference, recorded so the type record can point at its
        // reference list after the loop.
        std::size_t first = refPos;
        for (std::size_t r = 0; r < resources.size(); ++r) {
            if (resources[r].type != types[t]) continue;
            Put16(map, refPos, static_cast<std::uint16_t>(resources[r].id));
            if (resources[r].name.empty()) {
                // A resource with no name gets 0xFFFF where a name offset would go; otherwise the
                // offset points into the name list, where the name is stored as a length byte
                // followed by its characters.
                Put16(map, refPos + 2, 0xFFFF);
            } else {
                Put16(map, refPos + 2, static_cast<std::uint16_t>(names.size()));
                names.push_back(static_cast<std::uint8_t>(resources[r].name.size()));
                Append(names, FromString(resources[r].name));
            }
            Put32(map, refPos + 4, dataOffsets[r]);  // attributes byte 0, then 3 bytes
            Put32(map, refPos + 8, 0);
            refPos += 12;
            ++count;
        }
        // The per-type count is also stored minus one, and the reference list offset is measured
        // from the type list; for vers and FOND the first type's references start at 46 - 28 = 18.
        Put16(map, te + 4, static_cast<std::uint16_t>(count - 1));
        Put16(map, te + 6, static_cast<std::uint16_t>(first - typeList));
    }
    // The name list is placed right after the last 12-byte reference.
    map.resize(refPos);
    Put16(map, 26, static_cast<std::uint16_t>(map.size()));
    Append(map, names);
    Bytes fork(256, 0);
    Append(fork, data);
    std::uint32_t mapOffset = static_cast<std::uint32_t>(fork.size());
    Append(fork, map);
    // The fork header gives the data offset, map offset, data length and map length; for vers plus
    // a named FOND the data is 33 bytes, so the map starts at 289.
    Put32(fork, 0, 256);
    Put32(fork, 4, mapOffset);
    Put32(fork, 8, static_cast<std::uint32_t>(data.size()));
    Put32(fork, 12, static_cast<std::uint32_t>(map.size()));
    // The map's header copy is reserved; leave junk there as real files do.
    for (int i = 0; i < 16; ++i) fork[mapOffset + i] = static_cast<std::uint8_t>(0xA5 ^ i);
    return fork;
}

// A 'vers' resource: 1.0.2 final, region 0, short and long version strings.
inline Bytes MakeVers(std::string_view shortVersion, std::string_view longVersion) {
    // The six leading bytes come before the two Pascal strings, so the short version string starts
    // at byte 6, where the tests read it back.
    Bytes b = {0x01, 0x02, 0x80, 0x00, 0x00, 0x00};
    b.push_back(static_cast<std::uint8_t>(shortVersion.size()));
    Append(b, FromString(shortVersion));
    b.push_back(static_cast<std::uint8_t>(longVersion.size()));
    Append(b, FromString(longVersion));
    return b;
}

// A macOS "._" file whose ATTR block carries the Finder comment.
inline Bytes MacSidecarWithComment(const Bytes& plist) {
    // The 36-byte attribute header starts at 84, the first 4-aligned position after the 32 bytes
    // of Finder info at 50 to 81; one attribute record follows it, and then the value.
    const std::string attrName = "com.apple.metadata:kMDItemFinderComment";
    const std::size_t entryStart = 84 + 36;
    // A record takes 11 bytes, the name and its terminating zero, rounded up to a multiple of 4;
    // the 39-character name gives 51, which rounds to 52, so the value starts at 172.
    const std::size_t entrySize = (11 + attrName.size() + 1 + 3) & ~std::size_t{3};
    const std::size_t dataStart = entryStart + entrySize;
    const std::size_t total = dataStart + plist.size();
    // Entry 9 starts at 50 and runs to the end of the file, so it holds the Finder info and the
    // whole attribute block; entry 2 is empty and sits at the end.
    Bytes b = MakeAppleDouble({{9, Bytes(total - 50, 0)}, {2, {}}});
    // Writes the block's magic word, then its total size, the value's offset and length, and at 84
    // + 34 an attribute count of 1.
    Put32(b, 84, 0x41545452);
    Put32(b, 84 + 8, static_cast<std::uint32_t>(total));
    Put32(b, 84 + 12, static_cast<std::uint32_t>(dataStart));
    Put32(b, 84 + 16, static_cast<std::uint32_t>(plist.size()));
    Put16(b, 84 + 34, 1);
    Put32(b, entryStart, static_cast<std::uint32_t>(dataStart));
    Put32(b, entryStart + 4, static_cast<std::uint32_t>(plist.size()));
    // The name length counts the terminating zero, which the buffer's zero fill already supplies.
    b[entryStart + 10] = static_cast<std::uint8_t>(attrName.size() + 1);
    std::copy(attrName.begin(), attrName.end(), b.begin() + entryStart + 11);
    std::copy(plist.begin(), plist.end(), b.begin() + dataStart);
    return b;
}

// Reads the whole file; a file that cannot be opened yields an empty vector, which the tests check
// for before using the bytes.
inline Bytes ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scratch folder under the build tree (ext4 here, unlike a tmpfs /tmp)
// with an open descriptor for the *at calls.
class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in the string's own buffer, so templ then names the
        // folder it created.
        std::string templ = (std::filesystem::current_path() / "meta-scratch-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr) << templ;
        dir_ = templ;
        // O_CLOEXEC keeps the descriptor out of child processes, such as the shell that
        // std::system starts.
        dirfd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirfd_, 0);
    }
    void TearDown() override {
        // The descriptor is closed only if it was opened; the error_code overload lets a failed
        // removal pass without throwing.
        if (dirfd_ >= 0) close(dirfd_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Writes relative to the scratch folder and replaces any earlier contents; parent folders must
    // already exist, which MakeDir provides.
    void WriteFile(const std::string& rel, const Bytes& bytes) {
        std::ofstream out(dir_ / rel, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << rel;
    }
    void MakeDir(const std::string& rel) { std::filesystem::create_directories(dir_ / rel); }

    // Sets a user attribute; false (and the test should skip) when the file
    // system refuses user attributes.
    bool SetXattr(const std::string& rel, const std::string& attr, const Bytes& value) {
        // The name is resolved against the folder descriptor, and any nonzero result counts as a
        // refusal.
        return sw::posix::RawSetXattrAt(dirfd_, rel.c_str(), attr.c_str(), value.data(),
                                        value.size()) == 0;
    }

    // The two hints say whether a "._" sidecar and a .AppleDouble folder may be consulted; both
    // default to on.
    sw::posix::EntryLocation At(const std::string& name, bool dotUnderscore = true,
                                bool appleDoubleDir = true, bool isDirectory = false) {
        // A list never moves its elements, so names kept from earlier calls stay valid while the
        // returned locations refer to them.
        names_.push_back(name);
        return {dirfd_, names_.back(), isDirectory, dotUnderscore, appleDoubleDir};
    }

    std::filesystem::path dir_;
    int dirfd_ = -1;
    std::list<std::string> names_;  // EntryLocation views into these
};

// GTEST_SKIP returns from the test function, so when used inside a loop one refusal skips the
// whole test, not just one row; the unbraced if means the macro must stand as a whole statement.
#define SKIP_WITHOUT_USER_XATTRS(call) \
    if (!(call))                       \
    GTEST_SKIP() << "this file system refuses user extended attributes (" << #call << ")"

}  // namespace metatest
