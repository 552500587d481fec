// Catalog fields from statx and the metadata stores.
#include "platform/posix/CatalogFields.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/posix/CatalogConfig.h"
#include "platform/posix/CatalogInternal.h"

namespace sw::posix::catalog {

// On failure it returns with ok false and errno as statx or fstatat left it, which the bulk read
// checks for ENOENT.
StatFields StatAt(int dirfd, const char* name, bool wantBirth) {
    StatFields s;
#if SW_HAVE_STATX
    struct statx sx {};
    unsigned mask = STATX_TYPE | STATX_MTIME | STATX_CTIME | STATX_SIZE | STATX_BLOCKS;
    if (wantBirth) mask |= STATX_BTIME;
    // AT_SYMLINK_NOFOLLOW stats a link rather than its target, and AT_NO_AUTOMOUNT keeps the stat
    // from triggering an automount.
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0) return s;
    s.ok = true;
    s.isDirectory = S_ISDIR(sx.stx_mode);
    s.isSymlink = S_ISLNK(sx.stx_mode);
    // The file system may not report a birth time, and a zero second is taken as unknown too, so
    // FillFields falls back to the stored creation date.
    if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0) {
        s.haveBirth = true;
        s.birthSec = sx.stx_btime.tv_sec;
        s.birthNsec = sx.stx_btime.tv_nsec;
    }
    s.mtimeSec = sx.stx_mtime.tv_sec, s.mtimeNsec = sx.stx_mtime.tv_nsec;
    s.ctimeSec = sx.stx_ctime.tv_sec, s.ctimeNsec = sx.stx_ctime.tv_nsec;
    s.size = sx.stx_size;
    s.blocks = sx.stx_blocks;
#else
    (void)wantBirth;
    struct stat st {};
    // fstatat has no birth time, so haveBirth stays false here.
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return s;
    s.ok = true;
    s.isDirectory = S_ISDIR(st.st_mode);
    s.isSymlink = S_ISLNK(st.st_mode);
    s.mtimeSec = st.st_mtim.tv_sec, s.mtimeNsec = st.st_mtim.tv_nsec;
    s.ctimeSec = st.st_ctim.tv_sec, s.ctimeNsec = st.st_ctim.tv_nsec;
    s.size = st.st_size;
    s.blocks = st.st_blocks;
#endif
    return s;
}

void SetSymlinkFinderInfo(FSCatalogInfo& info) {
    // Type goes in bytes 0-3 and creator in 4-7, where FSCatalogInfoFileType and
    // FSCatalogInfoCreator read them.
    const UInt8 bytes[8] = {'s', 'l', 'n', 'k', 'r', 'h', 'a', 'p'};
    std::memcpy(info.finderInfo, bytes, 8);
}

void FillFields(FSCatalogInfoBitmap which, const EntryLocation& at, bool isSymlink,
                const StatFields& s, FSCatalogInfo& info) {
    if (which & kFSCatInfoNodeFlags) info.nodeFlags = at.isDirectory ? kFSNodeIsDirectoryMask : 0;
    if ((which & kFSCatInfoCreateDate) && s.ok) {
        // Birth time first, else the stored date at whole seconds; with neither, createDateKnown
        // is left as the caller set it.
        if (s.haveBirth) {
            info.createDate = UTCDateTimeFromUnix(s.birthSec, s.birthNsec);
            info.createDateKnown = true;
        } else if (std::optional<std::int64_t> stored = ReadStoredCreationDate(at)) {
            info.createDate = UTCDateTimeFromUnix(*stored, 0);
            info.createDateKnown = true;
        }
    }
    if ((which & kFSCatInfoContentMod) && s.ok) {
        info.contentModDate = UTCDateTimeFromUnix(s.mtimeSec, s.mtimeNsec);
    }
    if ((which & kFSCatInfoAttrMod) && s.ok) {
        info.attributeModDate = UTCDateTimeFromUnix(s.ctimeSec, s.ctimeNsec);
    }
    if ((which & kFSCatInfoDataSizes) && s.ok && !at.isDirectory) {
        info.dataLogicalSize = s.size;
        // st_blocks counts 512-byte units whatever the block size: 3 blocks give 1536 bytes.
        info.dataPhysicalSize = s.blocks * 512;
    }
    // Unlike the date and data-size fields, this does not depend on the stat succeeding; the
    // physical size is reported equal to the logical one.
    if ((which & kFSCatInfoRsrcSizes) && !at.isDirectory && !isSymlink) {
        info.rsrcLogicalSize = ResourceForkSize(at);
        info.rsrcPhysicalSize = info.rsrcLogicalSize;
    }
}

void CopyFinderInfo(const std::optional<std::array<std::uint8_t, 32>>& fi, FSCatalogInfo& info) {
    if (fi) {
        // Bytes 0-15 go to finderInfo and 16-31 to extFinderInfo.
        std::memcpy(info.finderInfo, fi->data(), 16);
        std::memcpy(info.extFinderInfo, fi->data() + 16, 16);
    }
}

}  // namespace sw::posix::catalog
