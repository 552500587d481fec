// The seekwright command run as a user runs it, on real trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/RunProgram.h"
#include "support/Fixtures.h"

using namespace sw::test;

namespace {

// Builds a 32-byte attribute value that is all zero except one byte at offset 8. SetUp stores it
// on hidden.txt, and the "no invisibles" row expects that file to drop out, so this value is what
// makes the search treat a file as invisible.
std::string FinderInfoHidden() {
    std::string info(32, '\0');
    info[8] = 0x40;
    return info;
}

// A UTF-8 file name with non-ASCII letters. The tests use it to check case folding beyond ASCII
// and to check that JSON reports it as "utxt" text, unlike the name containing byte 0xFF, which
// travels as bytes.
const char kCyrillic[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt";

// Gives each test a fresh temporary folder. Inside it, "root" holds four files at the top and one
// file in "sub". A sibling "other" folder holds one file and is used to check that several search
// roots are all searched.
class Cli : public ::testing::Test {
  protected:
    // Skips the whole test where the file system has no user extended attributes, because the
    // invisibility expectations depend on the attribute set on hidden.txt below.
    void SetUp() override {
        if (!SupportsUserXattrs(dir_.path())) GTEST_SKIP() << "no user extended attributes here";
        root_ = dir_ / "root";
        MakeDir(root_);
        // The last name holds byte 0xFF, which never occurs in UTF-8, so it exercises the paths
        // that print or encode names as raw bytes.
        for (const char* name : {"a.txt", "hidden.txt", kCyrillic, "bad\xFF.txt"})
            WriteFile(root_ + "/" + name, "x");
        // ASSERT rather than EXPECT: without the attribute, every expectation involving invisibles
        // would fail for a reason unrelated to the search.
        ASSERT_TRUE(
            SetXattr(root_ + "/hidden.txt", "user.com.apple.FinderInfo", FinderInfoHidden()));
        MakeDir(root_ + "/sub");
        WriteFile(root_ + "/sub/c.txt", "c");
        // "other" lies beside root, not inside it, so a search of root_ alone never reports o.txt.
        MakeDir(dir_ / "other");
        WriteFile(dir_ / "other/o.txt", "o");
    }
    // Joins a relative name onto root_ with one slash, so expected sets match the printed POSIX
    // paths byte for byte.
    std::string P(const std::string& relative) const { return root_ + "/" + relative; }
    // The four files directly inside root. The folder "sub" is absent because, as AllFiles shows,
    // a default search reports files and not folders.
    std::set<std::string> TopFiles() const {
        return {P("a.txt"), P("hidden.txt"), P(kCyrillic), P("bad\xFF.txt")};
    }
    // What a search finds by default: it descends.
    std::set<std::string> AllFiles() const {
        // Five entries in all; the JSON tests count the same five lines.
        std::set<std::string> all = TopFiles();
        all.insert(P("sub/c.txt"));
        return all;
    }

    // Each fixture instance owns its own temporary folder, so tests do not see each other's trees.
    TempDir dir_;
    std::string root_;
};

// Lines compares the output as a set, so the order of results does not matter. Its Split call also
// flags output that does not end with a newline.
TEST_F(Cli, PrintsPosixPathsOfTheFilesInsideTheFolderAndBelow) {
    Outcome o = RunSeekwright({"find", root_});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Lines(o.out), AllFiles()) << "names that are not UTF-8 are printed as their bytes";
    EXPECT_EQ(o.err, "");
}

// Each row's options go between "find" and the root. With "-d 1" only root's own entries are
// reached (TopFiles); with a depth of 2, sub/c.txt is also reached (AllFiles).
TEST_F(Cli, OptionsShapeTheSearch) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::set<std::string> expected;
    } rows[] = {
        {"-r is still accepted", {"-r"}, AllFiles()},
        {"no subfolders", {"--no-subfolders"}, TopFiles()},
        {"-r then no subfolders", {"-r", "--no-subfolders"}, TopFiles()},
        {"one level", {"-d", "1"}, TopFiles()},
        {"two levels", {"--max-depth=2"}, AllFiles()},
        {"folders only", {"--folders", "--no-files"}, {P("sub")}},
        {"no invisibles",
         {"--no-invisibles"},
         {P("a.txt"), P(kCyrillic), P("bad\xFF.txt"), P("sub/c.txt")}},
        {"names", {"--result", "name"}, {"a.txt", "hidden.txt", kCyrillic, "bad\xFF.txt", "c.txt"}},
    };
    // Every row runs a separate process with the same tree, so rows cannot affect one another.
    for (const Row& row : rows) {
        std::vector<std::string> args{"find"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(root_);
        Outcome o = RunSeekwright(args);
        // The row name is put in each message because all rows share one test and would otherwise
        // be indistinguishable on failure.
        EXPECT_EQ(o.status, 0) << row.name << ": " << o.err;
        EXPECT_EQ(Lines(o.out), row.expected) << row.name;
    }
}

// One option per name operator; repeating an option gives a list of names.
TEST_F(Cli, NameOptionsSelectByName) {
    const char kPrivet[] = "\xD0\x9F\xD0\xA0\xD0\x98";  // ПРИ
    // Expected paths, named once so the rows below can list them as sets.
    const std::string a = P("a.txt"), hidden = P("hidden.txt"), privet = P(kCyrillic),
                      bad = P("bad\xFF.txt"), c = P("sub/c.txt");
    // With "a" and "d", not-contains-any keeps each name that misses at least one of them, so only
    // bad\xFF.txt (which has both) drops out. Not-contains-each keeps only names with neither,
    // leaving the Cyrillic name and c.txt. "contains each d, e" keeps only hidden.txt, because
    // bad\xFF.txt has a d but no e.
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::set<std::string> expected;
    } rows[] = {
        {"is, case folded", {"--name-is", "A.TXT"}, {a}},
        {"is, several", {"--name-is", "a.txt", "--name-is", "c.txt"}, {a, c}},
        {"is not", {"--name-is-not", "a.txt"}, {hidden, privet, bad, c}},
        {"contains", {"--name-contains", "ID"}, {hidden}},
        {"contains any",
         {"--name-contains-any", "a", "--name-contains-any", kPrivet},
         {a, privet, bad}},
        {"contains each", {"--name-contains-each", "d", "--name-contains-each", "e"}, {hidden}},
        {"not contains", {"--name-not-contains", "a"}, {hidden, privet, c}},
        {"not contains any: one of them missing",
         {"--name-not-contains-any", "a", "--name-not-contains-any", "d"},
         {a, hidden, privet, c}},
        {"not contains each: none of them",
         {"--name-not-contains-each", "a", "--name-not-contains-each", "d"},
         {privet, c}},
        {"starts with, Cyrillic case folded", {"--name-starts-with", kPrivet}, {privet}},
        {"not starts with", {"--name-not-starts-with", "h"}, {a, privet, bad, c}},
        {"ends with", {"--name-ends-with", ".TXT"}, {a, hidden, privet, bad, c}},
        {"not ends with", {"--name-not-ends-with", "n.txt"}, {a, privet, bad, c}},
        {"the term's own spelling", {"--name-does-not-contain", "a"}, {hidden, privet, c}},
        {"inline value", {"--name-is=a.txt"}, {a}},
    };
    for (const Row& row : rows) {
        // "-r" is given on every row, so each row searches sub as well and c.txt can match.
        std::vector<std::string> args{"find", "-r"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(root_);
        Outcome o = RunSeekwright(args);
        EXPECT_EQ(o.status, 0) << row.name << ": " << o.err;
        EXPECT_EQ(Lines(o.out), row.expected) << row.name;
    }
}

// Names typed on the command line are POSIX names: "a:b" is the file ls
// shows as a:b (its catalog name reads "a/b").
TEST(CliNames, AColonInATypedNameIsTheColonOfThePosixName) {
    // A plain test with its own folder, not the fixture, so it runs even where extended attributes
    // are missing.
    TempDir dir;
    const std::string root = dir / "names";
    MakeDir(root);
    // A file whose POSIX name contains a colon; the "a slash" row expects nothing, since no POSIX
    // name can contain "/".
    WriteFile(root + "/a:b", "x");
    WriteFile(root + "/c.txt", "x");
    const struct Row {
        const char* name;
        std::vector<std::string> options;
        std::set<std::string> expected;
    } rows[] = {
        {"is", {"--name-is", "a:b"}, {root + "/a:b"}},
        {"inline value", {"--name-is=a:b"}, {root + "/a:b"}},
        {"contains", {"--name-contains", ":"}, {root + "/a:b"}},
        {"a slash is no POSIX name's", {"--name-contains", "/"}, {}},
        {"is not", {"--name-is-not", "a:b"}, {root + "/c.txt"}},
    };
    // The same row loop as the fixture tests, but over this test's own root.
    for (const Row& row : rows) {
        std::vector<std::string> args{"find"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(root);
        Outcome o = RunSeekwright(args);
        EXPECT_EQ(o.status, 0) << row.name << ": " << o.err;
        EXPECT_EQ(Lines(o.out), row.expected) << row.name;
    }
}

// With -0 each result ends with a NUL byte, so Split on '\0' also checks the final terminator.
// --max 2 stops after two matches, which may be any two of the five files, so each is only checked
// for membership.
TEST_F(Cli, MaximumMatchesAndNulSeparators) {
    Outcome o = RunSeekwright({"find", "-0", "--max", "2", root_});
    EXPECT_EQ(o.status, 0) << o.err;
    const auto items = Split(o.out, '\0');
    EXPECT_EQ(items.size(), 2u);
    for (const std::string& item : items) EXPECT_TRUE(AllFiles().count(item)) << item;
}

// Runs the same search twice, once with POSIX output and once with HFS output, so the two can be
// compared.
TEST_F(Cli, HFSPathsNameTheSameFiles) {
    Outcome posix = RunSeekwright({"find", root_});
    Outcome hfs = RunSeekwright({"find", "--result", "hfs", root_});
    EXPECT_EQ(hfs.status, 0) << hfs.err;
    const auto lines = Split(hfs.out);
    // Equal line counts mean each POSIX result has an HFS counterpart.
    ASSERT_EQ(lines.size(), Split(posix.out).size());
    for (const std::string& line : lines) {
        // HFS paths separate elements with colons, so no slash may appear, and root's name sits
        // between two colons in each path.
        EXPECT_EQ(line.find('/'), std::string::npos) << line;
        EXPECT_NE(line.find(":root:"), std::string::npos) << line;
    }
}

// JSON output is one object per line; five lines means one per file.
TEST_F(Cli, JsonGivesTextOrBytes) {
    Outcome o = RunSeekwright({"find", "--json", root_});
    EXPECT_EQ(o.status, 0) << o.err;
    // Lines, not a list: the order of results is not fixed.
    std::set<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 5u);
    // The element comes first; the item's metadata follows (tests/cli/json_test.cpp).
    auto hasLineStarting = [&lines](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&start](const std::string& line) { return line.starts_with(start); });
    };
    // The ASCII name is typed "TEXT", while the Cyrillic one below is typed "utxt"; both carry a
    // "text" value.
    EXPECT_TRUE(
        hasLineStarting("{\"kind\":\"posix path\",\"type\":\"TEXT\",\"value\":{\"text\":\"" +
                        P("a.txt") + "\"},\"folder\":false,"));
    EXPECT_TRUE(
        hasLineStarting("{\"kind\":\"posix path\",\"type\":\"utxt\",\"value\":{\"text\":\"" +
                        P(kCyrillic) + "\"},\"folder\":false,"));
    // Only bad\xFF.txt is expected to need a "bytes" value, and one such line is enough to pass.
    bool sawBytes = false;
    for (const std::string& line : lines)
        sawBytes |= line.find("\"bytes\":\"") != std::string::npos;
    EXPECT_TRUE(sawBytes) << "the name that is not UTF-8 travels as bytes";

    // Alias results have no text form; each one is expected as base64 bytes of type "alis".
    Outcome aliases = RunSeekwright({"find", "--json", "--result", "alias", root_});
    EXPECT_EQ(aliases.status, 0);
    for (const std::string& line : Lines(aliases.out))
        EXPECT_TRUE(
            line.starts_with("{\"kind\":\"alias\",\"type\":\"alis\",\"value\":{\"bytes\":\""))
            << line;
}

// Each file specification is expected to be 70 bytes of base64 in its JSON line.
TEST_F(Cli, FileSpecificationsAreSeventyBytes) {
    Outcome o = RunSeekwright({"find", "--json", "--result", "spec", root_});
    EXPECT_EQ(o.status, 0) << o.err;
    const auto lines = Split(o.out);
    ASSERT_EQ(lines.size(), 5u);
    const std::string prefix =
        "{\"kind\":\"file specification\",\"type\":\"fss \",\"value\":{\"bytes\":\"";
    // 70 bytes are 23 full 3-byte groups (69 bytes, 92 characters) plus one leftover byte padded
    // out to 4 characters, which gives 96. So the closing quote must sit exactly 96 characters
    // after the prefix.
    for (const std::string& line : lines) {
        ASSERT_TRUE(line.starts_with(prefix)) << line;
        // 70 bytes are 96 base64 characters.
        EXPECT_EQ(line.find('"', prefix.size()), prefix.size() + 96) << line;
    }
}

// The missing folder comes first, yet both later roots are still searched. A raised stop alert
// makes the status 1 even though results were printed.
TEST_F(Cli, AMissingFolderIsReportedAndTheOthersAreSearched) {
    Outcome o = RunSeekwright({"find", root_ + "/nothing-here", dir_ / "other", root_});
    EXPECT_EQ(o.status, 1) << "a stop alert was raised";
    std::set<std::string> expected = AllFiles();
    expected.insert(dir_ / "other/o.txt");
    EXPECT_EQ(Lines(o.out), expected);
    EXPECT_NE(o.err.find("seekwright: stop: Could not convert \""), std::string::npos) << o.err;
    // The message quotes the missing path in HFS form, hence ":root:" before the missing name.
    EXPECT_NE(o.err.find(":root:nothing-here\" into a file specification."), std::string::npos)
        << o.err;
}

// A root that is a file is reported as an error, and the other root is still searched.
TEST_F(Cli, ARootThatIsAFileIsReported) {
    Outcome o = RunSeekwright({"find", P("a.txt"), dir_ / "other"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(Lines(o.out), std::set<std::string>{dir_ / "other/o.txt"});
    EXPECT_NE(o.err.find("An error occurred while searching an item in the search folders list."),
              std::string::npos)
        << o.err;
}

// --silence keeps the stop alert for the file root off standard error and out of the status.
// --results adds a summary line. The one match and the one scanned item are both other/o.txt; the
// file given as a root adds to neither count.
TEST_F(Cli, SilenceAndSummary) {
    Outcome o = RunSeekwright({"find", "--silence", "--results", P("a.txt"), dir_ / "other"});
    EXPECT_EQ(o.status, 0) << "the silenced stop alert is not raised";
    EXPECT_EQ(o.err.find("stop"), std::string::npos) << o.err;
    EXPECT_NE(
        o.err.find("seekwright: plain: Search Results: (1 items matched out of 1 items scanned."),
        std::string::npos)
        << o.err;
}

// Each usage error must exit with 2, print its message on standard error, and print nothing on
// standard output. Most rows end with "/" as a root, so only the faulty option can cause the
// error. 4294967296 is 2^32, one past the largest 32-bit unsigned value; --max and --max-depth
// start at 1, so 0 is rejected.
TEST(CliUsage, ErrorsExitWithTwoAndAMessage) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {"no command", {}, "Usage:"},
        {"unknown command", {"frob"}, "unknown command"},
        {"unknown option", {"find", "--frob"}, "unknown option '--frob'"},
        {"bad result form", {"find", "--result", "trees", "/"}, "option '--result' takes"},
        {"a code to --result", {"find", "--result", "posx", "/"}, "goes with --result-code"},
        {"a form's code to --result", {"find", "--result", "pat2", "/"}, "--result-code"},
        {"a code of no form", {"find", "--result-code", "posx", "/"}, "unknown result form"},
        {"a result code that is no code", {"find", "--result-code", "posix", "/"}, "four-char"},
        {"a maximum of zero", {"find", "--max", "0", "/"}, "option '--max' takes a whole number"},
        {"a negative maximum", {"find", "--max=-3", "/"}, "option '--max' takes a whole number"},
        {"a depth that is no number", {"find", "-d", "x", "/"}, "option '-d' takes"},
        {"a depth of zero", {"find", "--max-depth", "0", "/"}, "option '--max-depth' takes"},
        {"a depth without its value", {"find", "-d"}, "option '-d' needs a value"},
        {"a short option unknown", {"find", "-q", "/"}, "unknown option '-q'"},
        {"two name tests",
         {"find", "--name-contains", "a", "--name-is", "b", "/"},
         "'--name-contains' and '--name-is' are two different name tests"},
        {"all volumes and a folder", {"find", "--all-volumes", "/"}, "'--all-volumes'"},
        {"all volumes and a disk", {"find", "--all-volumes", "--disk", "/"}, "'--all-volumes'"},
        {"quit with arguments", {"quit", "now"}, "quit takes no arguments"},
        {"help on no command", {"help", "frob"}, "no help for 'frob'"},
        {"missing value", {"find", "--max"}, "needs a value"},
        {"bad date", {"find", "--date-created-is", "yesterday", "/"}, "is not a date"},
        {"a size that is no number",
         {"find", "--size-is", "12x", "/"},
         "seekwright: option '--size-is' takes a number of bytes"},
        {"a size beyond 32 bits", {"find", "--size-is-less-than", "2G", "/"}, "out of range"},
        {"a date with no day",
         {"find", "--date-modified-is-after", "2024-05", "/"},
         "option '--date-modified-is-after' takes a date"},
        {"a name option needs its text", {"find", "--name-is"}, "needs a value"},
        {"a label beyond 32 bits", {"find", "--label-is", "4294967296", "/"}, "label"},
        {"a maximum that is no number", {"find", "--max", "many", "/"}, "takes a whole number"},
        {"a maximum beyond 32 bits", {"find", "--max", "4294967296", "/"}, "'--max' is out of"},
        {"a value to a no- option", {"find", "--no-files=1", "/"}, "takes no value"},
        {"a word that is no truth value", {"find", "--files=maybe", "/"}, "takes true or false"},
        // Version strings are Mac OS Roman; comment texts may be in any script.
        {"a version beyond Mac OS Roman",
         {"find", "--version-contains", "\xE3\x83\xA1\xE3\x83\xA2", "/"},
         "takes text in Mac OS Roman, as version strings are"},
        {"send arity", {"send", "SkWr"}, "send needs"},
        {"send syntax", {"send", "SkWr", "find", "Rslt:["}, "malformed"},
    };
    // Each row runs in its own process.
    for (const Row& row : rows) {
        Outcome o = RunSeekwright(row.args);
        EXPECT_EQ(o.status, 2) << row.name;
        EXPECT_NE(o.err.find(row.message), std::string::npos) << row.name << ": " << o.err;
        EXPECT_EQ(o.out, "") << row.name;
        // One line, except the bare command's usage.
        if (!row.args.empty()) {
            // Exactly one newline: the message is a single line. The bare command, which prints
            // the full usage text, is exempt.
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << row.name << ": " << o.err;
        }
    }
}

// Checks that help lists the options and that version prints one line.
TEST(CliUsage, HelpAndVersion) {
    Outcome help = RunSeekwright({"find", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--[no-]subfolders", "--[no-]invisibles", "--name-contains", "--name-is-not TEXT",
          "--name-not-contains-any TEXT", "--name-not-ends-with TEXT", "--result FORM", "--print0",
          "--json", "-d, --max-depth N", "--all-volumes", "--result-code CODE"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // What the engine cannot test yet is marked, what it can is not. An
    // option's entry runs to the next option or the end of its group.
    auto entryOf = [&](const std::string& option) {
        // Options in the help are indented by two spaces, so the search includes them. The entry
        // ends at the earlier of the next indented option line or a blank line. If neither is
        // found, both finds give npos, and substr(at, npos - at) runs to the end of the text.
        const std::size_t at = help.out.find("  " + option);
        if (at == std::string::npos) return std::string();
        const std::size_t end =
            std::min(help.out.find("\n  -", at + 1), help.out.find("\n\n", at + 1));
        return help.out.substr(at, end - at);
    };
    EXPECT_EQ(entryOf("--comments-contain TEXT").find("not available"), std::string::npos)
        << entryOf("--comments-contain TEXT");
    EXPECT_EQ(entryOf("--label-is LABEL").find("not available"), std::string::npos)
        << entryOf("--label-is LABEL");
    // The label numbers with their names, however the lines are broken.
    std::string flowing;
    // Folds every run of spaces and newlines into one space, so "1 Orange\n    (Finder value 7)"
    // becomes "1 Orange (Finder value 7)" and matches however the help wraps it. Spaces before the
    // first word are dropped because flowing is still empty.
    for (char c : help.out) {
        if (c == '\n' || c == ' ') {
            if (!flowing.empty() && flowing.back() != ' ') flowing += ' ';
        } else {
            flowing += c;
        }
    }
    for (const char* entry : {"1 Orange (Finder value 7)", "7 Gray (Finder value 1)"})
        EXPECT_NE(flowing.find(entry), std::string::npos) << entry << " in " << flowing;
    EXPECT_EQ(entryOf("--name-is TEXT").find("not available"), std::string::npos)
        << entryOf("--name-is TEXT");
    EXPECT_EQ(entryOf("--[no-]invisibles").find("not available"), std::string::npos)
        << entryOf("--[no-]invisibles");
    // The top-level --version takes no command and writes to standard output.
    Outcome version = RunSeekwright({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("seekwright ")) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
    // Longer than "seekwright \n", so something follows the program name on that line.
    EXPECT_GT(version.out.size(), std::string("seekwright \n").size()) << "a version number";
}

// Every command answers --help on standard output, and "help COMMAND" is the same.
TEST(CliUsage, EachCommandHasItsHelp) {
    // Every command's help must start with its own usage line and match the output of "help
    // COMMAND" exactly.
    for (const char* command : {"find", "send", "quit", "app"}) {
        Outcome asked = RunSeekwright({command, "--help"});
        EXPECT_EQ(asked.status, 0) << command << ": " << asked.err;
        EXPECT_TRUE(asked.out.starts_with(std::string("Usage: seekwright ") + command))
            << command << ": " << asked.out;
        EXPECT_EQ(asked.err, "") << command;
        Outcome viaHelp = RunSeekwright({"help", command});
        EXPECT_EQ(viaHelp.status, 0) << command;
        EXPECT_EQ(viaHelp.out, asked.out) << command;
    }
}

// Folders directly under "/", at most three. Each line must have exactly one slash at its start:
// "/usr" is accepted, "//usr" is not.
TEST(CliRoot, ThePosixRootGivesSingleSeparators) {
    Outcome o =
        RunSeekwright({"find", "--folders", "--no-files", "--no-subfolders", "--max", "3", "/"});
    EXPECT_EQ(o.status, 0) << o.err;
    const auto lines = Split(o.out);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("/")) << line;
        EXPECT_EQ(line.find('/', 1), std::string::npos) << line;
    }
}

TEST(CliDisks, AVolumeByMountPointAndAnUnknownOne) {
    // --disk with a mount point searches that volume; the two results are folders under "/".
    Outcome o = RunSeekwright({"find", "--disk", "/", "--folders", "--no-files", "--max", "2"});
    EXPECT_EQ(o.status, 0) << o.err;
    const auto lines = Split(o.out);
    EXPECT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("/")) << line;

    // An unknown volume name gives status 1 and no results. The message quotes the name with a
    // trailing colon, the HFS form of a volume's path.
    Outcome unknown = RunSeekwright({"find", "--disk", "No Such Volume", "--max", "1"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("Could not convert \"No Such Volume:\" into a file specification."),
              std::string::npos)
        << unknown.err;
}

// First finds root's HFS path by listing the folders of the test's folder and keeping the one that
// ends with ":root".
TEST_F(Cli, SendPrintsTheReplyInBuildStringSyntax) {
    Outcome hfs =
        RunSeekwright({"find", "--folders", "--no-files", "--result", "hfs", dir_.path()});
    std::string rootColonPath;
    for (const std::string& line : Split(hfs.out))
        if (line.ends_with(":root")) rootColonPath = line;
    ASSERT_FALSE(rootColonPath.empty()) << hfs.out;
    // The event's parameter string names that HFS path in a list, "pat2" as the result form (the
    // same code the usage rows treat as a form's code), and a maximum of 1.
    Outcome o =
        RunSeekwright({"send", "SkWr", "find",
                       "\xC6\x92old:[\"" + rootColonPath + "\"], Rslt:pat2, \xC6\x92max:1"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with("aevt\\ansr{'----':[")) << o.out;
    // Quoted, or (for the name that is not UTF-8, whose escaped byte has no
    // UTF-8 form) as the UTF-16 data in hex.
    std::string hex;
    // Writes each byte of root_ + "/" as two hex digits followed by "00", one UTF-16 little-endian
    // unit per byte; for example "/" (0x2F) becomes "2F00". Each byte maps to one unit only when
    // it is ASCII.
    for (char c : root_ + "/") {
        char unit[5];
        std::snprintf(unit, sizeof unit, "%02X00", static_cast<unsigned char>(c));
        hex += unit;
    }
    // With a maximum of 1, the reply may hold any one result, so either form of root's path is
    // accepted.
    EXPECT_TRUE(o.out.find(root_ + "/") != std::string::npos ||
                o.out.find("utxt(\xC2\xAB" + hex) != std::string::npos)
        << o.out;
}

// A location list that is empty, or holds an item that names no place, is
// reported; the reply still carries its (empty) result list.
TEST_F(Cli, EmptyLocationListsAndWrongItemsAreReported) {
    // The second key is split into separate literals because a \x escape consumes every following
    // hex digit, and "d" is a hex digit. Written as one literal, the escape would swallow the "d"
    // and change the byte.
    const std::string folders = "\xC6\x92old", disks =
                                                   "\xC6\x92"
                                                   "dsk";
    const struct Row {
        const char* name;
        std::string build;
        const char* alert;
    } rows[] = {
        {"list()", folders + ":list(), Rslt:pat2",
         "The \"in folders\" parameter is an empty list:"},
        {"[]", folders + ":[], Rslt:pat2", "The \"in folders\" parameter is an empty list:"},
        {"empty disks", disks + ":list(), Rslt:pat2",
         "The \"in disks\" parameter is an empty list:"},
        {"a number", folders + ":[long(3)], Rslt:pat2", "Item 1 is of type 'long'"},
    };
    // Each malformed request must give status 1, a reply that still begins with an empty result
    // list, and a stop alert that carries the row's text.
    for (const Row& row : rows) {
        Outcome o = RunSeekwright({"send", "SkWr", "find", row.build});
        EXPECT_EQ(o.status, 1) << row.name << ": " << o.err;
        EXPECT_TRUE(o.out.starts_with("aevt\\ansr{'----':[]")) << row.name << ": " << o.out;
        EXPECT_NE(o.err.find(std::string("seekwright: stop: ")), std::string::npos)
            << row.name << ": " << o.err;
        EXPECT_NE(o.err.find(row.alert), std::string::npos) << row.name << ": " << o.err;
    }
}

// seekwright with standard output on `outFd` and SIGPIPE ignored (as some
// shells and services leave it): its status and standard error.
Outcome RunWithOutput(int outFd, const std::vector<std::string>& args) {
    // Unlike RunProgram, standard output goes to the caller's descriptor, so only standard error
    // is collected. A single blocking read loop is enough because there is one pipe.
    int errPipe[2];
    EXPECT_EQ(pipe(errPipe), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across execv, so a write to a closed pipe fails with
        // EPIPE instead of killing the program.
        signal(SIGPIPE, SIG_IGN);
        // The duplicate on descriptor 1 does not inherit close-on-exec, so it survives execv even
        // when outFd was opened with O_CLOEXEC.
        dup2(outFd, 1);
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        std::vector<char*> argv{const_cast<char*>(SEEKWRIGHT_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SEEKWRIGHT_BINARY, argv.data());
        _exit(127);
    }
    // The parent's write end must be closed, or read would never reach end-of-file after the child
    // exits.
    close(errPipe[1]);
    Outcome o;
    char buffer[4096];
    ssize_t n;
    while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0)
        o.err.append(buffer, static_cast<std::size_t>(n));
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The same status mapping as RunProgram: an exit code, or 128 plus the signal number.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

// A full disk is reported in the system's words with status 1; a reader that
// went away ends the output quietly, with status 1, not a success.
TEST_F(Cli, WriteErrorsAreReported) {
    // Every write to /dev/full fails with ENOSPC, whose system text is "No space left on device".
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    int closedPipe[2];
    ASSERT_EQ(pipe(closedPipe), 0);
    // With the read end closed from the start, every write to closedPipe[1] fails with EPIPE.
    close(closedPipe[0]);
    struct Row {
        const char* name;
        int fd;
        std::vector<std::string> args;
        const char* err;
    } rows[] = {
        {"find to a full disk", full, {"find", "-r", root_}, "No space left on device"},
        {"JSON to a full disk", full, {"find", "--json", root_}, "No space left on device"},
        {"help to a full disk", full, {"find", "--help"}, "No space left on device"},
        {"send to a full disk",
         full,
         {"send", "SkWr", "find", "Rslt:pat2"},
         "No space left on device"},
        {"find to a closed pipe", closedPipe[1], {"find", "-r", root_}, nullptr},
    };
    for (const Row& row : rows) {
        Outcome o = RunWithOutput(row.fd, row.args);
        EXPECT_EQ(o.status, 1) << row.name << ": " << o.err;
        // Standard error must hold exactly this one line. For the closed pipe it must be empty:
        // the program ends quietly but still exits with 1.
        const std::string expected =
            row.err == nullptr ? "" : std::string("seekwright: write error: ") + row.err + "\n";
        EXPECT_EQ(o.err, expected) << row.name;
    }
    // Descriptors are closed only after all rows, since several rows share them.
    close(full);
    close(closedPipe[1]);
}

// seekwright with standard output and error on one terminal (a pseudo-
// terminal without output processing): its status and what the terminal got.
Outcome RunOnTerminal(const std::vector<std::string>& args) {
    // On any pseudo-terminal setup failure, the Outcome returns untouched, with status -1.
    Outcome o;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return o;
    // Copied before fork, since ptsname returns a static buffer.
    const std::string slaveName = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session without a controlling terminal, so the slave opened next (without
        // O_NOCTTY) can become its controlling terminal.
        setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);
        termios mode;
        tcgetattr(slave, &mode);
        // With output processing off, "\n" is not turned into "\r\n", so the tests can search for
        // a path followed by a plain newline.
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &mode);
        // Standard output and standard error share the terminal, so both streams land in o.out in
        // the order written.
        dup2(slave, 1);
        dup2(slave, 2);
        std::vector<char*> argv{const_cast<char*>(SEEKWRIGHT_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SEEKWRIGHT_BINARY, argv.data());
        _exit(127);
    }
    char buffer[4096];
    ssize_t n;
    // EIO once the child and its copies of the terminal are gone.
    while ((n = read(master, buffer, sizeof buffer)) > 0)
        o.out.append(buffer, static_cast<std::size_t>(n));
    // The master is closed before waiting; the read loop already ended, which per the comment
    // above happens once the child's terminal copies are gone.
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

// A name that would retitle or clear the terminal is shown escaped there, in
// the results and in the lines on standard error; elsewhere its bytes are kept.
TEST(CliTerminal, ControlCharactersAreEscapedOnATerminal) {
    // Uses its own TempDir, not the fixture, so it does not depend on extended attributes.
    TempDir dir;
    const std::string root = dir / "t";
    MakeDir(root);
    // One name holds a retitling sequence ended by a bell; the other holds a clear-screen
    // sequence, a tab, and a two-byte UTF-8 character.
    const std::string title = "a\x1b]0;owned\x07.txt", clear = "b\x1b[2J\t\xC2\x9B.txt";
    WriteFile(root + "/" + title, "x");
    WriteFile(root + "/" + clear, "x");
    // A folder with mode 0 cannot be read, so the search reports it on standard error; the
    // folder's name carries a control sequence too.
    const std::string locked = root + "/c\x1b[2Jlocked";
    MakeDir(locked);
    ::chmod(locked.c_str(), 0);
    // Root bypasses file permissions, so the permission message is checked only for other users.
    const bool root_user = geteuid() == 0;

    // --display: the status line names the entry being looked at, here
    // always one with controls.
    Outcome shown = RunOnTerminal({"find", "--display", "--files", "--no-folders", "-r", root});
    // Escapes as the test expects them on a terminal: ESC as \033, bell as \a, tab as \t, and the
    // two UTF-8 bytes as octal \302\233.
    const std::string escapedTitle = root + "/a\\033]0;owned\\a.txt";
    const std::string escapedClear = root + "/b\\033[2J\\t\\302\\233.txt";
    EXPECT_NE(shown.out.find(escapedTitle + "\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(escapedClear + "\n"), std::string::npos) << shown.out;
    // The only "[2J" sequences are in the clear-screen file name and the locked folder's name.
    // Only files are reported, so the results contain just the escaped clear-screen file path, and
    // this extra check expects the status line to show the sequence escaped as well.
    EXPECT_NE(shown.out.find("\\033[2J"), std::string::npos) << "the status line: " << shown.out;
    // None of the raw sequences may reach the terminal, in any of the streams.
    for (const char* sequence : {"\x1b]", "\x1b[2J", "\xC2\x9B"})
        EXPECT_EQ(shown.out.find(sequence), std::string::npos)
            << "a control sequence reached the terminal: " << shown.out;
    EXPECT_EQ(shown.out.find('\x07'), std::string::npos) << "a bell reached the terminal";
    if (!root_user) {
        EXPECT_NE(shown.out.find(root + "/c\\033[2Jlocked: Permission denied"), std::string::npos)
            << "the unreadable folder on standard error: " << shown.out;
    }

    // When output is not a terminal, the names are printed byte for byte.
    Outcome piped = RunSeekwright({"find", "--files", "--no-folders", "-r", root});
    EXPECT_EQ(Lines(piped.out), (std::set<std::string>{root + "/" + title, root + "/" + clear}))
        << "not a terminal: the bytes as they are";
    ::chmod(locked.c_str(), 0700);
}

// Control-C while a big tree is walked: the matches so far, the caution alert,
// status 130.
void InterruptOnceWalking(pid_t pid, const std::string& tree) {
    // Polls the child's descriptor list every 200 microseconds, for up to 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // Errors go into ec rather than being thrown, so a missing or vanishing /proc entry (the
        // child has not yet started or has already exited) only ends this pass.
        for (const auto& entry : std::filesystem::directory_iterator(fdDir, ec)) {
            std::error_code linkEc;
            const std::string target = std::filesystem::read_symlink(entry.path(), linkEc).string();
            // A descriptor pointing under tree + "/d" means the search has a folder of the tree
            // open, so the walk is under way. SIGINT is then sent exactly once.
            if (!linkEc && target.starts_with(tree + "/d")) {
                kill(pid, SIGINT);
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ADD_FAILURE() << "the search never opened a folder of the tree";
}

// Builds 60 folders of 500 empty files each, 30000 files in all, so the walk takes long enough to
// be interrupted partway.
TEST(CliInterrupt, ControlCReturnsThePartialResults) {
    TempDir dir;
    const std::string tree = dir / "big";
    MakeDir(tree);
    constexpr int kFolders = 60, kFiles = 500;
    for (int d = 0; d < kFolders; ++d) {
        const std::string folder = tree + "/d" + std::to_string(d);
        MakeDir(folder);
        for (int f = 0; f < kFiles; ++f) {
            // Creates an empty file and closes it at once; no contents are needed.
            const int fd = ::open((folder + "/f" + std::to_string(f)).c_str(),
                                  O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    // The tree is passed as the callback's context, so it knows which paths to watch for.
    Outcome o = RunSeekwright({"find", "-r", "--no-invisibles", "--result", "posix", tree},
                              InterruptOnceWalking, tree);
    // 130 is 128 plus SIGINT's number 2. RunProgram gives 130 whether the program exits with that
    // code or dies from the signal.
    EXPECT_EQ(o.status, 130) << o.err;
    const auto lines = Split(o.out);
    // Fewer than all 30000 files were printed, so the interrupt stopped the walk.
    EXPECT_LT(lines.size(), static_cast<std::size_t>(kFolders * kFiles))
        << "the walk was cut short";
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with(tree + "/d")) << line;
    // The caution alert shows that the program handled the interrupt and reported it.
    EXPECT_NE(o.err.find("seekwright: caution: The search was aborted."), std::string::npos)
        << o.err;
}

}  // namespace
