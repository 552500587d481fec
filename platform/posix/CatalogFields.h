// The catalog fields of one entry: from statx, and from the Mac metadata
// stores for what statx does not know. Private to the catalog.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Files.h"
#include "platform/posix/Metadata.h"

namespace sw::posix::catalog {

// The catalog fields that come from statx.
struct StatFields {
    bool ok = false;
    bool isDirectory = false;
    bool isSymlink = false;
    bool haveBirth = false;
    std::int64_t birthSec = 0;
    std::uint32_t birthNsec = 0;
    std::int64_t mtimeSec = 0, ctimeSec = 0;
    std::uint32_t mtimeNsec = 0, ctimeNsec = 0;
    std::uint64_t size = 0, blocks = 0;
};

// One statx (or fstatat) of `name` in `dirfd`, the link itself.
StatFields StatAt(int dirfd, const char* name, bool wantBirth);

inline constexpr FSCatalogInfoBitmap kStatFields =
    kFSCatInfoCreateDate | kFSCatInfoContentMod | kFSCatInfoAttrMod | kFSCatInfoDataSizes;

// Type 'slnk', creator 'rhap': what a symbolic link shows, with no attribute read.
void SetSymlinkFinderInfo(FSCatalogInfo& info);

// Fills the statx-based and fork fields of `info` for one entry.
void FillFields(FSCatalogInfoBitmap which, const EntryLocation& at, bool isSymlink,
                const StatFields& s, FSCatalogInfo& info);

// The 32 bytes a metadata read gave (none: left as they are).
void CopyFinderInfo(const std::optional<std::array<std::uint8_t, 32>>& fi, FSCatalogInfo& info);

}  // namespace sw::posix::catalog
