// A read-only reader of HFS, HFS+ and HFSX volumes held in a file (a disk
// image): the volume is located (raw, in an Apple partition map, in an ISO
// 9660 hybrid, embedded in an HFS wrapper), its catalog read whole from the
// B-tree's leaf nodes, and forks read through their extents, the overflow
// file's included. Every offset, length and link read from the image is
// checked: a corrupt image gives a message, never a read outside the image,
// a loop or unbounded recursion. Private to platform/.
#pragma once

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

// A fork as the catalog describes it: its first extents (3 on HFS, 8 on
// HFS+), kept in the volume's pool (Volume::Extents); the rest are in the
// extents overflow file.
struct ForkInfo {
    std::uint64_t logicalSize = 0;
    std::uint64_t physicalSize = 0;  // allocation blocks the extents hold
    std::uint32_t firstExtent = 0;   // index in the volume's pool
    std::uint8_t extentCount = 0;
};

struct Item {
    std::uint32_t id = 0;  // catalog node ID (a folder's directory ID, a file's file ID)
    std::uint32_t parentID = 0;
    bool isFolder = false;
    // The catalog name, in the volume's name pool (Volume::Name, RomanName).
    std::uint32_t nameOffset = 0;
    std::uint16_t nameLength = 0;
    // FInfo / DInfo then FXInfo / DXInfo, big-endian as on disk.
    std::array<std::uint8_t, 16> finderInfo{};
    std::array<std::uint8_t, 16> extFinderInfo{};
    // Seconds since 1904-01-01 00:00:00 UTC (HFS's local times converted).
    std::int64_t createDate = 0;
    std::int64_t modifyDate = 0;
    std::int64_t attributeModDate = 0;  // HFS: the modification date
    std::uint32_t valence = 0;          // folders: entries the catalog counts
    ForkInfo data;
    ForkInfo rsrc;
    // Whose forks these are, for the extents overflow file: the item's own
    // ID, or for an HFS+ hard link the file it links to.
    std::uint32_t forkID = 0;
    // HFS+ files: the BSD "special" field (a hard link's node number).
    std::uint32_t special = 0;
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
    // The entries of a folder in catalog order (nullptr-free); empty for an
    // unknown folder or a file.
    const std::vector<const Item*>& Children(std::uint32_t folderID) const;
    // The entry of `folderID` named `name`: exact match first, then the
    // volume's own comparison (HFS and HFS+ ignore case, HFSX does not).
    const Item* Lookup(std::uint32_t folderID, std::u16string_view name) const;
    // Names from below the root down to the item (empty for the root); false
    // when the chain of parents is broken.
    bool PathOf(std::uint32_t id, std::vector<const Item*>* path) const;
    std::size_t ItemCount() const { return byID_.size(); }
    // The extents a fork's catalog record holds.
    std::span<const Extent> Extents(const ForkInfo& fork) const {
        if (fork.firstExtent + std::size_t{fork.extentCount} > extentPool_.size()) return {};
        return {extentPool_.data() + fork.firstExtent, fork.extentCount};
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

    std::unique_ptr<Source> source_;
    Format format_ = Format::kHFS;
    std::u16string name_;
    std::uint64_t volumeOffset_ = 0;
    std::uint64_t firstBlockOffset_ = 0;  // byte offset of allocation block 0 in the source
    std::uint32_t blockSize_ = 0;
    std::uint32_t totalBlocks_ = 0;
    bool caseSensitive_ = false;
    std::vector<Item> items_;  // catalog order; complete before any pointer is taken
    // (ID, index in items_) sorted by ID: the items of the tree, each ID once.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byID_;
    std::vector<Extent> extentPool_;
    // Per folder looked up by name, its entries by exact name (made on the
    // first lookup there), so that finding each result again is not a scan.
    mutable std::mutex lookupMutex_;
    mutable std::unordered_map<std::uint32_t, std::unordered_map<std::u16string_view, const Item*>>
        exactNames_;
    std::u16string names_;    // every item's name, one after the other
    std::string romanNames_;  // HFS: the same names' bytes, at the same offsets
    std::unordered_map<std::uint32_t, std::vector<const Item*>> children_;
    // Overflow extents by (file ID << 8 | fork type): (first file block, extent).
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::uint32_t, Extent>>> overflow_;
};

// True when the first bytes of a file hold a volume this reader opens (a quick
// probe, for telling an image from another file without opening it).
bool LooksLikeVolume(const Source& source);

}  // namespace sw::hfs
