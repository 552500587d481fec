// What an FSRef names, and the FSRef of a path: the resolution behind every
// conversion between FSRef, FSSpec and paths. Private to the catalog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"

namespace sw::posix::catalog {

// Where an FSRef points: the parent folder and the item's name there, or a
// volume root. No path is built: a walk asks this for every result, and a
// path costs as much as the item is deep.
struct Resolved {
    FSVolumeRefNum vRefNum = 0;
    bool isDirectory = false;
    bool isVolumeRoot = false;
    SInt32 dirID = 0;     // folders
    SInt32 parentID = 0;  // kRootParentDirID for a volume root
    std::uint64_t ino = 0;
    std::string name;  // POSIX name; empty for a volume root
};

// What `ref` names: errFSBadFSRef, nsvErr, dirNFErr, or fnfErr for a long
// name no longer in its folder.
OSErr Resolve(const FSRef* ref, Resolved& r);

// The full POSIX path of what `r` names.
OSErr PathOfResolved(const Resolved& r, std::string& path);

// The FSSpec of what `r` names.
OSErr SpecOfResolved(const Resolved& r, FSSpec& spec);

// The FSRef of the item at `rawPath`. The folders on the way are made
// canonical (symbolic links among them followed); the last component is
// followed only when `followLastLink` is set, so that a path or alias that
// names a link gives the link itself.
OSErr PathToRef(std::string_view rawPath, bool followLastLink, FSRef& ref, bool* isDirectory);

}  // namespace sw::posix::catalog
