// FSSpec names (the Mac OS Roman form of a POSIX name, or a mangled one) and
// finding a name in a folder: by inode, in another normalization form
// (docs/file-system.md, Looking names up). Private to the catalog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"

namespace sw::posix::catalog {

// The FSSpec name of a POSIX name: its Mac OS Roman form when that maps back
// to exactly the same bytes and fits 63 bytes; otherwise a readable prefix
// and "#<inode in hex>", which FSSpec resolution finds by inode.
std::string SpecNameFor(std::string_view posixName, std::uint64_t ino);

// The inode a mangled FSSpec name carries, when it has the "#<hex>" form.
std::optional<std::uint64_t> MangledInode(std::string_view roman);

// The name of the entry of `dirfd` with inode `ino` (and, if given, the
// FSSpec name `specName`), by reading the folder again. Used for long and
// mangled names only.
std::optional<std::string> FindNameByInode(int dirfd, std::uint64_t ino,
                                           std::string_view specName = {});

std::string ResolveSpecName(const std::string& dirPath, std::string_view roman);

// The same in folder (vRefNum, dirID), open as `dirfd`, with no path built.
std::string ResolveSpecNameIn(FSVolumeRefNum vRefNum, SInt32 dirID, int dirfd,
                              std::string_view roman);

void SetPascal(unsigned char* dst, std::size_t capacity, std::string_view s);

void SetVolumeRootSpec(const Volume& v, FSSpec& spec);

void SetSpec(FSVolumeRefNum vRefNum, SInt32 parentID, std::string_view posixName, std::uint64_t ino,
             FSSpec& spec);

}  // namespace sw::posix::catalog
