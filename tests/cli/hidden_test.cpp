// --no-hidden and --prune-invisible on a tree of what Macs and file servers
// leave behind: what is left out, what is not walked into, and that the
// defaults walk everything as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/RunProgram.h"
#include "support/Fixtures.h"

using namespace sw::test;

namespace {

// 32 bytes of Finder information with only the Finder flags set.
std::string FinderFlags(unsigned flags) {
    std::string info(32, '\0');
    info[8] = static_cast<char>(flags >> 8);
    info[9] = static_cast<char>(flags & 0xFF);
    return info;
}

// Everything below `root`, as paths relative to it, NUL-separated output.
std::set<std::string> Found(const std::string& root, std::vector<std::string> options,
                            const std::string& row) {
    std::vector<std::string> args = {"find", "-r", "--folders", "-0"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(root);
    const Outcome o = RunSeekwright(args);
    EXPECT_EQ(o.status, 0) << row << ": " << o.err;
    std::set<std::string> found;
    for (const std::string& path : Split(o.out, '\0')) {
        EXPECT_EQ(path.rfind(root + "/", 0), 0u) << row << ": " << path;
        found.insert(path.substr(root.size() + 1));
    }
    return found;
}

TEST(CliHidden, DropletsAreLeftOutAndInvisibleFoldersPruned) {
    TempDir dir;
    if (!SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user extended attributes";
    const std::string root = dir / "share";
    MakeDir(root);
    using S = std::set<std::string>;
    // What every form shows: plain items, and names that only look like droppings.
    const S plain = {"a.txt", "sub", "sub/b.txt", "Iconic", "Temporary Items 2", "x.DS_Store"};
    for (const char* folder : {"sub", "Temporary Items 2"}) MakeDir(root + "/" + folder);
    for (const char* file : {"a.txt", "sub/b.txt", "Iconic", "x.DS_Store"})
        WriteFile(root + "/" + file, "x");
    // Dot-names and droppings, some with contents that must not be walked.
    const S droppings = {".DS_Store",
                         ".profile",
                         ".Spotlight-V100",
                         ".Spotlight-V100/Store-V2",
                         ".Trashes",
                         ".Trashes/501",
                         ".Trashes/501/old.txt",
                         ".fseventsd",
                         ".fseventsd/fseventsd-uuid",
                         ".TemporaryItems",
                         ".TemporaryItems/folders.501",
                         ".AppleDB",
                         ".AppleDB/db",
                         ".AppleDesktop",
                         ".AppleDesktop/Desktop DB",
                         "Network Trash Folder",
                         "Network Trash Folder/lost.txt",
                         "Temporary Items",
                         "Temporary Items/t.txt",
                         "Icon\r",
                         "sub/.DS_Store",
                         "sub/Icon\r"};
    for (const char* folder :
         {".Spotlight-V100", ".Trashes", ".Trashes/501", ".fseventsd", ".TemporaryItems",
          ".AppleDB", ".AppleDesktop", "Network Trash Folder", "Temporary Items"})
        MakeDir(root + "/" + folder);
    for (const std::string& item : droppings)
        if (!std::filesystem::exists(root + "/" + item)) WriteFile(root + "/" + item, "d");
    // A folder invisible by Finder flag, with a file inside; its name is plain.
    MakeDir(root + "/Secret");
    WriteFile(root + "/Secret/c.txt", "c");
    ASSERT_TRUE(SetXattr(root + "/Secret", "user.com.apple.FinderInfo", FinderFlags(0x4000)));
    const S secret = {"Secret", "Secret/c.txt"};

    auto join = [](std::initializer_list<S> sets) {
        S all;
        for (const S& s : sets) all.insert(s.begin(), s.end());
        return all;
    };
    const struct Row {
        const char* name;
        std::vector<std::string> options;
        S expected;
    } rows[] = {
        {"defaults walk everything", {}, join({plain, droppings, secret})},
        {"--hidden is the default", {"--hidden"}, join({plain, droppings, secret})},
        {"--no-hidden", {"--no-hidden"}, join({plain, secret})},
        {"--hidden=false", {"--hidden=false"}, join({plain, secret})},
        {"--prune-invisible", {"--prune-invisible"}, join({plain, droppings, {"Secret"}})},
        {"both", {"--no-hidden", "--prune-invisible"}, join({plain, {"Secret"}})},
        {"both, and no invisibles", {"--no-hidden", "--prune-invisible", "--no-invisibles"}, plain},
        // Without pruning, an invisible folder's visible contents still match.
        {"no invisibles alone", {"--no-invisibles"}, join({plain, droppings, {"Secret/c.txt"}})},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Found(root, row.options, row.name), row.expected) << row.name;
}

// A location is searched whatever its name: only what lies below it is judged.
TEST(CliHidden, AHiddenLocationIsStillSearched) {
    TempDir dir;
    const std::string root = dir / ".Trashes";
    MakeDir(root);
    MakeDir(root + "/501");
    WriteFile(root + "/501/kept.txt", "k");
    WriteFile(root + "/501/.DS_Store", "d");
    EXPECT_EQ(Found(root, {"--no-hidden"}, "hidden root"),
              (std::set<std::string>{"501", "501/kept.txt"}));
}

}  // namespace
