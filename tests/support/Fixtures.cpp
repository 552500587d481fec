/*
 * Builds and tears down on-disk fixtures for tests, reporting each failed system call through
 * ADD_FAILURE so the test goes on instead of aborting. TempDir creates a unique folder under a
 * base directory, which defaults to /var/tmp or /tmp. TempDir's destructor hands that folder to
 * RemoveTree. The file, symlink and xattr helpers take full paths, usually built with TempDir's
 * operator/. RemoveTree walks the tree with a single open descriptor and uses
 * RemoveFilesAndFindFolder to empty one folder at a time.
 */
#include "support/Fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sw::test {

namespace {

// /var/tmp is chosen only when stat succeeds, it is a directory and it is writable; any other
// outcome falls back to /tmp.
std::string DefaultBase() {
    struct stat st {};
    if (::stat("/var/tmp", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/var/tmp", W_OK) == 0) {
        return "/var/tmp";
    }
    return "/tmp";
}

}  // namespace

TempDir::TempDir(std::string_view base) {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template lives in a std::string whose
    // data() can be written; for example, base "/b" gives "/b/sw-test-XXXXXX" before the call.
    std::string templ = (base.empty() ? DefaultBase() : std::string(base)) + "/sw-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << templ << ": " << std::strerror(errno);
    }
    path_ = templ;
}

TempDir::~TempDir() {
    if (!path_.empty()) RemoveTree(path_);
}

std::string TempDir::operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

void MakeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) {
        ADD_FAILURE() << "mkdir " << path << ": " << std::strerror(errno);
    }
}

void WriteFile(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "create " << path << ": " << std::strerror(errno);
        return;
    }
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        ADD_FAILURE() << "write " << path << ": " << std::strerror(errno);
    }
    ::close(fd);
}

void Symlink(const std::string& target, const std::string& path) {
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        ADD_FAILURE() << "symlink " << path << ": " << std::strerror(errno);
    }
}

bool SetXattr(const std::string& path, const std::string& name, std::string_view value) {
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0) return true;
    // ENOTSUP and EPERM only return false, so callers can skip the test on file systems without
    // xattrs; any other error is also recorded as a test failure. lsetxattr sets the attribute on
    // a symlink itself, not on its target.
    if (errno != ENOTSUP && errno != EPERM) {
        ADD_FAILURE() << "setxattr " << path << " " << name << ": " << std::strerror(errno);
    }
    return false;
}

bool SupportsUserXattrs(const std::string& dir) {
    const std::string probe = dir + "/.xattr-probe";
    WriteFile(probe, "");
    // The probe file is removed whatever the result, so it never stays in the tested folder.
    const bool ok = ::lsetxattr(probe.c_str(), "user.sw.probe", "1", 1, 0) == 0;
    ::unlink(probe.c_str());
    return ok;
}

namespace {

// Removes everything but folders from the open folder `fd` and gives the
// name of a folder left in it (empty when none).
std::string RemoveFilesAndFindFolder(int fd) {
    ::fchmod(fd, 0755);
    // fdopendir takes over the descriptor it is given and closedir closes it, so a fresh
    // descriptor for "." is opened and the caller's fd stays open.
    DIR* d = ::fdopendir(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d == nullptr) return {};
    std::string folder;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        // With AT_SYMLINK_NOFOLLOW, a symlink to a folder is unlinked rather than entered. Only
        // the first folder name is kept; any others are found on later calls after that one is
        // gone.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            if (folder.empty()) folder = e->d_name;
        } else {
            ::unlinkat(fd, e->d_name, 0);
        }
    }
    ::closedir(d);
    return folder;
}

}  // namespace

void RemoveTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::chmod(path.c_str(), 0755);
    // Depth first, holding one descriptor and climbing with "..": a tree
    // deeper than PATH_MAX or than the limit on open files goes too.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A stack of names: back() names the folder fd is in, so it can be removed by name from its
    // parent after climbing.
    std::vector<std::string> below;  // the folders from `path` down to fd's
    while (fd >= 0) {
        const std::string sub = RemoveFilesAndFindFolder(fd);
        if (!sub.empty()) {
            ::fchmodat(fd, sub.c_str(), 0755, 0);
            const int next =
                ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) break;  // cannot be entered: left behind
            ::close(fd);
            fd = next;
            below.push_back(sub);
            continue;
        }
        // An empty stack means fd is `path` itself, now emptied, and only the final rmdir is left.
        if (below.empty()) break;
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
        // Worked example for path/a/b: descend into a, then b. b is empty, so climb to a, remove b
        // and pop. a is now empty, so climb to path and remove a. Then stop.
        if (fd < 0 || ::unlinkat(fd, below.back().c_str(), AT_REMOVEDIR) != 0) break;
        below.pop_back();
    }
    if (fd >= 0) ::close(fd);
    ::rmdir(path.c_str());
}

}  // namespace sw::test
