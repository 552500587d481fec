// Walks deeper than the limit on open files allows descriptors, as a walk
// holding one iterator per level does: every entry comes out exactly once,
// the Finder information of a folder whose descriptor was closed meanwhile
// is read from that folder again (also past PATH_MAX), and a folder
// replaced meanwhile still gives the rest of its listing but nothing read
// from the folder now in its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"
#include "support/Fixtures.h"

namespace {

using sw::posix::UnicodeToPosixName;
using sw::test::TempDir;

// The folder at every level: 6 bytes of path a level, past PATH_MAX below 700.
constexpr const char* kLevel = "level";

// File "a" of each level carries its level as its type, so that Finder
// information read from another level's folder shows.
std::string TypeOfLevel(int level) {
    char type[16];
    std::snprintf(type, sizeof type, "%04d", level % 10000);
    return std::string(type, 4);
}

OSType FourCharCode(const std::string& s) {
    return (OSType(static_cast<unsigned char>(s[0])) << 24) |
           (OSType(static_cast<unsigned char>(s[1])) << 16) |
           (OSType(static_cast<unsigned char>(s[2])) << 8) |
           OSType(static_cast<unsigned char>(s[3]));
}

void WriteAt(int dirfd, const std::string& name, const std::string& type) {
    const int fd = ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, "abc", 3), 3) << name;
    if (!type.empty()) {
        std::string info = type + "sWwr";
        info.resize(32, '\0');
        ASSERT_EQ(::fsetxattr(fd, "user.com.apple.FinderInfo", info.data(), info.size(), 0), 0)
            << name;
    }
    ::close(fd);
}

// `depth` levels from `top` down, each holding "a" (typed with its level),
// "b", `extra` files x0, x1, ... and, but the last, the folder kLevel. Made
// relative to descriptors: the paths grow past PATH_MAX.
void MakeChain(const std::string& top, int depth, int extra) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        WriteAt(fd, "a", TypeOfLevel(level));
        WriteAt(fd, "b", "");
        for (int x = 0; x < extra; ++x) WriteAt(fd, "x" + std::to_string(x), "");
        if (level + 1 == depth) break;
        ASSERT_EQ(::mkdirat(fd, kLevel, 0755), 0) << "level " << level;
        const int next = ::openat(fd, kLevel, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0) << "level " << level;
    }
    ::close(fd);
}

// Runs `body` in a child process limited to `limit` open files; the child's
// failures (printed by the child) fail the test.
void InChildWithFileLimit(rlim_t limit, const std::function<void()>& body) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit lowered{limit, limit};
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) ::_exit(3);
        body();
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end normally";
    ASSERT_NE(WEXITSTATUS(status), 3) << "setrlimit failed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failures in the child, printed above";
}

FSRef RefOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    return ref;
}

std::string NameOf(const HFSUniStr255& name) {
    return UnicodeToPosixName(name.unicode, name.length);
}

// A depth-first walk of a chain that goes into each level's subfolder
// before reading the Finder information of the level's entries: by then the
// level's descriptor has been closed to stay within the budget.
struct ChainWalk {
    int depth = 0;
    std::map<std::pair<int, std::string>, int> seen;  // (level, name) -> times listed
    std::map<int, OSType> typeOfA;                    // level -> the type read for "a"
    std::vector<FSCatalogInfo*> infoOfA;              // per level, in its batch
    int readAtBottom = -1;  // a level whose "a" is read when the walk is at the bottom
    OSType typeReadAtBottom = 0;

    void Level(const FSRef& folder, int level) {
        FSIterator it = nullptr;
        ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr) << "level " << level;
        constexpr UInt32 kBatch = 8;  // small: one batch per level is held while below
        std::vector<FSCatalogInfo> infos(kBatch);
        std::vector<FSRef> refs(kBatch);
        std::vector<HFSUniStr255> names(kBatch);
        OSErr err = noErr;
        while (err == noErr) {
            UInt32 n = 0;
            err = FSGetCatalogInfoBulk(it, kBatch, &n, nullptr,
                                       kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, infos.data(),
                                       refs.data(), nullptr, names.data());
            for (UInt32 i = 0; i < n; ++i) {
                const std::string name = NameOf(names[i]);
                ++seen[{level, name}];
                if (name == "a") infoOfA[level] = &infos[i];
            }
            for (UInt32 i = 0; i < n; ++i) {
                if (infos[i].nodeFlags & kFSNodeIsDirectoryMask) Level(refs[i], level + 1);
            }
            if (level == depth - 1 && readAtBottom >= 0 && infoOfA[readAtBottom] != nullptr)
                typeReadAtBottom = FSCatalogInfoFileType(infoOfA[readAtBottom]);
            for (UInt32 i = 0; i < n; ++i) {
                if (NameOf(names[i]) == "a") typeOfA[level] = FSCatalogInfoFileType(&infos[i]);
            }
        }
        EXPECT_EQ(err, errFSNoMoreItems) << "level " << level;
        EXPECT_EQ(FSCloseIterator(it), noErr) << "level " << level;
    }
};

TEST(DeepWalk, EveryEntryOnceAndItsOwnFinderInfoWithSixtyFourFiles) {
    TempDir dir;
    if (!sw::test::SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user xattrs here";
    constexpr int kDepth = 1500;
    MakeChain(dir.path(), kDepth, 0);
    InChildWithFileLimit(64, [&] {
        ChainWalk walk;
        walk.depth = kDepth;
        walk.infoOfA.assign(kDepth, nullptr);
        // Its path has 6,000 bytes: reopened from the volume's root by names.
        walk.readAtBottom = 1000;
        walk.Level(RefOf(dir.path()), 0);
        EXPECT_EQ(walk.seen.size(), 3u * kDepth - 1);
        for (int level = 0; level < kDepth; ++level) {
            for (const char* name : {"a", "b", kLevel}) {
                if (name == kLevel && level + 1 == kDepth) continue;
                EXPECT_EQ((walk.seen[{level, name}]), 1) << "level " << level << " " << name;
            }
            EXPECT_EQ(walk.typeOfA[level], FourCharCode(TypeOfLevel(level))) << "level " << level;
        }
        EXPECT_EQ(walk.typeReadAtBottom, FourCharCode(TypeOfLevel(1000)));
    });
}

TEST(DeepWalk, AFolderReplacedWhileItsDescriptorWasClosed) {
    TempDir dir;
    if (!sw::test::SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user xattrs here";
    constexpr int kDepth = 60;  // with 64 files, the first levels' descriptors are closed
    constexpr int kExtra = 20;
    MakeChain(dir.path(), kDepth, kExtra);
    std::string level4 = dir.path();
    for (int i = 0; i < 4; ++i) level4 += std::string("/") + kLevel;
    InChildWithFileLimit(64, [&] {
        struct Level {
            FSIterator it = nullptr;
            std::vector<FSCatalogInfo> infos = std::vector<FSCatalogInfo>(32);
            std::vector<FSRef> refs = std::vector<FSRef>(32);
            std::vector<HFSUniStr255> names = std::vector<HFSUniStr255>(32);
            int indexOfA = -1;
        };
        std::vector<Level> levels(kDepth);
        std::map<std::string, int> level5;  // name -> times listed
        FSRef folder = RefOf(dir.path());
        for (int level = 0; level < kDepth; ++level) {
            Level& l = levels[level];
            ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &l.it), noErr) << "level " << level;
            // Level 5 is read one entry at a time up to its folder: the rest
            // of its listing is still to come when its folder is replaced.
            const UInt32 wanted = level == 5 ? 1 : 32;
            bool descended = false;
            while (!descended) {
                UInt32 n = 0;
                const OSErr err = FSGetCatalogInfoBulk(
                    l.it, wanted, &n, nullptr, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo,
                    l.infos.data(), l.refs.data(), nullptr, l.names.data());
                ASSERT_TRUE(err == noErr || err == errFSNoMoreItems) << "level " << level;
                for (UInt32 i = 0; i < n; ++i) {
                    const std::string name = NameOf(l.names[i]);
                    if (level == 5) ++level5[name];
                    if (name == "a") l.indexOfA = static_cast<int>(i);
                    if (name == kLevel) {
                        folder = l.refs[i];
                        descended = true;
                    }
                }
                if (err == errFSNoMoreItems) break;
            }
            ASSERT_TRUE(descended || level + 1 == kDepth) << "level " << level;
        }
        // Level 4 (and all below) is removed, and a new folder of the same
        // name takes its place, its "a" typed otherwise.
        sw::test::RemoveTree(level4);
        ASSERT_EQ(::mkdir(level4.c_str(), 0755), 0);
        const int fresh = ::open(level4.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fresh, 0);
        WriteAt(fresh, "a", "NEW!");
        ::close(fresh);

        ASSERT_GE(levels[3].indexOfA, 0);
        EXPECT_EQ(FSCatalogInfoFileType(&levels[3].infos[levels[3].indexOfA]),
                  FourCharCode(TypeOfLevel(3)))
            << "level 3 stayed where it was: found again";
        ASSERT_GE(levels[4].indexOfA, 0);
        EXPECT_EQ(FSCatalogInfoFileType(&levels[4].infos[levels[4].indexOfA]), 0u)
            << "level 4 was replaced: nothing is read from the new folder";

        // The rest of level 5's listing comes out, every entry once, with
        // no size to read.
        OSErr err = noErr;
        while (err == noErr) {
            UInt32 n = 0;
            err = FSGetCatalogInfoBulk(
                levels[5].it, 32, &n, nullptr, kFSCatInfoNodeFlags | kFSCatInfoDataSizes,
                levels[5].infos.data(), nullptr, nullptr, levels[5].names.data());
            for (UInt32 i = 0; i < n; ++i) {
                ++level5[NameOf(levels[5].names[i])];
                EXPECT_EQ(levels[5].infos[i].dataLogicalSize, 0u) << NameOf(levels[5].names[i]);
            }
        }
        EXPECT_EQ(err, errFSNoMoreItems);
        EXPECT_EQ(level5.size(), 3u + kExtra);
        for (const auto& [name, times] : level5) EXPECT_EQ(times, 1) << name;
        for (int level = kDepth - 1; level >= 0; --level)
            EXPECT_EQ(FSCloseIterator(levels[level].it), noErr) << "level " << level;
    });
}

}  // namespace
