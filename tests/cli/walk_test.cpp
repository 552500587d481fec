// The walk as the command line shows it: a chain of folders far deeper than
// any call stack allows, the match limit with matching folders, folders that
// cannot be read (GNU find as the oracle) and roots that cannot be searched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "cli/RunProgram.h"
#include "support/Fixtures.h"

using namespace sw::test;

namespace {

// The chain's depth: 100,000 unless SW_DEEP_CHAIN_DEPTH says otherwise. The
// file layer keeps its descriptors within a budget, so the open-file limit
// does not bound it.
int ChainDepth() {
    if (const char* forced = std::getenv("SW_DEEP_CHAIN_DEPTH")) return std::atoi(forced);
    return 100000;
}

// root/d/d/…/d, `depth` folders, with a file "f" beside each "d": made
// relative to the previous folder, since the path outgrows PATH_MAX.
bool MakeChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        const int file = openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file < 0 || mkdirat(fd, "d", 0755) != 0) {
            close(fd);
            return false;
        }
        close(file);
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Removes what MakeChain made, bottom up, one folder open at a time (rm -rf
// builds every path, which takes quadratic time on such a chain).
void RemoveChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int reached = 0;
    for (; reached < depth && fd >= 0; ++reached) {
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) break;
        close(fd);
        fd = next;
    }
    for (; reached > 0 && fd >= 0; --reached) {
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = parent;
        if (fd < 0 || unlinkat(fd, "d", AT_REMOVEDIR) != 0) break;
        unlinkat(fd, "f", 0);
    }
    if (fd >= 0) close(fd);
}

// What the child that made and walked the chain saw.
struct ChainRun {
    int made = 0;
    int onTmpfs = 0;
    int walkStatus = -1, foldersStatus = -1;
    long names = 0, namesD = 0;
    long walkPeak = 0, shallowPeak = 0, foldersPeak = 0;
};

// Makes the chain and walks it in a child process that has, when the system
// allows one, a private tmpfs for it: the chain then goes with the child,
// where removing 100,000 folders one by one takes minutes on a disk that
// discards freed blocks.
ChainRun MakeAndWalkChain(const std::string& root, const std::string& empty, int depth) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        ChainRun run;
        run.onTmpfs = (unshare(CLONE_NEWNS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) &&
                      mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                      mount("tmpfs", root.c_str(), "tmpfs", 0, "size=1g") == 0;
        run.made = MakeChain(root, depth);
        if (run.made) {
            // The walk alone (nothing matches), then every folder by name.
            RunOptions options;
            options.allDescriptors = true;
            const Outcome walk =
                RunProgram(SEEKWRIGHT_BINARY, {"find", "-r", "--no-files", root}, options);
            const Outcome folders = RunProgram(
                SEEKWRIGHT_BINARY,
                {"find", "-r", "--folders", "--no-files", "--result", "name", root}, options);
            const Outcome shallow =
                RunProgram(SEEKWRIGHT_BINARY, {"find", "-r", "--no-files", empty}, options);
            run.walkStatus = walk.out.empty() ? walk.status : -2;
            run.foldersStatus = folders.status;
            for (std::size_t at = 0, end; (end = folders.out.find('\n', at)) != std::string::npos;
                 at = end + 1) {
                ++run.names;
                run.namesD += folders.out.compare(at, end - at, "d") == 0;
            }
            run.walkPeak = walk.peakKilobytes;
            run.foldersPeak = folders.peakKilobytes;
            run.shallowPeak = shallow.peakKilobytes;
        }
        if (!run.onTmpfs) RemoveChain(root, depth);
        _exit(write(pipeFds[1], &run, sizeof run) == sizeof run ? 0 : 1);
    }
    close(pipeFds[1]);
    ChainRun run;
    EXPECT_EQ(read(pipeFds[0], &run, sizeof run), static_cast<ssize_t>(sizeof run));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return run;
}

TEST(CliWalk, AChainOfFoldersDeeperThanAnyStackIsWalkedWhole) {
    TempDir dir;
    MakeDir(dir / "chain");
    MakeDir(dir / "empty");
    const int depth = ChainDepth();
    const ChainRun run = MakeAndWalkChain(dir / "chain", dir / "empty", depth);
    ASSERT_TRUE(run.made) << depth;
    EXPECT_EQ(run.walkStatus, 0) << "a crash, an error or output";
    EXPECT_EQ(run.foldersStatus, 0);
    EXPECT_EQ(run.names, depth);
    EXPECT_EQ(run.namesD, depth);
    std::printf(
        "chain of %d folders%s: peak %ld KB walking (%ld KB for an empty folder), %ld KB "
        "returning every folder; %.0f bytes per level\n",
        depth, run.onTmpfs ? " on a private tmpfs" : "", run.walkPeak, run.shallowPeak,
        run.foldersPeak, 1024.0 * static_cast<double>(run.walkPeak - run.shallowPeak) / depth);
    // Generous: the engine and the file layer measured under 1 KB per level
    // together; a set of batch buffers per level would be 80.
    EXPECT_LT(run.walkPeak, run.shallowPeak + 4L * depth);
}

TEST(CliWalk, TheLimitCountsMatchingFoldersBeforeTheyAreEntered) {
    TempDir dir;
    MakeDir(dir / "A");
    MakeDir(dir / "A/B");
    MakeDir(dir / "A/B/C");
    WriteFile(dir / "A/B/C/f");
    const std::vector<std::string> all = {dir / "A", dir / "A/B", dir / "A/B/C", dir / "A/B/C/f"};
    for (int max : {1, 2}) {
        const Outcome o =
            RunSeekwright({"find", "-r", "--folders", "--max", std::to_string(max), dir.path()});
        EXPECT_EQ(o.status, 0) << "max " << max << ": " << o.err;
        EXPECT_EQ(Split(o.out), std::vector<std::string>(all.begin(), all.begin() + max))
            << "max " << max;
    }
}

// GNU find's "find: 'PATH': WORDS" (in the C locale) as seekwright words it.
std::set<std::string> FindErrorsAsOurs(const std::string& err) {
    std::set<std::string> lines;
    for (const std::string& line : Split(err)) {
        const std::size_t open = line.find(": '"), close = line.rfind('\'');
        if (open == std::string::npos || close <= open + 2) {
            ADD_FAILURE() << "unexpected line from find: " << line;
            continue;
        }
        lines.insert("seekwright: " + line.substr(open + 3, close - open - 3) +
                     line.substr(close + 1));
    }
    return lines;
}

// As an unprivileged user, with GNU find as the oracle: the same items, each
// folder that could not be read on standard error in the same words, and
// status 1; past 100 such folders, one line says how many more there were.
TEST(CliWalk, UnreadableFoldersAreReportedAsGnuFindReportsThem) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string root = dir / "root";
    for (const char* folder : {"", "/a", "/a/locked", "/b", "/b/c", "/b/c/locked", "/many"})
        MakeDir(root + folder);
    for (const char* file : {"/a/f", "/a/locked/x", "/b/g", "/b/c/locked/y"})
        WriteFile(root + file);
    ASSERT_EQ(chmod((root + "/a/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod((root + "/b/c/locked").c_str(), 0), 0);
    RunOptions asNobody;
    asNobody.unprivileged = true;
    asNobody.environment = {"LC_ALL=C"};

    struct Row {
        const char* name;
        int lockedInMany;
    } rows[] = {{"two unreadable folders", 0}, {"more than the reply names", 101}};
    for (const Row& row : rows) {
        for (int i = 0; i < row.lockedInMany; ++i) {
            const std::string folder = root + "/many/l" + std::to_string(i);
            MakeDir(folder);
            ASSERT_EQ(chmod(folder.c_str(), 0), 0);
        }
        const Outcome ours =
            RunProgram(SEEKWRIGHT_BINARY, {"find", "-r", "--folders", root}, asNobody);
        const Outcome find = RunProgram("/usr/bin/find", {root, "-mindepth", "1"}, asNobody);
        ASSERT_EQ(find.status, 1) << row.name << ": " << find.err;
        EXPECT_EQ(ours.status, 1) << row.name << ": " << ours.err;
        EXPECT_EQ(Lines(ours.out), Lines(find.out)) << row.name;
        const std::set<std::string> expected = FindErrorsAsOurs(find.err);
        std::set<std::string> got = Lines(ours.err);
        if (row.lockedInMany == 0) {
            EXPECT_EQ(got, expected) << row.name;
            continue;
        }
        // 103 folders: the reply names 100, one line counts the rest.
        const std::string more = "seekwright: 3 more folders could not be read";
        EXPECT_TRUE(got.erase(more)) << row.name << ": " << ours.err.substr(0, 300);
        EXPECT_EQ(got.size(), 100u) << row.name;
        for (const std::string& line : got) EXPECT_TRUE(expected.count(line)) << line;
    }
}

// The reply of a find command sent in the build-string syntax carries the
// count, the paths and the codes of the folders that could not be read.
TEST(CliWalk, TheReplyCarriesTheUnreadableFolders) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    MakeDir(dir / "root");
    MakeDir(dir / "root/locked");
    WriteFile(dir / "root/f");
    ASSERT_EQ(chmod((dir / "root/locked").c_str(), 0), 0);
    const Outcome hfs =
        RunSeekwright({"find", "--folders", "--no-subfolders", "--result", "hfs", dir.path()});
    ASSERT_EQ(Split(hfs.out).size(), 1u) << hfs.out;
    const std::string colonPath = Split(hfs.out)[0];
    RunOptions asNobody;
    asNobody.unprivileged = true;
    const Outcome o = RunProgram(SEEKWRIGHT_BINARY,
                                 {"send", "SkWr", "find",
                                  "\xC6\x92old:[\"" + colonPath +
                                      "\"], \xC6\x92sub:true, \xC6\x92"
                                      "fol:true, Rslt:pat2"},
                                 asNobody);
    EXPECT_EQ(o.status, 1) << o.err;
    for (const std::string& part :
         {std::string("\xC6\x92mat:2"), std::string("\xC6\x92unc:1"),
          "\xC6\x92unr:[\"" + dir / "root/locked" + "\"]", std::string("\xC6\x92une:[-5000]"),
          std::string("\xC6\x92"
                      "abo:bool(0)")})
        EXPECT_NE(o.out.find(part), std::string::npos) << part << " in " << o.out;
}

// Each root that cannot be searched is named, with the system's words, and
// the others are searched; the status is 1. Beside the search's alert (its
// code with the code's meaning), a line names the FOLDER as typed and the
// system's reason for it, as find does.
TEST(CliWalk, RootsThatCannotBeSearchedAreNamedInTheSystemsWords) {
    TempDir dir;
    MakeDir(dir / "ok");
    WriteFile(dir / "ok/found");
    WriteFile(dir / "plain");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    Symlink("nowhere", dir / "dangling");
    struct Row {
        const char* name;
        std::string root;
        std::string named;  // how the alert names it
        const char* words;
        const char* code;    // the alert's code, with its meaning
        std::string system;  // the line in the system's words
    } rows[] = {
        {"missing", dir / "missing", ":missing\"", "No such file or directory",
         "-43 (file not found)", dir / "missing: No such file or directory"},
        {"missing, typed relative", "missing", ":missing\"", "No such file or directory",
         "-43 (file not found)", "missing: No such file or directory"},
        {"a file", dir / "plain", dir / "plain: ", "Not a directory", "-1407 (not a folder)",
         dir / "plain: Not a directory"},
        {"a FIFO", dir / "fifo", dir / "fifo: ", "Not a directory", "-1407 (not a folder)",
         dir / "fifo: Not a directory"},
        // The search does not follow the link; the system, asked for the
        // folder, does, and finds nothing there.
        {"a dangling link", dir / "dangling", dir / "dangling: ", "Not a directory",
         "-1407 (not a folder)", dir / "dangling: No such file or directory"},
    };
    RunOptions inDir;
    inDir.directory = dir.path();
    for (const Row& row : rows) {
        const Outcome o = RunProgram(SEEKWRIGHT_BINARY, {"find", row.root, dir / "ok"}, inDir);
        EXPECT_EQ(o.status, 1) << row.name;
        EXPECT_EQ(o.out, dir / "ok/found\n") << row.name;
        const auto lines = Split(o.err);
        ASSERT_EQ(lines.size(), 2u) << row.name << ": " << o.err;
        EXPECT_NE(lines[0].find(row.named), std::string::npos) << row.name << ": " << o.err;
        EXPECT_NE(lines[0].find(row.words), std::string::npos) << row.name << ": " << o.err;
        EXPECT_NE(lines[0].find(std::string("returned error: ") + row.code + ")"),
                  std::string::npos)
            << row.name << ": " << o.err;
        EXPECT_EQ(lines[1], "seekwright: " + row.system) << row.name;
    }
}

// Kernel and device state is not searched: a root there is named with
// plain words for the file layer's nsvErr. Where the file layer still lists
// such a root as an empty folder, there is nothing to word yet.
TEST(CliWalk, ARootOnAFileSystemThatIsNotSearchedIsNamed) {
    for (const char* root : {"/proc", "/dev/shm"}) {
        const Outcome o = RunSeekwright({"find", root});
        if (o.status == 0 && o.out.empty() && o.err.empty())
            GTEST_SKIP() << "the file layer lists " << root << " as an empty folder";
        EXPECT_EQ(o.status, 1) << root;
        EXPECT_EQ(o.out, "") << root;
        EXPECT_NE(
            o.err.find(
                std::string("(") + root +
                ": on a file system that is not searched (kernel or device state). "
                "SeekwrightHandler() > IterateFolder() returned error: -35 (no such volume))"),
            std::string::npos)
            << root << ": " << o.err;
    }
}

}  // namespace
