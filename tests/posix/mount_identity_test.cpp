// Volume roots are known by their mount: the source folder of a bind mount
// (same device and inode as the mount's root) is an ordinary folder, and a
// search root on a file system that is no volume (/proc, /sys, /dev/shm) is
// an error rather than an empty folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"
#include "support/Fixtures.h"

namespace {

using sw::posix::UnicodeToPosixName;
using sw::test::MakeDir;
using sw::test::TempDir;
using sw::test::WriteFile;

// The sorted names a folder lists, "name;" each; "<error n>" when it cannot
// be opened.
std::string Listing(const FSRef& folder) {
    FSIterator it = nullptr;
    if (OSErr err = FSOpenIterator(&folder, kFSIterateFlat, &it); err != noErr)
        return "<error " + std::to_string(err) + ">";
    std::vector<std::string> names;
    HFSUniStr255 batch[64];
    OSErr err = noErr;
    while (err == noErr) {
        UInt32 n = 0;
        err = FSGetCatalogInfoBulk(it, 64, &n, nullptr, kFSCatInfoNone, nullptr, nullptr, nullptr,
                                   batch);
        for (UInt32 i = 0; i < n; ++i)
            names.push_back(UnicodeToPosixName(batch[i].unicode, batch[i].length));
    }
    FSCloseIterator(it);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += name + ";";
    return out;
}

// The listing of each folder of `parent`, opened while `parent`'s iterator
// is open (as a walk descends), by name.
std::vector<std::pair<std::string, std::string>> ListingsFromParent(const FSRef& parent) {
    std::vector<std::pair<std::string, std::string>> out;
    FSIterator it = nullptr;
    if (FSOpenIterator(&parent, kFSIterateFlat, &it) != noErr) return out;
    FSCatalogInfo infos[16];
    FSRef refs[16];
    HFSUniStr255 names[16];
    OSErr err = noErr;
    while (err == noErr) {
        UInt32 n = 0;
        err = FSGetCatalogInfoBulk(it, 16, &n, nullptr, kFSCatInfoNodeFlags, infos, refs, nullptr,
                                   names);
        for (UInt32 i = 0; i < n; ++i) {
            if (infos[i].nodeFlags & kFSNodeIsDirectoryMask)
                out.emplace_back(UnicodeToPosixName(names[i].unicode, names[i].length),
                                 Listing(refs[i]));
        }
    }
    FSCloseIterator(it);
    std::sort(out.begin(), out.end());
    return out;
}

FSRef RefOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    return ref;
}

// A bind mount in a private mount namespace of a child process: its source
// lists its entries from its parent and as a root; the mount point lists
// nothing from its parent (another volume) and everything as a root.
TEST(MountIdentity, ABindMountSourceIsAnOrdinaryFolder) {
    TempDir dir;
    MakeDir(dir / "src");
    WriteFile(dir / "src/one");
    MakeDir(dir / "src/sub");
    MakeDir(dir / "dst");
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Root can unshare mounts alone; others need a user namespace too.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(3);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(3);
        if (::mount((dir / "src").c_str(), (dir / "dst").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(3);
        sw::posix::ReloadVolumes();
        const std::vector<std::pair<std::string, std::string>> expected = {{"dst", ""},
                                                                           {"src", "one;sub;"}};
        EXPECT_EQ(ListingsFromParent(RefOf(dir.path())), expected);
        // The read-ahead lists the later folders of a batch on its own.
        sw::posix::SetReadAheadForTesting(false);
        EXPECT_EQ(ListingsFromParent(RefOf(dir.path())), expected) << "without the read-ahead";
        sw::posix::SetReadAheadForTesting(true);
        EXPECT_EQ(Listing(RefOf(dir / "src")), "one;sub;") << "the source as a root";
        EXPECT_EQ(Listing(RefOf(dir / "dst")), "one;sub;") << "the mount point as a root";
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot make a private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failures in the child, printed above";
}

bool OnOtherDevice(const std::string& path, const std::string& than) {
    struct stat a {
    }, b{};
    return ::stat(path.c_str(), &a) == 0 && ::stat(than.c_str(), &b) == 0 && a.st_dev != b.st_dev;
}

TEST(MountIdentity, ARootOnAFileSystemThatIsNoVolumeIsNoVolume) {
    std::vector<std::string> roots = {"/proc/self", "/proc/self/fd"};
    if (OnOtherDevice("/sys/kernel", "/")) roots.push_back("/sys/kernel");
    // Made here when /dev/shm is a file system of its own and may be written.
    std::string shmFolder;
    if (OnOtherDevice("/dev/shm", "/")) {
        roots.push_back("/dev/shm");
        char templ[] = "/dev/shm/sw-test-XXXXXX";
        if (::mkdtemp(templ) != nullptr) {
            shmFolder = templ;
            roots.push_back(shmFolder);
        }
    }
    for (const std::string& root : roots) {
        FSRef ref{};
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(root.c_str()), &ref, nullptr), noErr)
            << root;
        FSIterator it = reinterpret_cast<FSIterator>(&ref);
        EXPECT_EQ(FSOpenIterator(&ref, kFSIterateFlat, &it), nsvErr) << root;
        EXPECT_EQ(it, nullptr) << root;
    }
    if (!shmFolder.empty()) ::rmdir(shmFolder.c_str());
    // An ordinary folder as a root, for contrast.
    TempDir dir;
    WriteFile(dir / "x");
    EXPECT_EQ(Listing(RefOf(dir.path())), "x;");
}

// Met inside a walk, such a folder is another volume's mount point, listed
// by its parent and empty.
TEST(MountIdentity, MetInsideAWalkItListsNothing) {
    const std::vector<std::pair<std::string, std::string>> listings =
        ListingsFromParent(RefOf("/"));
    const auto proc = std::find_if(listings.begin(), listings.end(),
                                   [](const auto& l) { return l.first == "proc"; });
    ASSERT_NE(proc, listings.end());
    EXPECT_EQ(proc->second, "");
}

}  // namespace
