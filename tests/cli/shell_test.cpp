// The command line's own defaults, as a shell user expects them: it descends,
// searches the current folder when given none, prints paths starting with
// the folder as typed, and prints each match as it is found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/RunProgram.h"
#include "support/Fixtures.h"

using namespace sw::test;

namespace {

// root/a.txt, root/sub/b.txt, root/sub/deep/c.txt, root/link -> sub.
class CliShell : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        root_ = dir_ / "root";
        MakeDir(root_);
        MakeDir(root_ + "/sub");
        MakeDir(root_ + "/sub/deep");
        WriteFile(root_ + "/a.txt", "a");
        WriteFile(root_ + "/sub/b.txt", "b");
        WriteFile(root_ + "/sub/deep/c.txt", "c");
        Symlink("sub", root_ + "/link");
    }
    Outcome RunIn(const std::string& directory, std::vector<std::string> args) const {
        RunOptions options;
        options.directory = directory;
        return RunProgram(SEEKWRIGHT_BINARY, args, options);
    }

    TempDir dir_;
    std::string root_;
};

TEST_F(CliShell, WithNoFolderTheCurrentFolderIsSearchedAllTheWayDown) {
    // The link is listed as a file, not followed, as find lists it.
    const std::set<std::string> expected = {"./a.txt", "./link", "./sub/b.txt", "./sub/deep/c.txt"};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"find"}, std::vector<std::string>{"find", "."}}) {
        const Outcome o = RunIn(root_, args);
        EXPECT_EQ(o.status, 0) << args.size() << ": " << o.err;
        EXPECT_EQ(Lines(o.out), expected) << args.size() << " arguments";
    }
    // A --disk is a location: the current folder is then not added.
    const Outcome disk = RunIn(root_, {"find", "--disk", "/", "--no-subfolders", "--max", "3"});
    EXPECT_EQ(disk.status, 0) << disk.err;
    for (const std::string& line : Split(disk.out))
        EXPECT_TRUE(line.starts_with("/")) << "--disk /: " << line;
}

// Paths begin with the FOLDER as it was typed, as find prints them, in every
// output form that prints POSIX paths; other forms are unchanged.
TEST_F(CliShell, PathsStartWithTheFolderAsTyped) {
    const std::string sub = root_ + "/sub";
    const struct Row {
        const char* name;
        std::string directory;
        std::vector<std::string> args;
        std::set<std::string> expected;
    } rows[] = {
        {"relative", root_, {"sub"}, {"sub/b.txt", "sub/deep/c.txt"}},
        {"a trailing slash", root_, {"sub/"}, {"sub/b.txt", "sub/deep/c.txt"}},
        {"dot slash", root_, {"./sub"}, {"./sub/b.txt", "./sub/deep/c.txt"}},
        {"up and down", sub, {"../sub/deep"}, {"../sub/deep/c.txt"}},
        {"dot dot", sub + "/deep", {".."}, {"../b.txt", "../deep/c.txt"}},
        {"through a link", root_, {"link"}, {"link/b.txt", "link/deep/c.txt"}},
        {"absolute through a link",
         "/",
         {root_ + "/link"},
         {root_ + "/link/b.txt", root_ + "/link/deep/c.txt"}},
        {"two folders, one inside the other",
         root_,
         {"sub/deep", "sub"},
         {"sub/deep/c.txt", "sub/b.txt"}},
        // Each walk spells its paths after its own FOLDER, as find does.
        {"one relative, one absolute inside it",
         root_,
         {"sub", root_ + "/sub/deep"},
         {"sub/b.txt", "sub/deep/c.txt", root_ + "/sub/deep/c.txt"}},
        {"one folder typed two ways",
         root_,
         {"sub/deep", "./sub/deep/"},
         {"sub/deep/c.txt", "./sub/deep/c.txt"}},
        {"folders too", root_, {"--folders", "sub"}, {"sub/deep", "sub/b.txt", "sub/deep/c.txt"}},
        {"names are names", root_, {"--result", "name", "sub"}, {"b.txt", "c.txt"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args{"find"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Outcome o = RunIn(row.directory, args);
        EXPECT_EQ(o.status, 0) << row.name << ": " << o.err;
        EXPECT_EQ(Lines(o.out), row.expected) << row.name;
    }

    // NUL-separated and JSON output spell them the same way.
    const Outcome nul = RunIn(root_, {"find", "-0", "sub"});
    const auto items = Split(nul.out, '\0');
    EXPECT_EQ(std::set<std::string>(items.begin(), items.end()),
              (std::set<std::string>{"sub/b.txt", "sub/deep/c.txt"}));
    const Outcome json = RunIn(root_, {"find", "--json", "sub"});
    EXPECT_EQ(json.status, 0) << json.err;
    const std::set<std::string> lines = Lines(json.out);
    // The metadata that follows the element is read through the same spelling.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with(
                   "{\"kind\":\"posix path\",\"type\":\"TEXT\",\"value\":{\"text\":\"sub/b.txt\"},"
                   "\"folder\":false,") &&
               line.find("\"data_size\":1,") != std::string::npos;
    })) << json.out;
    // Colon paths are the catalog's, absolute as ever.
    const Outcome hfs = RunIn(root_, {"find", "--result", "hfs", "sub"});
    for (const std::string& line : Split(hfs.out))
        EXPECT_TRUE(line.find(":sub:") != std::string::npos && !line.starts_with("sub")) << line;
}

// A folder that cannot be read is named as find names it: below the FOLDER
// as typed.
TEST_F(CliShell, AnUnreadableFolderIsNamedBelowTheFolderAsTyped) {
    MakeDir(root_ + "/locked");
    ASSERT_EQ(chmod((root_ + "/locked").c_str(), 0), 0);
    RunOptions options;
    options.unprivileged = true;  // as root, so that the permissions apply
    options.directory = root_;
    const Outcome o = RunProgram(SEEKWRIGHT_BINARY, {"find", "--no-files"}, options);
    ASSERT_EQ(chmod((root_ + "/locked").c_str(), 0755), 0);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err, "seekwright: ./locked: Permission denied\n");
}

// --max-depth is a limit of the command line: N levels below each FOLDER.
TEST_F(CliShell, TheDepthLimitCountsLevelsBelowTheFolder) {
    const struct Row {
        std::vector<std::string> option;
        std::set<std::string> expected;
    } rows[] = {
        {{"-d", "1"}, {"a.txt", "link"}},
        {{"--max-depth", "2"}, {"a.txt", "link", "sub/b.txt"}},
        {{"--max-depth=3"}, {"a.txt", "link", "sub/b.txt", "sub/deep/c.txt"}},
        {{"-d", "2", "--no-subfolders"}, {"a.txt", "link"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args{"find", "--result", "name"};
        args.insert(args.end(), row.option.begin(), row.option.end());
        args.push_back(root_);
        const Outcome o = RunSeekwright(args);
        EXPECT_EQ(o.status, 0) << row.option[0] << ": " << o.err;
        std::set<std::string> expected;
        for (const std::string& path : row.expected)
            expected.insert(path.substr(path.rfind('/') + 1));
        EXPECT_EQ(Lines(o.out), expected) << row.option[0] << " " << row.expected.size();
    }
}

// Every mounted volume, as the event does with no location: the volume at
// "/" among them, and not the current folder.
TEST_F(CliShell, AllVolumesSearchesEveryMountedVolume) {
    const std::vector<std::string> topFolders = {"--folders", "--no-files", "--no-subfolders"};
    std::vector<std::string> all{"find", "--all-volumes"}, slash{"find", "--disk", "/"};
    all.insert(all.end(), topFolders.begin(), topFolders.end());
    slash.insert(slash.end(), topFolders.begin(), topFolders.end());
    const Outcome everything = RunIn(root_, all);
    const Outcome rootVolume = RunIn(root_, slash);
    EXPECT_NE(everything.status, 2) << everything.err;
    ASSERT_EQ(rootVolume.status, 0) << rootVolume.err;
    const std::set<std::string> lines = Lines(everything.out);
    ASSERT_FALSE(Split(rootVolume.out).empty());
    for (const std::string& line : Split(rootVolume.out))
        EXPECT_TRUE(lines.count(line)) << line << " of the volume at / is missing";
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("/")) << line;
}

// Matches are written as they are found. A reader that takes one line and
// goes away stops the search there: with SIGPIPE ignored, the write that
// fails ends the walk (the summary counts what was scanned), quietly, with
// status 1; without, the signal ends the process, as it ends find. Were the
// matches held until the walk ended, every entry would have been scanned.
TEST(CliStreaming, AReaderThatGoesAwayStopsTheWalk) {
    TempDir dir;
    const std::string root = dir / "many";
    MakeDir(root);
    constexpr int kFiles = 3000;  // 200-byte names: far more than the pipe and the buffers hold
    for (int i = 0; i < kFiles; ++i) {
        std::string name = std::to_string(i);
        name += std::string(200 - name.size(), 'x');
        WriteFile(root + "/" + name);
    }
    for (const bool ignorePipe : {true, false}) {
        int out[2], err[2];
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(err), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            signal(SIGPIPE, ignorePipe ? SIG_IGN : SIG_DFL);
            execl(SEEKWRIGHT_BINARY, SEEKWRIGHT_BINARY, "find", "--results", root.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        std::string first;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') first += c;
        close(out[0]);
        std::string errors;
        char buffer[4096];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            errors.append(buffer, static_cast<std::size_t>(n));
        close(err[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(first.starts_with(root + "/") && first.size() == root.size() + 201)
            << "a whole first line: " << first;
        if (!ignorePipe) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
        EXPECT_EQ(errors.find("write error"), std::string::npos) << errors;
        std::smatch counts;
        ASSERT_TRUE(std::regex_search(errors, counts,
                                      std::regex("(\\d+) items matched out of (\\d+) items")))
            << errors;
        EXPECT_LT(std::stoi(counts[2].str()), kFiles / 2) << errors;
    }
}

// On standard error a result code carries its meaning; the reply, which
// scripts read, keeps its numbers as they are.
TEST(CliMessages, ResultCodesCarryTheirMeaningOnStandardErrorOnly) {
    const struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* err;  // on standard error ("": nothing there)
        const char* out;  // in the reply, verbatim
    } rows[] = {
        {"a malformed build string",
         {"send", "SkWr", "find", "Rslt:["},
         2,
         "seekwright: the build string is malformed (error -1740 (malformed build string))\n",
         ""},
        {"a stop alert",
         {"send", "SkWr", "find", "\xC6\x92old:[\"Root:no:such:folder\"], Rslt:pat2"},
         1,
         "FSpLocationFromFullPath() returned error: -43 (file not found))\n",
         "\xC6\x92mat:0"},
        {"an event no handler takes", {"send", "SkWr", "frob", ""}, 2, "", "{errn:-1708, "},
    };
    for (const Row& row : rows) {
        const Outcome o = RunSeekwright(row.args);
        EXPECT_EQ(o.status, row.status) << row.name << ": " << o.err;
        if (*row.err == '\0')
            EXPECT_EQ(o.err, "") << row.name;
        else
            EXPECT_NE(o.err.find(row.err), std::string::npos) << row.name << ": " << o.err;
        EXPECT_NE(o.out.find(row.out), std::string::npos) << row.name << ": " << o.out;
        EXPECT_EQ(o.out.find(" ("), std::string::npos) << row.name << ": " << o.out;
    }
}

}  // namespace
