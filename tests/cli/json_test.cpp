// The --json lines as a script reads them: parsed by Python's json module,
// over a tree whose Finder information, resource forks, comments and dates
// were written the ways Linux tools and macOS write them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "cli/RunProgram.h"
#include "support/Fixtures.h"

using namespace sw::test;

namespace {

std::string FinderInfo(const char* type, const char* creator, unsigned flags) {
    std::string info(32, '\0');
    info.replace(0, 4, type, 4);
    info.replace(4, 4, creator, 4);
    info[8] = static_cast<char>(flags >> 8);
    info[9] = static_cast<char>(flags & 0xFF);
    return info;
}

std::string Be32(unsigned v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// An AppleDouble v2 sidecar with Finder information (entry 9) and a
// resource fork (entry 2).
std::string Sidecar(const std::string& info, const std::string& fork) {
    std::string ad("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    ad.append(16, '\0');
    ad += std::string("\x00\x02", 2);
    const unsigned first = 26 + 2 * 12;
    ad += Be32(9) + Be32(first) + Be32(32);
    ad += Be32(2) + Be32(first + 32) + Be32(static_cast<unsigned>(fork.size()));
    return ad + info + fork;
}

// Python's reading of each line, one JSON array per item, sorted by path:
// [name, folder, file_type, creator, label, label_name, kinds, data_size,
// resource_size, created, modified, classic comment, finder comment].
constexpr const char* kReader = R"(
import json, sys
root, rows = sys.argv[2], []
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    v = r["value"]
    name = v["text"][len(root) + 1:] if "text" in v and v["text"].startswith(root + "/") else r["kind"]
    c = r["comments"]
    rows.append([name, r["folder"], r["file_type"], r["creator"], r["label"], r["label_name"],
                 r["kinds"], r["data_size"], r["resource_size"], r["created"], r["modified"],
                 c and c["classic"], c and c["finder"]])
for row in sorted(rows, key=lambda row: str(row[0])):
    print(json.dumps(row, ensure_ascii=False))
)";

std::vector<std::string> ReadWithPython(const TempDir& dir, const std::string& root,
                                        const std::vector<std::string>& options,
                                        const std::string& row) {
    std::vector<std::string> args = {"find", "-r", "--folders", "--json"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(root);
    RunOptions env;
    // Default label names, and a zone far from UTC: the dates are UTC whatever it is.
    env.environment = {"XDG_CONFIG_HOME=" + dir.path(), "TZ=Pacific/Kiritimati"};
    const Outcome o = RunProgram(SEEKWRIGHT_BINARY, args, env);
    EXPECT_EQ(o.status, 0) << row << ": " << o.err;
    WriteFile(dir / "out.json", o.out);
    const Outcome py = RunProgram("/usr/bin/python3", {"-c", kReader, dir / "out.json", root});
    EXPECT_EQ(py.status, 0) << row << ": " << py.err << "\n" << o.out;
    return Split(py.out);
}

// `when` (Unix seconds) as the JSON writes it.
std::string Iso(time_t when) {
    struct tm tm;
    gmtime_r(&when, &tm);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The creation date the file system knows, as JSON: null when it keeps none.
std::string Created(const std::string& path) {
    const Outcome o = RunProgram("/usr/bin/stat", {"-c", "%W", path});
    const long birth = std::atol(o.out.c_str());
    return birth > 0 ? "\"" + Iso(birth) + "\"" : "null";
}

TEST(CliJson, MetadataOfEachMatchParsesWithPython) {
    TempDir dir;
    if (!SupportsUserXattrs(dir.path())) GTEST_SKIP() << "no user extended attributes";
    const std::string root = dir / "tree";
    MakeDir(root);
    // Type, creator and the red label (scripting index 2, Finder value 6) in
    // the attribute Linux tools write; a resource fork and comment beside it.
    WriteFile(root + "/report", "hello");
    ASSERT_TRUE(SetXattr(root + "/report", "user.com.apple.FinderInfo",
                         FinderInfo("TEXT", "ttxt", 6 << 1)));
    ASSERT_TRUE(SetXattr(root + "/report", "user.com.apple.ResourceFork", "0123456"));
    ASSERT_TRUE(SetXattr(root + "/report", "user.xdg.comment", "weekly memo"));
    // An application whose Finder information and 10-byte fork are in a
    // macOS sidecar; gray label (index 7, value 1).
    WriteFile(root + "/Tool", std::string(1000, 't'));
    WriteFile(root + "/._Tool", Sidecar(FinderInfo("APPL", "MSWD", 1 << 1), "RRRRRRRRRR"));
    // A plain file and a folder with nothing of the Mac about them.
    WriteFile(root + "/plain");
    MakeDir(root + "/sub");
    // A link is described as itself, whether or not its target is there.
    Symlink("/nonexistent", root + "/gone");
    const time_t when = 1714566605;  // 2024-05-01T12:30:05Z
    for (const char* name : {"report", "Tool", "plain", "sub", "gone"}) {
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
            << name;
    }
    const std::string modified = "\"" + Iso(when) + "\"";
    ASSERT_EQ(modified, "\"2024-05-01T12:30:05Z\"");
    const std::vector<std::string> expected = {
        "[\"Tool\", false, \"APPL\", \"MSWD\", 7, \"Gray\", [\"application\"], 1000, 10, " +
            Created(root + "/Tool") + ", " + modified + ", \"\", \"\"]",
        "[\"gone\", false, \"slnk\", \"rhap\", 0, null, [\"document\"], 12, 0, " +
            Created(root + "/gone") + ", " + modified + ", \"\", \"\"]",
        "[\"plain\", false, null, null, 0, null, [\"document\"], 0, 0, " +
            Created(root + "/plain") + ", " + modified + ", \"\", \"\"]",
        "[\"report\", false, \"TEXT\", \"ttxt\", 2, \"Red\", [\"document\"], 5, 7, " +
            Created(root + "/report") + ", " + modified + ", \"\", \"weekly memo\"]",
        "[\"sub\", true, null, null, 0, null, null, null, null, " + Created(root + "/sub") + ", " +
            modified + ", \"\", \"\"]",
    };
    EXPECT_EQ(ReadWithPython(dir, root, {}, "posix paths"), expected);

    // Other result forms find the same items again; a name alone cannot.
    for (const char* form : {"hfs", "alias", "spec"}) {
        const std::vector<std::string> lines = ReadWithPython(dir, root, {"--result", form}, form);
        ASSERT_EQ(lines.size(), expected.size()) << form;
        std::map<std::string, int> count;
        for (const std::string& line : lines)
            for (const std::string& item : expected)
                if (line.substr(line.find(',')) == item.substr(item.find(','))) ++count[item];
        for (const std::string& item : expected)
            EXPECT_EQ(count[item], 1) << form << ": no line carries the metadata of " << item;
    }
    for (const std::string& line : ReadWithPython(dir, root, {"--result", "name"}, "name"))
        EXPECT_EQ(line,
                  "[\"name\", null, null, null, null, null, null, null, null, null, null, "
                  "null, null]");
}

}  // namespace
