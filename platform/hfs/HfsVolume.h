// A read-only reader of HFS, HFS+ and HFSX volumes held in a file (a disk
// image, a UDIF image's chunks decompressed as read): the volume is located
// (raw, in an Apple partition map, in an ISO 9660 hybrid, embedded in an HFS
// wrapper), its catalog read once from the B-tree's leaf nodes into compact
// items (the rest of a record decoded on demand, read again from the image),
// and forks read through their extents, the overflow file's included. Every
// offset, length and link read from the image is checked: a corrupt image
// gives a message, never a read outside the image, a loop or unbounded
// recursion. Private to platform/.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sw::hfs {

// Where the volume's bytes come from.
class Source {
  public:
    virtual ~Source() = default;
    // Exactly `length` bytes at `offset`; false when they are not all there.
    virtual bool Read(std::uint64_t offset, void* buffer, std::size_t length) const = 0;
    virtual std::uint64_t Size() const = 0;
};

// A regular file, read with pread. nullptr and *error (errno) when it cannot
// be opened.
std::unique_ptr<Source> OpenFileSource(const std::string& path, int* error);
// Bytes in memory, not copied: they must outlive the source (fuzzing, tests).
std::unique_ptr<Source> MemorySource(const std::uint8_t* bytes, std::size_t length);

enum class Format { kHFS, kHFSPlus, kHFSX };

inline constexpr std::uint32_t kRootParentID = 1;
inline constexpr std::uint32_t kRootFolderID = 2;

struct Extent {
    std::uint32_t startBlock = 0;
    std::uint32_t blockCount = 0;
};

// A fork's extent in file order, with the fork block it begins at.
struct FileExtent {
    std::uint64_t fileBlock = 0;
    Extent extent;
};

// A fork as the catalog describes it: its sizes and first extents (3 on HFS,
// 8 on HFS+); the rest are in the extents overflow file.
struct ForkInfo {
    std::uint64_t logicalSize = 0;
    std::uint64_t physicalSize = 0;  // allocation blocks the extents hold
    std::array<Extent, 8> extents{};
    std::uint8_t extentCount = 0;
};

// An entry of the catalog as the reader keeps it for every item: what the
// tree, the names and a listing need. The rest stays in the catalog record
// the item points at, decoded when asked (Volume::Detail).
struct Item {
    std::uint32_t id = 0;  // catalog node ID (a folder's directory ID, a file's file ID)
    std::uint32_t parentID = 0;
    // The catalog name, in the volume's name pool (Volume::Name, RomanName).
    std::uint32_t nameOffset = 0;
    // Where the record's body (after its key) lies in the catalog file; for
    // an HFS+ hard link, the body of the file it links to.
    std::uint32_t record = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t recordLength = 0;
    bool isFolder = false;
    // FInfo / DInfo then FXInfo / DXInfo, big-endian as on disk: every
    // listing asks for them, so they are kept rather than read again.
    std::array<std::uint8_t, 16> finderInfo{};
    std::array<std::uint8_t, 16> extFinderInfo{};
};

// What an item's catalog record holds beyond the tree: decoded on demand,
// the parts asked for (the others left zero).
struct Details {
    // As Item's.
    std::array<std::uint8_t, 16> finderInfo{};
    std::array<std::uint8_t, 16> extFinderInfo{};
    // Seconds since 1904-01-01 00:00:00 UTC (HFS's local times converted).
    std::int64_t createDate = 0;
    std::int64_t modifyDate = 0;
    std::int64_t attributeModDate = 0;  // HFS: the modification date
    std::uint32_t valence = 0;          // folders: entries the catalog counts
    ForkInfo data;
    ForkInfo rsrc;
    // Whose forks these are, for the extents overflow file: the record's own
    // ID (for an HFS+ hard link, the file it links to).
    std::uint32_t forkID = 0;
    // HFS+ files: the BSD "special" field (a hard link's node number).
    std::uint32_t special = 0;
};

enum DetailParts : unsigned {
    kFinderPart = 1,  // finderInfo, extFinderInfo (kept in the item)
    kDatesPart = 2,
    kForksPart = 4,  // data, rsrc, forkID, special, valence
    kAllParts = 7,
};

class Volume {
  public:
    // Opens the volume in `source`. nullptr and a sentence in *error (what is
    // wrong, without the image's name) when there is no volume or it cannot
    // be read.
    static std::unique_ptr<Volume> Open(std::unique_ptr<Source> source, std::string* error);
    ~Volume();

    Format format() const { return format_; }
    // The volume's name (the root folder's name).
    const std::u16string& name() const { return name_; }
    std::uint32_t blockSize() const { return blockSize_; }
    // Where the volume starts in the source (a partition, a wrapper).
    std::uint64_t volumeOffset() const { return volumeOffset_; }

    // An item's catalog name in Unicode: HFS names decoded from Mac OS Roman,
    // HFS+ names as stored (decomposed UTF-16). A '/' is a '/' of the Mac name.
    std::u16string_view Name(const Item& item) const {
        return std::u16string_view(names_).substr(item.nameOffset, item.nameLength);
    }
    // HFS: the name's bytes as stored (at most 31); empty on HFS+.
    std::string_view RomanName(const Item& item) const {
        if (item.nameOffset + std::size_t{item.nameLength} > romanNames_.size()) return {};
        return std::string_view(romanNames_).substr(item.nameOffset, item.nameLength);
    }

    // The item with catalog node ID `id`; nullptr when there is none.
    const Item* Find(std::uint32_t id) const;
    // The record's fields beyond the tree, the `parts` asked for.
    Details Detail(const Item& item, unsigned parts = kAllParts) const;
    // The same for `count` items side by side in the list (a run of a
    // folder's entries) into out[0 .. count), their records read together.
    void DetailRun(const Item* first, std::size_t count, unsigned parts, Details* out) const;

    // A folder's entries: items side by side in the volume's list.
    class Entries {
      public:
        Entries() = default;
        Entries(const Item* first, std::size_t count) : first_(first), count_(count) {}
        class iterator {
          public:
            explicit iterator(const Item* at) : at_(at) {}
            const Item* operator*() const { return at_; }
            iterator& operator++() {
                ++at_;
                return *this;
            }
            bool operator!=(const iterator& other) const { return at_ != other.at_; }
            bool operator==(const iterator& other) const { return at_ == other.at_; }

          private:
            const Item* at_;
        };
        iterator begin() const { return iterator(first_); }
        iterator end() const { return iterator(first_ + count_); }
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        const Item* operator[](std::size_t i) const { return first_ + i; }

      private:
        const Item* first_ = nullptr;
        std::size_t count_ = 0;
    };
    // The entries of a folder in catalog order; empty for an unknown folder
    // or a file.
    Entries Children(std::uint32_t folderID) const;
    // The entry of `folderID` named `name`: exact match first, then the
    // volume's own comparison (HFS and HFS+ ignore case, HFSX does not).
    const Item* Lookup(std::uint32_t folderID, std::u16string_view name) const;
    // Names from below the root down to the item (empty for the root); false
    // when the chain of parents is broken.
    bool PathOf(std::uint32_t id, std::vector<const Item*>* path) const;
    std::size_t ItemCount() const { return items_.size(); }
    // The extents a fork's catalog record holds.
    static std::span<const Extent> Extents(const ForkInfo& fork) {
        return {fork.extents.data(), std::min<std::size_t>(fork.extentCount, 8)};
    }

    // Reads up to `length` bytes of a fork at `offset` into `buffer`; *read
    // (may be short at the fork's end). false and *error when the extents do
    // not cover the fork or point outside the image.
    bool ReadFork(const Item& item, bool resourceFork, std::uint64_t offset, void* buffer,
                  std::size_t length, std::size_t* read, std::string* error) const;
    // The whole fork, at most `limit` bytes; false when it is longer or unreadable.
    bool ReadWholeFork(const Item& item, bool resourceFork, std::size_t limit,
                       std::vector<std::uint8_t>* bytes, std::string* error) const;

    struct Private;

  private:
    Volume() = default;
    friend struct Private;
    // Open, once a disk image's own format has been read through.
    static std::unique_ptr<Volume> OpenDisk(std::unique_ptr<Source> source, std::string* error);

    std::unique_ptr<Source> source_;
    Format format_ = Format::kHFS;
    std::u16string name_;
    std::uint64_t volumeOffset_ = 0;
    std::uint64_t firstBlockOffset_ = 0;  // byte offset of allocation block 0 in the source
    std::uint32_t blockSize_ = 0;
    std::uint32_t totalBlocks_ = 0;
    bool caseSensitive_ = false;
    // The items of the tree, each ID once, grouped by parent in catalog
    // order; the hidden private folders last, in no folder's entries (nor
    // is the root). Complete before any pointer is taken.
    std::vector<Item> items_;
    // The index by ID: when the IDs are dense, the item of ID firstID_ + k
    // at idTable_[k] (UINT32_MAX for none); else (ID, index in items_)
    // sorted by ID.
    bool dense_ = false;
    std::uint32_t firstID_ = 0;
    std::vector<std::uint32_t> idTable_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byID_;
    // The slot of that index holding `id` (SIZE_MAX: none), and a slot's item.
    std::size_t SlotOf(std::uint32_t id) const;
    std::uint32_t ItemInSlot(std::size_t k) const { return dense_ ? idTable_[k] : byID_[k].second; }
    // Per folder with entries: (its ID, first entry in items_, count), by ID.
    struct Folder {
        std::uint32_t id, first, count;
    };
    std::vector<Folder> folders_;
    // Where the items' records are read again: the catalog file's extents.
    std::vector<FileExtent> catalogExtents_;
    std::uint64_t catalogSize_ = 0;
    // Per folder looked up by name, its entries by exact name (made on the
    // first lookup there), so that finding each result again is not a scan.
    mutable std::mutex lookupMutex_;
    mutable std::unordered_map<std::uint32_t, std::unordered_map<std::u16string_view, const Item*>>
        exactNames_;
    std::u16string names_;    // every item's name, one after the other
    std::string romanNames_;  // HFS: the same names' bytes, at the same offsets
    // Overflow extents by (file ID << 8 | fork type): (first file block, extent).
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::uint32_t, Extent>>> overflow_;
};

// True when the first bytes of a file hold a volume this reader opens, or the
// file ends as a UDIF disk image does (a quick probe, for telling an image
// from another file without opening it).
bool LooksLikeVolume(const Source& source);

}  // namespace sw::hfs
