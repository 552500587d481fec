// Corrupt images: real images with one field broken each. Every case ends in
// a message (or in what could still be read), never a crash, a read outside
// the image or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "hfs/HfsImages.h"
#include "meta/MetaTestSupport.h"
#include "platform/hfs/HfsVolume.h"
#include "support/Fixtures.h"

namespace {

using hfstest::Bytes;
using sw::hfs::Volume;

std::uint32_t Get16(const Bytes& b, std::size_t at) {
    return b.at(at) << 8 | b.at(at + 1);
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return Get16(b, at) << 16 | Get16(b, at + 2);
}
void Set16(Bytes& b, std::size_t at, std::uint32_t v) {
    b.at(at) = static_cast<std::uint8_t>(v >> 8);
    b.at(at + 1) = static_cast<std::uint8_t>(v);
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    Set16(b, at, v >> 16);
    Set16(b, at + 2, v & 0xFFFF);
}

// Where the pieces of an HFS image made by hformat lie, read the way the
// format documents them (independently of the reader).
struct HfsLayout {
    explicit HfsLayout(const Bytes& image) {
        const std::size_t mdb = 1024;
        blockSize = Get32(image, mdb + 20);
        const std::size_t firstBlock = Get16(image, mdb + 28) * 512;
        catalog = firstBlock + Get16(image, mdb + 150) * blockSize;
        firstLeaf = Get32(image, catalog + 14 + 10);
    }
    std::size_t Node(std::uint32_t n) const { return catalog + n * 512; }
    std::size_t blockSize;
    std::size_t catalog;  // byte offset of the catalog's node 0
    std::uint32_t firstLeaf;
};

std::unique_ptr<Volume> OpenBytes(const Bytes& image, std::string* error) {
    return Volume::Open(sw::hfs::MemorySource(image.data(), image.size()), error);
}

class Hostile : public ::testing::Test {
  protected:
    void SetUp() override {
        hfstest::HfsDisk disk(dir / "base.hfs", "Base", 800);
        disk.Run("hmkdir :Loop");
        disk.Run("hmkdir :Fine");
        disk.Put(":Loop:Inside", "TEXT", "ttxt", metatest::FromString("in"), {});
        disk.Put(":Fine:Last", "TEXT", "ttxt", hfstest::Pattern(100000, 3), {});
        disk.Unmount();
        base = hfstest::ReadAll(dir / "base.hfs");
        ASSERT_GT(base.size(), 0u);
    }
    sw::test::TempDir dir;
    Bytes base;
};

TEST_F(Hostile, BrokenStructuresGiveAMessage) {
    const HfsLayout at(base);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> breakIt;
        const char* message;  // a part of the message
    } cases[] = {
        {"a leaf that links to itself",
         [&](Bytes& b) { Set32(b, at.Node(at.firstLeaf), at.firstLeaf); }, "link back to node"},
        {"a leaf link beyond the tree", [&](Bytes& b) { Set32(b, at.Node(at.firstLeaf), 60000); },
         "beyond its"},
        {"a leaf marked as an index node", [&](Bytes& b) { b.at(at.Node(at.firstLeaf) + 8) = 0; },
         "not a leaf node"},
        {"a tree with no leaves", [&](Bytes& b) { Set32(b, at.catalog + 14 + 10, 0); },
         "no root folder"},
        {"a node size that lies", [&](Bytes& b) { Set16(b, at.catalog + 14 + 18, 1000); },
         "node size 1000"},
        {"a record count that lies",
         [&](Bytes& b) { Set16(b, at.Node(at.firstLeaf) + 10, 0xFFFF); }, "claims 65535 records"},
        {"a record offset inside the node descriptor",
         [&](Bytes& b) { Set16(b, at.Node(at.firstLeaf) + 510, 2); }, "lies outside the node"},
        {"a catalog extent beyond the volume", [&](Bytes& b) { Set16(b, 1024 + 150, 0xFFF0); },
         "beyond the volume"},
        {"a catalog longer than its extents", [&](Bytes& b) { Set32(b, 1024 + 146, 0x10000000); },
         "blocks"},
        {"an allocation block size of zero", [&](Bytes& b) { Set32(b, 1024 + 20, 0); },
         "block size 0"},
        {"no signature", [&](Bytes& b) { Set16(b, 1024, 0); }, "no HFS or HFS+ volume"},
        {"an empty file", [&](Bytes& b) { b.clear(); }, "no HFS or HFS+ volume"},
        {"the volume header cut off", [&](Bytes& b) { b.resize(1024 + 200); }, "cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = base;
        c.breakIt(image);
        std::string error;
        auto v = OpenBytes(image, &error);
        EXPECT_EQ(v, nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::string error;
    EXPECT_NE(OpenBytes(base, &error), nullptr) << "the unbroken image opens: " << error;
}

// A folder whose record names itself as its parent is no part of the tree:
// it and what is inside it are left out, the rest is read.
TEST_F(Hostile, AFolderThatIsItsOwnParentIsLeftOut) {
    std::string error;
    auto intact = OpenBytes(base, &error);
    ASSERT_NE(intact, nullptr) << error;
    const sw::hfs::Item* loop = intact->Lookup(sw::hfs::kRootFolderID, u"Loop");
    ASSERT_NE(loop, nullptr);
    // The folder's catalog key: parent 2, name "Loop" (the first such bytes
    // in the catalog: its thread record comes after it in key order).
    const std::string key = std::string("\0\0\0\x02\x04Loop", 9);
    const HfsLayout at(base);
    Bytes image = base;
    auto found = std::search(image.begin() + static_cast<std::ptrdiff_t>(at.catalog), image.end(),
                             key.begin(), key.end());
    ASSERT_NE(found, image.end());
    Set32(image, static_cast<std::size_t>(found - image.begin()), loop->id);

    auto v = OpenBytes(image, &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(v->Lookup(sw::hfs::kRootFolderID, u"Loop"), nullptr);
    EXPECT_EQ(v->Find(loop->id), nullptr);
    EXPECT_NE(v->Lookup(sw::hfs::kRootFolderID, u"Fine"), nullptr);
    std::vector<const sw::hfs::Item*> path;
    EXPECT_FALSE(v->PathOf(loop->id, &path));
}

// The root folder's record naming a folder inside it as its parent: the
// root stays the root and is no folder's entry, so a walk ends.
TEST_F(Hostile, ARootThatNamesAParentIsNoFoldersEntry) {
    std::string error;
    auto intact = OpenBytes(base, &error);
    ASSERT_NE(intact, nullptr) << error;
    const sw::hfs::Item* loop = intact->Lookup(sw::hfs::kRootFolderID, u"Loop");
    ASSERT_NE(loop, nullptr);
    struct Case {
        const char* what;
        std::uint32_t parent;
    } cases[] = {{"a folder inside it", loop->id}, {"itself", sw::hfs::kRootFolderID}};
    // The root's key: parent 1, name length 4, "Base".
    const std::string key = std::string(
        "\0\0\0\x01\x04"
        "Base",
        9);
    const HfsLayout at(base);
    const auto found = std::search(base.begin() + static_cast<std::ptrdiff_t>(at.catalog),
                                   base.end(), key.begin(), key.end());
    ASSERT_NE(found, base.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = base;
        Set32(image, static_cast<std::size_t>(found - base.begin()), c.parent);
        auto v = OpenBytes(image, &error);
        ASSERT_NE(v, nullptr) << error;
        EXPECT_EQ(v->ItemCount(), intact->ItemCount());
        // Every folder once, from the root down.
        std::vector<std::uint32_t> folders{sw::hfs::kRootFolderID}, seen;
        while (!folders.empty() && seen.size() <= v->ItemCount()) {
            const std::uint32_t folder = folders.back();
            folders.pop_back();
            seen.push_back(folder);
            for (const sw::hfs::Item* item : v->Children(folder)) {
                EXPECT_NE(item->id, sw::hfs::kRootFolderID);
                if (item->isFolder && item->id != sw::hfs::kRootFolderID)
                    folders.push_back(item->id);
            }
        }
        EXPECT_EQ(seen.size(), 3u);  // the root, Loop and Fine
        std::vector<const sw::hfs::Item*> path;
        EXPECT_TRUE(v->PathOf(sw::hfs::kRootFolderID, &path));
        EXPECT_TRUE(path.empty());
    }
}

// Catalog node IDs are found whether they lie close together (as a volume
// numbers them) or far apart (one file's ID raised far beyond the others).
TEST_F(Hostile, ItemsAreFoundByIDsCloseOrFarApart) {
    std::string error;
    auto intact = OpenBytes(base, &error);
    ASSERT_NE(intact, nullptr) << error;
    const sw::hfs::Item* loop = intact->Lookup(sw::hfs::kRootFolderID, u"Loop");
    ASSERT_NE(loop, nullptr);
    const sw::hfs::Item* inside = intact->Lookup(loop->id, u"Inside");
    ASSERT_NE(inside, nullptr);
    // The file's key: its parent, name length 6, "Inside"; the record body
    // (type 2, a file) starts at the even offset after the key, its ID 20
    // bytes in.
    Bytes key(4);
    Set32(key, 0, loop->id);
    key.push_back(6);
    for (char c : std::string("Inside")) key.push_back(static_cast<std::uint8_t>(c));
    const HfsLayout at(base);
    const auto found = std::search(base.begin() + static_cast<std::ptrdiff_t>(at.catalog),
                                   base.end(), key.begin(), key.end());
    ASSERT_NE(found, base.end());
    const std::size_t record = static_cast<std::size_t>(found - base.begin()) - 2;
    const std::size_t body = record + ((base[record] + 2u) & ~1u);
    ASSERT_EQ(base[body], 2);
    ASSERT_EQ(Get32(base, body + 20), inside->id);

    struct Case {
        const char* what;
        std::uint32_t id;
    } cases[] = {{"close together", inside->id}, {"far apart", 0x7FFF0000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = base;
        Set32(image, body + 20, c.id);
        auto v = OpenBytes(image, &error);
        ASSERT_NE(v, nullptr) << error;
        EXPECT_EQ(v->ItemCount(), intact->ItemCount());
        const sw::hfs::Item* file = v->Lookup(loop->id, u"Inside");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->id, c.id);
        EXPECT_EQ(v->Find(c.id), file);
        for (std::uint32_t none : {0u, 1u, 0x7FFF0001u, 0xFFFFFFFFu})
            EXPECT_EQ(v->Find(none), nullptr);
        EXPECT_EQ(v->Find(loop->id), v->Lookup(sw::hfs::kRootFolderID, u"Loop"));
        std::vector<const sw::hfs::Item*> path;
        ASSERT_TRUE(v->PathOf(c.id, &path));
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[0]->id, loop->id);
        Bytes data;
        ASSERT_TRUE(v->ReadWholeFork(*file, false, 1 << 20, &data, &error)) << error;
        EXPECT_EQ(data, metatest::FromString("in"));
    }
}

// An image cut short opens (its catalog is near the start) and says so when
// a fork beyond the cut is read.
TEST_F(Hostile, AForkBeyondTheEndOfACutImage) {
    std::string error;
    auto intact = OpenBytes(base, &error);
    ASSERT_NE(intact, nullptr) << error;
    const sw::hfs::Item* fine = intact->Lookup(sw::hfs::kRootFolderID, u"Fine");
    ASSERT_NE(fine, nullptr);
    const sw::hfs::Item* last = intact->Lookup(fine->id, u"Last");
    ASSERT_NE(last, nullptr);
    const HfsLayout at(base);
    const std::size_t firstBlock = Get16(base, 1024 + 28) * 512;
    const std::size_t forkStart =
        firstBlock + intact->Extents(intact->Detail(*last).data)[0].startBlock * at.blockSize;
    Bytes image(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(forkStart + 1000));
    auto v = OpenBytes(image, &error);
    ASSERT_NE(v, nullptr) << error;
    const sw::hfs::Item* cut = v->Lookup(v->Lookup(sw::hfs::kRootFolderID, u"Fine")->id, u"Last");
    ASSERT_NE(cut, nullptr);
    Bytes data;
    EXPECT_FALSE(v->ReadWholeFork(*cut, false, 1 << 20, &data, &error));
    EXPECT_NE(error.find("past the end of the image"), std::string::npos) << error;
    // What lies before the cut still reads.
    std::uint8_t head[1000];
    std::size_t got = 0;
    EXPECT_TRUE(v->ReadFork(*cut, false, 0, head, sizeof head, &got, &error)) << error;
    EXPECT_EQ(got, sizeof head);
}

}  // namespace
