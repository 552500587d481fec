// Catalog services shared inside platform/posix: volumes, the directory-ID
// table, conversions between FSSpec / FSRef / POSIX paths / HFS paths, name
// encodings and errno mapping. Not for use above platform/.
//
// Name forms used throughout:
//  - POSIX name: the bytes the kernel stores (any bytes but '/' and NUL).
//  - Unicode name (HFSUniStr255): UTF-16 of the POSIX name with ':' shown as
//    '/' (the HFS form of "a:b" is "a/b"); bytes that are not valid UTF-8
//    become lone low surrogates U+DC80..U+DCFF (U+DC00 + byte), which valid
//    UTF-8 never gives, so that the mapping is reversible.
//  - Roman name (FSSpec, HFS paths): Mac OS Roman of the Unicode name; a name
//    without a Roman form, or longer than 63 bytes in an FSSpec, is mangled to
//    "<prefix>#<inode in hex>" and still resolves (see docs/file-system.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/MacTypes.h"

namespace sw::posix {

// --- Errors ---------------------------------------------------------------
// The one mapping from errno to a result code.
OSErr OSErrFromErrno(int err);

// --- Volumes --------------------------------------------------------------
struct Volume {
    FSVolumeRefNum vRefNum = 0;  // negative
    std::string name;            // UTF-8, colon-free, unique, has a Mac OS Roman form
    std::string mountPoint;      // absolute POSIX path, no trailing '/' except "/"
    std::uint64_t dev = 0;       // st_dev of the root directory
    std::uint64_t rootIno = 0;   // st_ino of the root directory
    std::uint64_t mountId = 0;   // the kernel's mount id of the root; 0 when unknown
    // A folder given as a volume by the test table, with no mount of its own:
    // its device and inode are its only identity.
    bool standIn = false;
    // A directory read that leaves room for another entry has reached the end
    // (true of the local file systems whose readdir fills the buffer).
    bool shortReadIsEnd = false;
    // The file system may show resource forks as "name/rsrc" (hfs, hfsplus,
    // and any it is not known not to).
    bool forkPaths = true;
    // A disk image's volume (platform/posix/Images.h): its mount point is
    // the image file's path and '/', its items are read from the image.
    bool image = false;
};

// Replaces the mount table with (name, absolute directory path) pairs, in this
// order; an empty vector restores the real mount table. For tests only.
void SetVolumeTableForTesting(std::vector<std::pair<std::string, std::string>> volumes);

// Turns off (or back on) the second thread that lists subfolders and reads
// Finder information ahead of a walk, so that a test can change the tree
// between calls and know what the next call sees. For tests only.
void SetReadAheadForTesting(bool enabled);

// How many times a folder was read again to find one name in it (an item
// whose name is too long for its FSRef, a mangled FSSpec name, a name in
// another normalization form). For tests only.
std::size_t DirectoryRereadsForTesting();

// The current volumes in index order (index 1 is the first).
std::vector<Volume> ListVolumes();
// Reads the mount table again (done when an enumeration by index starts).
void ReloadVolumes();
std::optional<Volume> FindVolume(FSVolumeRefNum vRefNum);
// By name, as UTF-8; exact comparison first, then ignoring ASCII case.
std::optional<Volume> FindVolumeByName(std::string_view name);
// The volume holding an absolute POSIX path (longest mount point that prefixes it).
std::optional<Volume> VolumeForPath(std::string_view absolutePath);
// True when (dev, ino) is the root folder of a volume other than `vRefNum`
// that has no mount id to tell it by (a stand-in of the test table, or any
// volume where the kernel gives no mount ids). Real mount points are told by
// their mount id instead: a bind mount's source folder has the same device
// and inode as the mount, yet is an ordinary folder.
bool IsStandInRootOtherThan(std::uint64_t dev, std::uint64_t ino, FSVolumeRefNum vRefNum);
// True when some volume is the mount `mountId` (or, where the kernel gives no
// mount ids, lies on device `dev`): false for a folder on an excluded file
// system such as /proc or /dev/shm.
bool IsMountOfAVolume(std::uint64_t mountId, std::uint64_t dev);

// --- Directory IDs ----------------------------------------------------------
inline constexpr SInt32 kRootParentDirID = 1;  // the parent ID of a volume root
inline constexpr SInt32 kRootDirID = 2;

// Full POSIX path of a folder by (volume, directory ID); dirNFErr when unknown.
OSErr DirectoryPath(FSVolumeRefNum vRefNum, SInt32 dirID, std::string& path);

// Mount id of an open file, or 0 when the kernel does not tell.
std::uint64_t MountIdOf(int fd);

// The FSRef of a volume's root folder.
void MakeVolumeRootRef(FSVolumeRefNum vRefNum, FSRef& ref);

// --- Conversions ------------------------------------------------------------
// The POSIX path of what the FSSpec names; the item itself need not exist
// (its parent folder must). A volume root spec (parID 1) gives the mount point.
OSErr FSSpecToPosixPath(const FSSpec& spec, std::string& path);
// The FSSpec of an existing item given by an absolute POSIX path.
OSErr PosixPathToFSSpec(std::string_view path, FSSpec& spec);
OSErr PosixPathToFSRef(std::string_view path, FSRef& ref, bool* isDirectory);
OSErr FSRefToPosixPath(const FSRef& ref, std::string& path);
OSErr FSRefToFSSpec(const FSRef& ref, FSSpec& spec);
// A colon full path in Mac OS Roman ("Volume:dir:name", "Volume:" for the
// root) to the POSIX path; nsvErr for an unknown volume, bdNamErr for a path
// without a volume. The item need not exist.
OSErr HFSPathToPosixPath(std::string_view romanPath, std::string& path);
// The same for a colon full path in Unicode (each component a catalog name,
// '/' standing for a POSIX ':'), with the same rules: "::" climbs, never above
// the volume; "." and ".." name nothing (fnfErr, dirNFErr before the end).
OSErr UnicodeHFSPathToPosixPath(std::u16string_view hfsPath, std::string& path);

// An entry opened for the metadata readers: an open descriptor of its parent
// folder and its POSIX name there. For a volume root the parent is the root's
// own parent directory (which may lie on another file system).
class OpenedEntry {
  public:
    OpenedEntry() = default;
    OpenedEntry(const OpenedEntry&) = delete;
    OpenedEntry& operator=(const OpenedEntry&) = delete;
    OpenedEntry(OpenedEntry&& other) noexcept;
    OpenedEntry& operator=(OpenedEntry&& other) noexcept;
    ~OpenedEntry();

    int dirfd = -1;  // owned
    std::string name;
    bool isDirectory = false;
};
OSErr FSRefToEntry(const FSRef& ref, OpenedEntry& entry);
OSErr FSSpecToEntry(const FSSpec& spec, OpenedEntry& entry);

// --- Names -------------------------------------------------------------------
// POSIX name bytes to the Unicode name (':' shown as '/'); cut at 255 units.
void PosixNameToUnicode(std::string_view posixName, HFSUniStr255& out);
std::u16string PosixNameToUnicode(std::string_view posixName);
// The inverse: lone U+DC80..U+DCFF back to single bytes, '/' back to ':'.
std::string UnicodeToPosixName(const UniChar* chars, std::size_t count);
// The same over any bytes; with hfsForm false ':' stays ':' (POSIX paths).
std::u16string BytesToUnicode(std::string_view bytes, bool hfsForm);
std::string UnicodeToBytes(const UniChar* chars, std::size_t count, bool hfsForm);
// Mac OS Roman <-> UTF-16, exact (0xF0 is U+F8FF). false when a character has no Roman form.
bool UnicodeToRoman(const UniChar* chars, std::size_t count, std::string& roman);
std::u16string RomanToUnicode(std::string_view roman);

// --- Dates ---------------------------------------------------------------------
// Seconds and nanoseconds since 1970-01-01 UTC to the 1904-based UTC date
// (clamped to its range).
UTCDateTime UTCDateTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

}  // namespace sw::posix
