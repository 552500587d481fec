// What the reader's files share: locating a volume in its image, extents, and
// walking a B-tree's leaf nodes. Private to platform/hfs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hfs/Bytes.h"
#include "platform/hfs/HfsVolume.h"

namespace sw::hfs {

// Where the volume header or master directory block of a volume lies: the
// volume starts at `offset` (the header is 1024 bytes in) with `signature`.
struct Location {
    std::uint64_t offset = 0;
    std::uint16_t signature = 0;
};
// Looks for a volume at the start of the image, in an Apple partition map's
// HFS partitions, and inside an HFS wrapper's embedded volume; the same after
// a DiskCopy 4.2 or MacBinary header.
bool LocateVolume(const Source& source, Location* location);

// A UDIF disk image (.dmg) ends with a 512-byte trailer signed "koly".
bool HasUdifTrailer(const Source& file);
// The disk a UDIF image holds, its chunks decompressed as they are read;
// nullptr and a sentence in *error when the image cannot be read. A chunk
// that fails to decompress later is described in *failure (the first one).
std::unique_ptr<Source> OpenUdif(std::unique_ptr<Source> file, std::string* error,
                                 std::shared_ptr<std::string> failure);

inline constexpr std::uint32_t kExtentsFileID = 3;
inline constexpr std::uint32_t kCatalogFileID = 4;
inline constexpr std::uint8_t kDataForkType = 0x00;
inline constexpr std::uint8_t kResourceForkType = 0xFF;

struct Volume::Private {
    // The fork's extents, the overflow file's appended; false when a piece is
    // missing or an extent lies beyond the volume.
    static bool ResolveExtents(const Volume& v, const ForkInfo& fork, std::uint32_t fileID,
                               std::uint8_t forkType, std::vector<FileExtent>* out,
                               std::string* error);
    static bool ReadExtents(const Volume& v, const std::vector<FileExtent>& extents,
                            std::uint64_t logicalSize, std::uint64_t offset, void* buffer,
                            std::size_t length, std::size_t* read, std::string* error);
    // Calls `leaf` for every record of every leaf node of the B-tree in the
    // fork, in the order of the leaves' forward links, with the record's
    // offset in the fork.
    static bool WalkLeaves(const Volume& v, const ForkInfo& fork, std::uint32_t fileID,
                           std::uint8_t* keyCompareType,
                           const std::function<bool(Bytes record, std::uint64_t at)>& leaf,
                           std::string* error);
    static bool ReadOverflow(Volume& v, const ForkInfo& extentsFork, std::string* error);
    static bool ReadCatalog(Volume& v, const ForkInfo& catalogFork, std::string* error);
    static bool CheckTree(Volume& v, std::string* error);
    static void ResolveHardLinks(Volume& v);
    // An item's record body, `length` bytes, read into `buffer` through the
    // catalog's extents; false when it cannot be read.
    static bool ReadRecord(const Volume& v, const Item& item, std::size_t length,
                           std::uint8_t* buffer);
    // The bytes of an item's record body that are kept, and read again.
    static std::size_t BodyLength(const Volume& v, const Item& item);
    // The `parts` of an item from its record body `r` (the Finder part alone
    // when r is nullptr).
    static Details Decode(const Volume& v, const Item& item, const std::uint8_t* r, unsigned parts);
};

// Fork data of an HFS+ record (80 bytes): sizes and eight extents.
ForkInfo ParseForkPlus(Bytes& b, std::size_t at, std::uint32_t blockSize);
void ParseExtentsPlus(Bytes& b, std::size_t at, ForkInfo* fork);
// An HFS extent record (three 16-bit extents) with the fork's sizes.
ForkInfo ParseForkHFS(Bytes& b, std::size_t extentsAt, std::uint32_t logicalSize,
                      std::uint32_t physicalSize);

// Seconds since 1904 in local time (HFS) to seconds since 1904 UTC, by the
// time zone rules of this machine; 0 (no date) stays 0.
std::int64_t LocalMacDateToUTC(std::uint32_t local);

// The volume's name comparison folded: the same value for names the volume
// takes as one (case and, on HFS+, the characters it ignores).
std::u16string FoldName(std::u16string_view name);

}  // namespace sw::hfs
