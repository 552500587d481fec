// Conversions between FSRef, FSSpec and paths, and the public calls about
// one item. See docs/file-system.md, Identities and Paths.
#include "platform/posix/CatalogLookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/MacRoman.h"
#include "platform/posix/CatalogDescriptors.h"
#include "platform/posix/CatalogFields.h"
#include "platform/posix/CatalogIterator.h"
#include "platform/posix/CatalogListing.h"
#include "platform/posix/CatalogNames.h"
#include "platform/posix/CatalogRefs.h"
#include "platform/posix/Images.h"
#include "platform/posix/Metadata.h"

namespace sw::posix {
namespace catalog {

// Unpacks the FSRef and fills `r` from it and from the folder table. For a folder, the ref's id is
// the folder's own ID, and the parent, name and inode come from its table node. For a file, the id
// is the parent folder, and the name is either stored in the ref or found by the file's inode. On
// an error, `r` may already be partly filled.
OSErr Resolve(const FSRef* ref, Resolved& r) {
    RefFields f;
    if (!UnpackRef(ref, f)) return errFSBadFSRef;
    r.vRefNum = f.vRefNum;
    r.isDirectory = f.flags & kRefDirectory;
    r.ino = f.ino;
    // The volume is checked only after the fields above are copied. A ref to a volume that has
    // since gone yields nsvErr, not a bad-ref error.
    if (!FindVolume(f.vRefNum)) return nsvErr;
    if (r.isDirectory) {
        r.dirID = f.id;
        // The root has no table node, so it is answered from constants. That makes the root
        // resolvable even when the folder table is empty.
        if (f.id == kRootDirID) {
            r.isVolumeRoot = true;
            r.parentID = kRootParentDirID;
            return noErr;
        }
        // The table's inode overrides the one in the ref, so `r.ino` is the folder's inode as last
        // interned.
        const DirNode* n = Dirs().Find(f.vRefNum, f.id);
        if (!n) return dirNFErr;
        r.parentID = n->parent;
        r.name = n->name;
        r.ino = n->ino;
        return noErr;
    }
    r.parentID = f.id;
    // A file's parent must still be in the folder table, except for the root, which is never
    // interned. A stale parent ID gives dirNFErr before any disk access.
    if (f.id != kRootDirID && !Dirs().Find(f.vRefNum, f.id)) return dirNFErr;
    if (f.flags & kRefNameStored) {
        r.name = f.name;
        return noErr;
    }
    // A name too long for the FSRef: the entry with this inode in its folder,
    // from the folder's listing when an iterator has it (as during a walk),
    // else from reading the folder again.
    std::optional<std::string> found = NameInLiveListing(f.vRefNum, f.id, f.ino, {});
    // The live listing is tried first because it costs no system call. Only then is the folder
    // opened by ID and read again, which counts as a reread in CatalogNames.
    if (!found) {
        FolderFd dir;
        if (OSErr err = OpenFolderById(f.vRefNum, f.id, dir); err != noErr) return err;
        found = FindNameByInode(dir.fd, f.ino);
    }
    // No entry in the folder has the inode, for example because the file was deleted or replaced
    // by a new inode. The ref then names nothing.
    if (!found) return fnfErr;
    r.name = *found;
    return noErr;
}

// Builds the path from the parent's path plus the name, so the cost grows with the folder's depth.
// A volume root is answered by the mount point alone.
OSErr PathOfResolved(const Resolved& r, std::string& path) {
    if (r.isVolumeRoot) {
        std::optional<Volume> v = FindVolume(r.vRefNum);
        if (!v) return nsvErr;
        path = v->mountPoint;
        return noErr;
    }
    if (OSErr err = DirectoryPath(r.vRefNum, r.parentID, path); err != noErr) return err;
    path = JoinPath(path, r.name);
    return noErr;
}

// Never touches the disk. SetSpec derives the FSSpec name from the POSIX name and inode, which
// gives a mangled "#inode" name when the name has no Mac OS Roman form within 63 bytes.
OSErr SpecOfResolved(const Resolved& r, FSSpec& spec) {
    if (r.isVolumeRoot) {
        std::optional<Volume> v = FindVolume(r.vRefNum);
        if (!v) return nsvErr;
        SetVolumeRootSpec(*v, spec);
    } else {
        SetSpec(r.vRefNum, r.parentID, r.name, r.ino, spec);
    }
    return noErr;
}

namespace {

// `rawPath` made absolute, with every symbolic link followed except, when
// `followLastLink` is clear, one in the last component. The last component
// need not exist then. false with errno set when a folder on the way is
// missing or unreadable.
bool CanonicalPath(std::string_view rawPath, bool followLastLink, std::string& out) {
    // Only the text after the last '/' is kept out of realpath. That lets a dangling or absent
    // leaf still canonicalise, since realpath fails on a missing component.
    const std::string input(rawPath);
    const std::size_t slash = input.rfind('/');
    const std::string leaf = slash == std::string::npos ? input : input.substr(slash + 1);
    // "x/", "x/." and "x/.." name a folder reached through x: resolved whole.
    const bool whole = followLastLink || leaf.empty() || leaf == "." || leaf == "..";
    // Example: "a/b/link" with followLastLink clear resolves "a/b" to, say, "/home/u/a/b" and
    // returns "/home/u/a/b/link". "link" alone resolves "."; "/link" resolves "/".
    const std::string folder = whole                        ? input
                               : slash == std::string::npos ? "."
                               : slash == 0                 ? "/"
                                                            : input.substr(0, slash);
    // realpath with a null buffer allocates the result, which is freed right after copying. A
    // missing or unreadable folder leaves errno set for the caller.
    char* canonical = ::realpath(folder.c_str(), nullptr);
    if (!canonical) return false;
    out = canonical;
    std::free(canonical);
    if (!whole) out = JoinPath(out, leaf);
    return true;
}

}  // namespace

// Turns a path into a ref by walking it one component at a time from the volume's mount point.
// Each folder on the way is interned, so the folder table learns every ancestor, and its IDs chain
// back to the root.
OSErr PathToRef(std::string_view rawPath, bool followLastLink, FSRef& ref, bool* isDirectory) {
    if (rawPath.empty()) return fnfErr;
    // A NUL inside the path would make the C-string calls below stop early and look up a shorter
    // path.
    if (rawPath.find('\0') != std::string_view::npos) return bdNamErr;  // would name another item
    // IMAGE/ and IMAGE//a/b name an image's items; a root given by the image
    // file's own path (links followed) means its volume.
    if (std::optional<OSErr> err =
            images::ImagePathToRef(rawPath, followLastLink, ref, isDirectory))
        return *err;
    std::string path;
    if (!CanonicalPath(rawPath, followLastLink, path)) return OSErrFromErrno(errno);
    // The volume is chosen from the canonical path. A path that reaches another mount through a
    // link is attributed to the volume it lands on.
    std::optional<Volume> v = VolumeForPath(path);
    if (!v) return nsvErr;
    SInt32 dirID = kRootDirID;
    std::string current = v->mountPoint;
    // Example: mount point "/Volumes/V" and path "/Volumes/V/a/b" leave "/a/b", and the loop below
    // trims that to "a/b". For the mount point "/", one character is skipped.
    std::string_view rest =
        std::string_view(path).substr(v->mountPoint == "/" ? 1 : v->mountPoint.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    // The path is the mount point itself, so the root ref is made with no lstat or interning.
    if (rest.empty()) {
        MakeDirRef(v->vRefNum, kRootDirID, ref);
        if (isDirectory) *isDirectory = true;
        return noErr;
    }
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        current = JoinPath(current, name);
        struct stat st {};
        // lstat never follows a link. After CanonicalPath, only a leaf can still be a link, so a
        // link named last gives the link's own ref unless followLastLink already resolved it.
        if (::lstat(current.c_str(), &st) != 0) return OSErrFromErrno(errno);
        const bool last = slash == std::string_view::npos;
        if (S_ISDIR(st.st_mode)) {
            // Interning is keyed by parent ID and name and records the inode. An ID of 0 means the
            // table could not grow.
            const SInt32 id = Dirs().Intern(v->vRefNum, dirID, name, st.st_ino);
            if (id == 0) return memFullErr;
            if (last) {
                MakeDirRef(v->vRefNum, id, ref);
                if (isDirectory) *isDirectory = true;
                return noErr;
            }
            dirID = id;
        } else {
            // A non-folder in the middle of the path cannot contain the rest of it.
            if (!last) return dirNFErr;
            MakeFileRef(v->vRefNum, dirID, name, st.st_ino, ref);
            if (isDirectory) *isDirectory = false;
            return noErr;
        }
        // `slash` is not npos here, because the last component returned above.
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace catalog

using namespace catalog;

// The moved-from entry is left with -1, so its destructor closes nothing and the descriptor has
// one owner.
OpenedEntry::OpenedEntry(OpenedEntry&& other) noexcept
    : dirfd(std::exchange(other.dirfd, -1)),
      name(std::move(other.name)),
      isDirectory(other.isDirectory) {}

// The entry's own descriptor is closed before it takes the other's. The self-check keeps `a =
// std::move(a)` from closing the descriptor it keeps.
OpenedEntry& OpenedEntry::operator=(OpenedEntry&& other) noexcept {
    if (this != &other) {
        if (dirfd >= 0) ::close(dirfd);
        dirfd = std::exchange(other.dirfd, -1);
        name = std::move(other.name);
        isDirectory = other.isDirectory;
    }
    return *this;
}

OpenedEntry::~OpenedEntry() {
    if (dirfd >= 0) ::close(dirfd);
}

// Image refs are answered by the image code, because Resolve only knows refs of mounted folders.
OSErr FSRefToPosixPath(const FSRef& ref, std::string& path) {
    if (images::IsImageRef(&ref)) return images::ImageRefToPath(ref, path);
    Resolved r;
    if (OSErr err = Resolve(&ref, r); err != noErr) return err;
    return PathOfResolved(r, path);
}

OSErr FSRefToFSSpec(const FSRef& ref, FSSpec& spec) {
    if (images::IsImageRef(&ref)) return images::ImageRefToSpec(ref, spec);
    Resolved r;
    if (OSErr err = Resolve(&ref, r); err != noErr) return err;
    return SpecOfResolved(r, spec);
}

// Names over 63 bytes are refused rather than cut. A Pascal length byte above 63 cannot come from
// SetPascal in this catalog.
OSErr FSSpecToPosixPath(const FSSpec& spec, std::string& path) {
    if (spec.name[0] > 63) return bdNamErr;
    if (images::IsImageVolume(spec.vRefNum)) return images::ImageSpecToPath(spec, path);
    std::optional<Volume> v = FindVolume(spec.vRefNum);
    if (!v) return nsvErr;
    // kRootParentDirID as the parent means the spec names the volume root itself.
    if (spec.parID == kRootParentDirID) {
        path = v->mountPoint;
        return noErr;
    }
    std::string dir;
    if (OSErr err = DirectoryPath(spec.vRefNum, spec.parID, dir); err != noErr) return err;
    const std::string_view roman(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    if (roman.empty()) {  // the folder itself
        path = dir;
        return noErr;
    }
    // With a live iterator's descriptor, the name is resolved relative to it and can use the live
    // listing for mangled names. Otherwise it goes by path. Both fall back to the literal name, so
    // the result may name an item that does not exist.
    FolderFd folder;
    path = JoinPath(dir, BorrowLiveFolderFd(spec.vRefNum, spec.parID, folder)
                             ? ResolveSpecNameIn(spec.vRefNum, spec.parID, folder.fd, roman)
                             : ResolveSpecName(dir, roman));
    return noErr;
}

OSErr PosixPathToFSRef(std::string_view rawPath, FSRef& ref, bool* isDirectory) {
    return PathToRef(rawPath, /*followLastLink=*/false, ref, isDirectory);
}

// Goes through an FSRef so the spec gets interned parent IDs and the same mangled names as specs
// from refs. The last link is not followed.
OSErr PosixPathToFSSpec(std::string_view path, FSSpec& spec) {
    FSRef ref;
    if (OSErr err = PosixPathToFSRef(path, ref, nullptr); err != noErr) return err;
    return FSRefToFSSpec(ref, spec);
}

namespace {

// "." and ".." are names in a colon path (as on an HFS volume), which no item
// here can have: followed as the file system's links, ".." would climb out of
// the named volume.
bool IsDotName(std::string_view component) {
    return component == "." || component == "..";
}

}  // namespace

// Converts a full colon path "Vol:a:b" to a POSIX path. A leading colon, which marks a partial
// path, or a bare volume name without a colon, gives bdNamErr. "Vol:" gives the mount point. A
// trailing colon adds nothing.
OSErr HFSPathToPosixPath(std::string_view romanPath, std::string& path) {
    const std::size_t colon = romanPath.find(':');
    if (colon == 0 || colon == std::string_view::npos) return bdNamErr;
    const std::string_view volRoman = romanPath.substr(0, colon);
    const std::string volName =
        MacRomanToUtf8(reinterpret_cast<const unsigned char*>(volRoman.data()), volRoman.size());
    std::optional<Volume> v = FindVolumeByName(volName);
    if (!v) return nsvErr;
    // Image volumes get their components as UTF-16, with empty ones kept, so "::" is interpreted
    // by the image code, not by the loop below.
    if (v->image) {
        std::vector<std::u16string> components;
        for (std::string_view rest = romanPath.substr(colon + 1); !rest.empty();) {
            const std::size_t next = rest.find(':');
            components.push_back(RomanToUnicode(rest.substr(0, next)));
            if (next == std::string_view::npos) break;
            rest.remove_prefix(next + 1);
        }
        return images::ImageColonPathToPath(*v, components, path);
    }
    path = v->mountPoint;
    std::string_view rest = romanPath.substr(colon + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find(':');
        const std::string_view component = rest.substr(0, next);
        // Example: for "V:a:b::c" on "/Volumes/V", the path becomes ".../a/b", then ".../a" at the
        // empty component, and finally ".../a/c".
        if (component.empty()) {
            // "::" climbs one level, as in classic partial paths; never above the volume.
            if (path.size() > v->mountPoint.size()) {
                path.erase(path.rfind('/'));
                // With the mount point "/", erasing from the only '/' leaves "", which is shorter
                // than "/" and so is reset to the root.
                if (path.size() < v->mountPoint.size()) path = v->mountPoint;
            }
        } else {
            if (component.size() > 255) return bdNamErr;
            // A dot name in the last place reads as a missing item; earlier in the path, as a
            // missing folder.
            if (IsDotName(component)) return next == std::string_view::npos ? fnfErr : dirNFErr;
            // Each component is resolved against the path built so far. That path's folder must
            // exist for a mangled or form-D name to be found, and a literal name is used
            // otherwise.
            path = JoinPath(path, ResolveSpecName(path, component));
        }
        if (next == std::string_view::npos) break;
        rest.remove_prefix(next + 1);
    }
    return noErr;
}

// Follows the same steps as HFSPathToPosixPath, but takes UTF-16 text. Components are limited to
// 255 UTF-16 units. Each one is converted straight to a POSIX name with no mangled-name or
// normalisation lookup.
OSErr UnicodeHFSPathToPosixPath(std::u16string_view hfsPath, std::string& path) {
    const std::size_t colon = hfsPath.find(u':');
    if (colon == 0 || colon == std::u16string_view::npos) return bdNamErr;
    std::string volName;
    // A volume name that is not valid UTF-16 cannot match any volume.
    if (!Utf16ToUtf8(hfsPath.substr(0, colon), &volName)) return nsvErr;
    std::optional<Volume> v = FindVolumeByName(volName);
    if (!v) return nsvErr;
    if (v->image) {
        std::vector<std::u16string> components;
        for (std::u16string_view rest = hfsPath.substr(colon + 1); !rest.empty();) {
            const std::size_t next = rest.find(u':');
            components.emplace_back(rest.substr(0, next));
            if (next == std::u16string_view::npos) break;
            rest.remove_prefix(next + 1);
        }
        return images::ImageColonPathToPath(*v, components, path);
    }
    path = v->mountPoint;
    std::u16string_view rest = hfsPath.substr(colon + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find(u':');
        const std::u16string_view component = rest.substr(0, next);
        if (component.empty()) {
            // "::" climbs one level, as in classic partial paths; never above the volume.
            if (path.size() > v->mountPoint.size()) {
                path.erase(path.rfind('/'));
                if (path.size() < v->mountPoint.size()) path = v->mountPoint;
            }
        } else {
            if (component.size() > 255) return bdNamErr;
            const std::string name = UnicodeToPosixName(
                reinterpret_cast<const UniChar*>(component.data()), component.size());
            // The dot check is applied to the converted POSIX name, so any component that converts
            // to "." or ".." is refused.
            if (IsDotName(name)) return next == std::u16string_view::npos ? fnfErr : dirNFErr;
            path = JoinPath(path, name);
        }
        if (next == std::u16string_view::npos) break;
        rest.remove_prefix(next + 1);
    }
    return noErr;
}

// Produces a descriptor for the item's folder plus the item's name in it, ready for *at() calls.
// For the volume root, that is the root itself with the name ".".
OSErr FSRefToEntry(const FSRef& ref, OpenedEntry& entry) {
    // An image's items are no POSIX files: their metadata comes from the image.
    if (images::IsImageRef(&ref)) return errFSBadFSRef;
    Resolved r;
    if (OSErr err = Resolve(&ref, r); err != noErr) return err;
    // Assigning a fresh entry closes any descriptor the caller's entry still held.
    entry = OpenedEntry();
    entry.isDirectory = r.isDirectory;
    // The root has no name in a parent on its own volume: use "." inside it.
    FolderFd folder;
    if (OSErr err = OpenFolderById(r.vRefNum, r.isVolumeRoot ? kRootDirID : r.parentID, folder);
        err != noErr)
        return err;
    entry.name = r.isVolumeRoot ? std::string(1, '.') : r.name;
    // The entry owns its descriptor; a live iterator's is shared with a copy.
    entry.dirfd =
        folder.owned ? std::exchange(folder.fd, -1) : ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
    if (entry.dirfd < 0) return OSErrFromErrno(errno);
    return noErr;
}

// Goes through FSpMakeFSRef, so the spec's folder and name are resolved and interned the same way
// as for a ref.
OSErr FSSpecToEntry(const FSSpec& spec, OpenedEntry& entry) {
    if (images::IsImageVolume(spec.vRefNum)) return errFSBadFSRef;
    FSRef ref;
    if (OSErr err = FSpMakeFSRef(&spec, &ref); err != noErr) return err;
    return FSRefToEntry(ref, entry);
}

}  // namespace sw::posix

using namespace sw::posix;
using namespace sw::posix::catalog;

// The ref is resolved here so that fsSpec and parentRef can be filled without opening anything.
// The folder is opened and the item stat'd only when catalogInfo or outName is requested.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
    if (images::IsImageRef(ref))
        return images::ImageGetCatalogInfo(ref, whichInfo, catalogInfo, outName, fsSpec, parentRef);
    Resolved r;
    if (OSErr err = Resolve(ref, r); err != noErr) return err;
    if (catalogInfo || outName) {
        OpenedEntry entry;
        if (OSErr err = FSRefToEntry(*ref, entry); err != noErr) return err;
        // The third argument asks StatAt for the creation date only when kFSCatInfoCreateDate is
        // requested. A failed stat returns with errno set.
        StatFields st = StatAt(entry.dirfd, entry.name.c_str(), whichInfo & kFSCatInfoCreateDate);
        if (!st.ok) return OSErrFromErrno(errno);
        if (catalogInfo) {
            // Zero-filling makes every field outside `whichInfo` read as 0.
            std::memset(catalogInfo, 0, sizeof *catalogInfo);
            EntryLocation at{};
            at.dirfd = entry.dirfd;
            at.name = entry.name;
            // The kind comes from the fresh stat, not from the ref, so it follows what is on disk
            // now.
            at.isDirectory = st.isDirectory;
            // One item: probing for sidecars costs less than listing the folder.
            at.mayHaveDotUnderscore = true;
            at.mayHaveAppleDoubleDir = true;
            FillFields(whichInfo, at, st.isSymlink, st, *catalogInfo);
            if (whichInfo & kFSCatInfoFinderInfo) {
                if (st.isSymlink) {
                    SetSymlinkFinderInfo(*catalogInfo);
                } else {
                    CopyFinderInfo(ReadFinderInfo(at), *catalogInfo);
                }
            }
        }
        if (outName) {
            if (r.isVolumeRoot) {
                std::optional<Volume> v = FindVolume(r.vRefNum);
                if (!v) return nsvErr;
                std::u16string u;
                Utf8ToUtf16(v->name, &u);
                // Volume names are copied as UTF-16 and cut to the 255 units an HFSUniStr255
                // holds.
                outName->length = static_cast<UInt16>(std::min<std::size_t>(u.size(), 255));
                std::copy_n(u.begin(), outName->length, outName->unicode);
            } else {
                PosixNameToUnicode(r.name, *outName);
            }
        }
    }
    if (fsSpec) {
        if (OSErr err = SpecOfResolved(r, *fsSpec); err != noErr) return err;
    }
    if (parentRef) {
        if (r.isVolumeRoot) {
            std::memset(parentRef, 0, sizeof *parentRef);  // a root has no parent
        } else {
            MakeDirRef(r.vRefNum, r.parentID, *parentRef);
        }
    }
    return noErr;
}

// A null argument gives paramErr. The root spec maps straight to the root ref, and an unknown
// parent ID gives dirNFErr before any disk access.
OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref) {
    if (!spec || !ref) return paramErr;
    if (images::IsImageVolume(spec->vRefNum)) return images::ImageSpecToRef(*spec, *ref);
    std::optional<Volume> v = FindVolume(spec->vRefNum);
    if (!v) return nsvErr;
    if (spec->parID == kRootParentDirID) {
        MakeDirRef(v->vRefNum, kRootDirID, *ref);
        return noErr;
    }
    if (spec->parID != kRootDirID && !Dirs().Find(spec->vRefNum, spec->parID)) return dirNFErr;
    // Unlike FSSpecToPosixPath, a length byte above 63 is clamped to 63 here, not refused.
    const std::string_view roman(reinterpret_cast<const char*>(spec->name + 1),
                                 std::min<std::size_t>(spec->name[0], 63));
    // An empty name means the folder `parID` itself.
    if (roman.empty()) {
        MakeDirRef(v->vRefNum, spec->parID, *ref);
        return noErr;
    }
    // Relative to the folder's descriptor: during a walk, its live iterator's.
    FolderFd folder;
    if (OSErr err = OpenFolderById(spec->vRefNum, spec->parID, folder); err != noErr) return err;
    const std::string name = ResolveSpecNameIn(spec->vRefNum, spec->parID, folder.fd, roman);
    struct stat st {};
    // fstatat with AT_SYMLINK_NOFOLLOW makes a link named in the spec give a ref to the link. A
    // missing item returns its errno as an OSErr, and no ref is made.
    if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return OSErrFromErrno(errno);
    if (S_ISDIR(st.st_mode)) {
        const SInt32 id = Dirs().Intern(v->vRefNum, spec->parID, name, st.st_ino);
        if (id == 0) return memFullErr;
        MakeDirRef(v->vRefNum, id, *ref);
    } else {
        MakeFileRef(v->vRefNum, spec->parID, name, st.st_ino, *ref);
    }
    return noErr;
}

// Accepts three forms: a full colon path (vRefNum and dirID both 0), a name in a folder of an
// image volume, or a partial path under folder `dirID` (0 meaning the root). Each is first made
// into a POSIX path, then into a ref.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
    if (!spec) return paramErr;
    const std::string_view text =
        fileName ? std::string_view(reinterpret_cast<const char*>(fileName + 1), fileName[0])
                 : std::string_view();
    std::string path;
    if (vRefNum == 0 && dirID == 0) {
        if (OSErr err = HFSPathToPosixPath(text, path); err != noErr) return err;
    } else if (images::IsImageVolume(vRefNum)) {
        // A name in a folder of the image (partial colon paths are not taken).
        if (text.find(':') != std::string_view::npos || text.size() > 63) return bdNamErr;
        // The spec is built from the raw name, then made canonical by a round trip through an
        // image ref. An error from that trip is returned as is.
        std::memset(spec, 0, sizeof *spec);
        spec->vRefNum = vRefNum;
        spec->parID = dirID == 0 ? kRootDirID : dirID;
        SetPascal(spec->name, sizeof spec->name, text);
        FSRef ref;
        const OSErr err = images::ImageSpecToRef(*spec, ref);
        if (err == noErr) return images::ImageRefToSpec(ref, *spec);
        return err;
    } else {
        std::optional<Volume> v = FindVolume(vRefNum);
        if (!v) return nsvErr;
        std::string dir;
        const SInt32 base = dirID == 0 ? kRootDirID : dirID;
        if (OSErr err = DirectoryPath(vRefNum, base, dir); err != noErr) return err;
        // A partial path relative to the folder: ":a:b" or a bare name.
        std::string_view rest = text;
        // One leading colon only marks the path as partial, so ":a" and "a" name the same item.
        if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
        path = dir;
        while (!rest.empty()) {
            const std::size_t next = rest.find(':');
            const std::string_view component = rest.substr(0, next);
            if (component.empty()) {
                // An empty component climbs one folder but never above the mount point, as in
                // HFSPathToPosixPath.
                if (path.size() > v->mountPoint.size()) path.erase(path.rfind('/'));
                if (path.size() < v->mountPoint.size()) path = v->mountPoint;
            } else {
                if (IsDotName(component)) return next == std::string_view::npos ? fnfErr : dirNFErr;
                path = JoinPath(path, ResolveSpecName(path, component));
            }
            if (next == std::string_view::npos) break;
            rest.remove_prefix(next + 1);
        }
    }
    FSRef ref;
    const OSErr err = PosixPathToFSRef(path, ref, nullptr);
    if (err == noErr) return FSRefToFSSpec(ref, *spec);
    // Only a missing leaf gets the special handling below. Any other failure, such as a missing
    // folder on the way, is returned unchanged.
    if (err != fnfErr) return err;
    // The item is missing but its folder exists: the FSSpec names it anyway.
    const std::size_t slash = path.rfind('/');
    // A path directly under "/" has its last slash at index 0, so the parent is "/", not "".
    const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    FSRef parent;
    bool parentIsDir = false;
    // Links are followed for the parent, which must be a folder. A missing parent or a non-folder
    // gives dirNFErr.
    if (PathToRef(parentPath, /*followLastLink=*/true, parent, &parentIsDir) != noErr ||
        !parentIsDir) {
        return dirNFErr;
    }
    RefFields f;
    if (images::IsImageRef(&parent)) {
        // The folder's own ID, as its FSSpec names it from inside.
        FSSpec folder;
        if (images::ImageRefToSpec(parent, folder) != noErr) return dirNFErr;
        f.vRefNum = folder.vRefNum;
        std::memcpy(&f.id, parent.hidden + 4, 4);
    } else {
        // For a folder ref, the unpacked id is the folder's own ID, which is exactly the parID the
        // new spec needs.
        UnpackRef(&parent, f);
    }
    std::memset(spec, 0, sizeof *spec);
    spec->vRefNum = f.vRefNum;
    spec->parID = f.id;
    const std::string name = path.substr(slash + 1);
    const std::u16string u = PosixNameToUnicode(name);
    std::string roman;
    // The missing item's name must have a Mac OS Roman form of at most 63 bytes. No mangled name
    // is possible here, because there is no inode.
    if (!Utf16ToMacRoman(u, &roman) || roman.size() > 63) return bdNamErr;
    SetPascal(spec->name, sizeof spec->name, roman);
    // fnfErr comes back with a valid spec for the missing item, so the caller can use it to create
    // the item.
    return fnfErr;
}

// Null pointers give paramErr. `isDirectory` is written only on success.
OSErr FSPathMakeRef(const UInt8* posixPath, FSRef* ref, Boolean* isDirectory) {
    if (!posixPath || !ref) return paramErr;
    bool dir = false;
    // A link named last is followed here: search roots are what the user
    // means by the path, and a link to a folder means the folder.
    const OSErr err = PathToRef(reinterpret_cast<const char*>(posixPath), true, *ref, &dir);
    if (err == noErr && isDirectory) *isDirectory = dir;
    return err;
}

OSErr FSPathMakeRefWithOptions(const UInt8* posixPath, UInt32 options, FSRef* ref,
                               Boolean* isDirectory) {
    if (!posixPath || !ref) return paramErr;
    bool dir = false;
    // Leaf links are followed by default. The option bit turns that off, matching
    // PosixPathToFSRef.
    const bool follow = (options & kFSPathMakeRefDoNotFollowLeafSymlink) == 0;
    const OSErr err = PathToRef(reinterpret_cast<const char*>(posixPath), follow, *ref, &dir);
    if (err == noErr && isDirectory) *isDirectory = dir;
    return err;
}

// The buffer needs the path plus its NUL: "/a" needs maxPathSize ≥ 3. When it is too small,
// bdNamErr is returned and nothing is written.
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
    if (!ref || !path || maxPathSize == 0) return paramErr;
    std::string p;
    if (OSErr err = FSRefToPosixPath(*ref, p); err != noErr) return err;
    if (p.size() + 1 > maxPathSize) return bdNamErr;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return noErr;
}
