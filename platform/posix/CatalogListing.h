// Listing a folder: the system calls behind an iterator's listing, shared by
// the catalog's files (docs/file-system.md, Bulk reads). Private to the
// catalog.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/Metadata.h"

namespace sw::posix::catalog {

// A descriptor, closed with the object.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// `dir` and `name` joined with one "/".
std::string JoinPath(std::string_view dir, std::string_view name);

// One entry of a listing; its name is in the listing's name buffer.
struct RawEntry {
    std::uint32_t nameOffset;
    std::uint16_t nameLength;
    std::uint8_t type;  // DT_*
    std::uint64_t ino;
};

// Reads every entry of an open directory, without "." and "..", appending
// to `names` and `entries`; 0 or an errno.
// `shortReadIsEnd`: the file system fills every read, so a read that left room
// for one more record was the last (saves one system call per folder).
int ReadWholeDirectory(int fd, std::string& names, std::vector<RawEntry>& entries,
                       bool shortReadIsEnd = false);

// Per entry of a listing: whether a "._" entry is a genuine AppleDouble sidecar.
enum : std::uint8_t { kSidecarUnknown = 0, kSidecarYes = 1, kSidecarNo = 2 };

// Checks every "._" entry of a listing: `sidecar` gets a flag per entry and
// `known` what each "._" file showed.
void CheckSidecars(int fd, const std::string& names, const std::vector<RawEntry>& entries,
                   std::vector<std::uint8_t>& sidecar,
                   std::vector<std::pair<std::uint32_t, KnownSidecar>>& known);

// How folders are opened: a symbolic link in their place is not followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens subfolder `name` of `parentFd` for listing. Where the kernel has
// openat2, it refuses to enter a mount point (errno EXDEV) and sets
// `sameMountChecked`, which saves the statx a mount check needs otherwise.
int OpenSubfolderOnSameMount(int parentFd, const char* name, bool& sameMountChecked);

// Device, inode and mount id of an open folder, with one system call where
// the kernel has statx.
struct FolderIdentity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint64_t mountId = 0;  // 0 when unknown
};

bool IdentifyFolder(int fd, bool wantMountId, FolderIdentity& id);

}  // namespace sw::posix::catalog
