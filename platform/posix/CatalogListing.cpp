// Listing a folder: getdents64 into one buffer, the sidecar check of its
// "._" entries, opening a subfolder without crossing a mount, and a folder's
// identity.
#include "platform/posix/CatalogListing.h"

#include <dirent.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/posix/CatalogConfig.h"
#include "platform/posix/CatalogInternal.h"

namespace sw::posix::catalog {
namespace {

// The largest record getdents64 writes: a 255-byte name, its terminator and
// the fixed fields, rounded up to 8 bytes.
constexpr std::size_t kMaxDirentRecord = (offsetof(dirent64, d_name) + 256 + 7) & ~std::size_t{7};

}  // namespace

// Adds a slash only when `dir` lacks a trailing one, so an empty `dir` gives "/name" and "a/" with
// "b" gives "a/b".
std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string p(dir);
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
    return p;
}

// Appends every entry but "." and ".." to `entries`, packing their names back to back into `names`
// and recording offsets; returns 0 at the end of the folder or the errno of the failing read.
int ReadWholeDirectory(int fd, std::string& names, std::vector<RawEntry>& entries,
                       bool shortReadIsEnd) {
    // The buffer is per thread, so the caller and the read-ahead thread can list folders at the
    // same time without sharing it.
    alignas(8) static thread_local char buffer[64 * 1024];
    for (;;) {
#if SW_HAVE_GETDENTS64
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
#else
        const ssize_t n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        for (ssize_t off = 0; off < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer + off);
            // The offset advances before the skip below, so `continue` cannot revisit the same
            // record.
            off += d->d_reclen;
            const char* nm = d->d_name;
            if (nm[0] == '.' && (nm[1] == 0 || (nm[1] == '.' && nm[2] == 0))) continue;
            const std::size_t len = std::strlen(nm);
            // A name is at most 255 bytes, so its length fits the 16-bit field.
            entries.push_back({static_cast<std::uint32_t>(names.size()),
                               static_cast<std::uint16_t>(len), d->d_type,
                               static_cast<std::uint64_t>(d->d_ino)});
            names.append(nm, len);
        }
        // Room for one more record of the largest size means the kernel had nothing left to give,
        // so the read that would return 0 is skipped. For example, 60,000 bytes read leaves 5,536
        // free, which is more than one record.
        if (shortReadIsEnd && sizeof buffer - static_cast<std::size_t>(n) >= kMaxDirentRecord) {
            return 0;
        }
    }
}

// Only names longer than two bytes that start with "._" are checked, and only regular or untyped
// entries can be genuine sidecars. Every "._" entry goes into `known`, including those found not
// to be sidecars.
void CheckSidecars(int fd, const std::string& names, const std::vector<RawEntry>& entries,
                   std::vector<std::uint8_t>& sidecar,
                   std::vector<std::pair<std::uint32_t, KnownSidecar>>& known) {
    sidecar.clear();  // stays empty (no memory) for a listing without "._" entries
    known.clear();
    const std::string_view all(names);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        const std::string_view name = all.substr(e.nameOffset, e.nameLength);
        if (name.size() <= 2 || name[0] != '.' || name[1] != '_') continue;
        KnownSidecar k;
        const bool genuine =
            (e.type == DT_REG || e.type == DT_UNKNOWN) && IsAppleDoubleSidecar(fd, name, &k);
        // The per-entry vector is sized only once the first "._" entry appears.
        if (sidecar.empty()) sidecar.assign(entries.size(), kSidecarUnknown);
        sidecar[i] = genuine ? kSidecarYes : kSidecarNo;
        known.emplace_back(static_cast<std::uint32_t>(i), k);
    }
}

int OpenSubfolderOnSameMount(int parentFd, const char* name, bool& sameMountChecked) {
    static std::atomic<bool> noOpenat2{false};
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    sameMountChecked = false;
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = kFlags;
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, parentFd, name, &how, sizeof how);
        // EXDEV means the name is a mount point; -1 is returned with `sameMountChecked` set, so
        // the caller knows the refusal came from the mount check.
        if (fd >= 0 || errno == EXDEV) {
            sameMountChecked = true;
            return static_cast<int>(fd);
        }
        // ENOSYS is remembered for the whole process. EPERM falls back to openat for this call
        // only. The openat fallback leaves `sameMountChecked` false, so the caller must test for a
        // mount itself.
        if (errno == ENOSYS) {
            noOpenat2.store(true, std::memory_order_relaxed);
        } else if (errno != EPERM) {  // a sandbox may refuse the call itself
            return -1;
        }
    }
    return ::openat(parentFd, name, kFlags);
}

bool IdentifyFolder(int fd, bool wantMountId, FolderIdentity& id) {
#if SW_HAVE_STATX && defined(STATX_MNT_ID)
    struct statx sx {};
    const unsigned mask = STATX_INO | (wantMountId ? STATX_MNT_ID : 0u);
    // An empty path with AT_EMPTY_PATH makes statx describe `fd` itself. The mount ID stays 0 when
    // it was not wanted or not reported.
    if (::statx(fd, "", AT_EMPTY_PATH, mask, &sx) == 0 && (sx.stx_mask & STATX_INO)) {
        id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        id.ino = sx.stx_ino;
        id.mountId = wantMountId && (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
        return true;
    }
#endif
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.mountId = wantMountId ? MountIdOf(fd) : 0;
    return true;
}

}  // namespace sw::posix::catalog
