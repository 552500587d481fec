// Names that are not UTF-8, end to end: a byte that is not part of valid
// UTF-8 is never taken for a character a name can hold, a byte typed in a
// name test matches that byte, and every result form given back as a
// location finds the same folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/RunProgram.h"
#include "support/Fixtures.h"

using namespace sw::test;

namespace {

// root/ raw\xFF            a byte that is not UTF-8
//       pu\uF7FF           valid UTF-8 of a private-use character
//       lone\xED\xB3\xBF   the bytes of an encoded lone surrogate (not UTF-8)
//       caf\xC3\xA9        plain UTF-8
//       dir\xFE/in.txt     a folder whose name is not UTF-8
const std::string kRaw = "raw\xFF";
const std::string kPrivateUse = "pu\xEF\x9F\xBF";
const std::string kLone = "lone\xED\xB3\xBF";
const std::string kCafe = "caf\xC3\xA9";
const std::string kDir = "dir\xFE";

class RawNames : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_ / "root";
        MakeDir(root_);
        for (const std::string& name : {kRaw, kPrivateUse, kLone, kCafe})
            WriteFile(root_ + "/" + name, "x");
        MakeDir(root_ + "/" + kDir);
        WriteFile(root_ + "/" + kDir + "/in.txt", "i");
    }
    std::string P(const std::string& relative) const { return root_ + "/" + relative; }

    TempDir dir_;
    std::string root_;
};

TEST_F(RawNames, TypedBytesAndCharactersMatchOnlyThemselves) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::set<std::string> expected;
    } rows[] = {
        {"U+F7FF typed finds the character, not byte 0xFF",
         {"--name-contains", "\xEF\x9F\xBF"},
         {P(kPrivateUse)}},
        {"byte 0xFF typed finds byte 0xFF", {"--name-contains", "\xFF"}, {P(kRaw)}},
        {"a whole name with raw bytes", {"--name-is", kLone}, {P(kLone)}},
        {"the bytes of an encoded surrogate", {"--name-contains", "\xED\xB3\xBF"}, {P(kLone)}},
        {"a raw last byte, not the end of a character", {"--name-ends-with", "\xBF"}, {P(kLone)}},
        {"raw bytes are case-blind like the rest", {"--name-starts-with", "RAW\xFF"}, {P(kRaw)}},
        {"a raw byte in a folder's name", {"--name-contains", "\xFE"}, {}},
        {"UTF-8 that is not raw", {"--name-contains", "\xC3\xA9"}, {P(kCafe)}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"find", "-r"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(root_);
        const Outcome o = RunSeekwright(args);
        EXPECT_EQ(o.status, 0) << row.name << ": " << o.err;
        EXPECT_EQ(Lines(o.out), row.expected) << row.name;
    }
}

// The folder's POSIX path, given back as the folder to search, finds the
// file inside it. (Colon paths are locations over D-Bus, not here: the file
// layer's side of that round trip is in the search tests.)
TEST_F(RawNames, APrintedPathLeadsBackToTheFolder) {
    for (const char* form : {"posix"}) {
        const Outcome found =
            RunSeekwright({"find", "--folders", "--no-files", "--result", form, root_});
        ASSERT_EQ(found.status, 0) << form << ": " << found.err;
        const std::set<std::string> lines = Lines(found.out);
        ASSERT_EQ(lines.size(), 1u) << form << ": " << found.out;
        const std::string location = *lines.begin();
        const Outcome inside = RunSeekwright({"find", location});
        EXPECT_EQ(inside.status, 0) << form << " " << location << ": " << inside.err;
        EXPECT_EQ(Lines(inside.out), std::set<std::string>{P(kDir + "/in.txt")})
            << form << " " << location;
    }
}

}  // namespace
