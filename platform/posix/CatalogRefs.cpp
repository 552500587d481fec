// The directory-ID table's one instance, and the internal and public calls
// that need nothing but it.
#include "platform/posix/CatalogRefs.h"

#include <optional>

#include "platform/posix/Images.h"

namespace sw::posix {
namespace catalog {

DirectoryTable& Dirs() {
    static DirectoryTable table;
    return table;
}

}  // namespace catalog

using catalog::DirNode;
using catalog::Dirs;
using catalog::MakeDirRef;

void MakeVolumeRootRef(FSVolumeRefNum vRefNum, FSRef& ref) {
    MakeDirRef(vRefNum, kRootDirID, ref);
}

OSErr DirectoryPath(FSVolumeRefNum vRefNum, SInt32 dirID, std::string& path) {
    std::optional<Volume> v = FindVolume(vRefNum);
    if (!v) return nsvErr;
    std::vector<const std::string*> names;
    std::size_t size = v->mountPoint.size();
    SInt32 id = dirID;
    while (id != kRootDirID) {
        const DirNode* n = Dirs().Find(vRefNum, id);
        // A parent is interned before its children, so IDs fall towards the root.
        if (!n || (n->parent >= id && n->parent != kRootDirID)) return dirNFErr;
        names.push_back(&n->name);
        size += n->name.size() + 1;
        id = n->parent;
    }
    // Appended in place: a path 100,000 folders deep is built in one pass.
    path.clear();
    path.reserve(size);
    path = v->mountPoint;
    for (auto i = names.rbegin(); i != names.rend(); ++i) {
        if (path.back() != '/') path += '/';
        path += **i;
    }
    return noErr;
}

}  // namespace sw::posix

using namespace sw::posix::catalog;

Boolean FSRefIsDirectory(const FSRef* ref) {
    if (sw::posix::images::IsImageRef(ref)) return sw::posix::images::ImageRefIsDirectory(ref);
    RefFields f;
    return UnpackRef(ref, f) && (f.flags & kRefDirectory);
}
