// The size and date options against GNU find on a tree nobody here made, in
// two time zones, the time fields a typed time switches on, and the comment
// options over comments written by setfattr and an AppleDouble sidecar.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "RunProgram.h"
#include "support/Fixtures.h"

using namespace sw::test;

namespace {

// Any installed tree serves as input, because the test checks only that the program agrees with
// find; the test is skipped when this folder is missing.
constexpr const char* kTree = "/usr/share/zoneinfo";

// The local day most items of the tree were modified on, as find sees it.
std::string BusiestDay(const RunOptions& zone) {
    // find prints each non-folder's modification date as year-month-day in the zone passed through
    // RunOptions, so the busiest day depends on TZ.
    const Outcome days =
        RunProgram("/usr/bin/find", {kTree, "!", "-type", "d", "-printf", "%TY-%Tm-%Td\\n"}, zone);
    // std::map keeps the days in order, and only a strictly greater count replaces the leader, so
    // a tie goes to the earlier day. For example, if two days each have 5 items, the earlier one
    // wins.
    std::map<std::string, int> count;
    // A trailing newline can leave an empty last piece, which would otherwise be counted as a day.
    for (const std::string& day : Split(days.out))
        if (!day.empty()) ++count[day];
    // Stays empty only when find printed no dates; the caller asserts against that.
    std::string busiest;
    for (const auto& [day, n] : count)
        if (busiest.empty() || n > count[busiest]) busiest = day;
    return busiest;
}

// Items here are files and symbolic links (which are not followed), so find
// is asked for everything that is not a folder; its -size and -newermt read
// the link itself too.
TEST(CliCriteria, SizeAndDatesAgreeWithGnuFindInTwoZones) {
    if (!std::filesystem::is_directory(kTree)) GTEST_SKIP() << kTree << " is not installed";
    // The tree is compared in UTC and in a zone fourteen hours ahead of it, so items near midnight
    // fall on different local days and the program must follow TZ the way find does.
    for (const char* tz : {"TZ=UTC", "TZ=Pacific/Kiritimati"}) {
        RunOptions zone;
        // The same environment is given to both programs, so their date parsing and printing use
        // the same zone and locale.
        zone.environment = {tz, "LC_ALL=C"};
        // The busiest day is recomputed per zone because the same items can group onto a different
        // day in each zone.
        const std::string day = BusiestDay(zone);
        ASSERT_FALSE(day.empty()) << tz;
        // Each row pairs one of our options with find predicates meant to select the same items.
        // "1k" is checked against -1024c, so k counts 1024 bytes. Because -newermt is strictly
        // newer, for a day D: after means newer than D + 1 day at midnight, on means newer than D
        // at midnight but not newer than the next midnight, and before means not newer than one
        // second before D.
        struct Row {
            const char* name;
            std::vector<std::string> ours;
            std::vector<std::string> find;
        } rows[] = {
            {"size less than 100", {"--size-is-less-than", "100"}, {"-size", "-100c"}},
            {"size less than 1k", {"--size-is-less-than", "1k"}, {"-size", "-1024c"}},
            {"size greater than 2000", {"--size-is-greater-than", "2000"}, {"-size", "+2000c"}},
            {"modified after the day",
             {"--date-modified-is-after", day},
             {"-newermt", day + " + 1 day"}},
            {"modified on the day",
             {"--date-modified-is", day},
             {"-newermt", day, "!", "-newermt", day + " + 1 day"}},
            {"modified before the day",
             {"--date-modified-is-before", day},
             {"!", "-newermt", day + " - 1 second"}},
        };
        for (const Row& row : rows) {
            std::vector<std::string> ours = {"find", "-r"};
            ours.insert(ours.end(), row.ours.begin(), row.ours.end());
            ours.push_back(kTree);
            // -mindepth 1 drops kTree itself and "! -type d" drops folders, so find lists the same
            // kind of items our program prints.
            std::vector<std::string> find = {kTree, "-mindepth", "1", "!", "-type", "d"};
            find.insert(find.end(), row.find.begin(), row.find.end());
            const Outcome o = RunProgram(SEEKWRIGHT_BINARY, ours, zone);
            const Outcome f = RunProgram("/usr/bin/find", find, zone);
            // A failing find leaves nothing to compare against, so it ends the test. Our own
            // status is only expected, so its listing is still compared.
            ASSERT_EQ(f.status, 0) << tz << " " << row.name << ": " << f.err;
            EXPECT_EQ(o.status, 0) << tz << " " << row.name << ": " << o.err;
            // Lines are compared as sets, so the order in which each program walks the tree does
            // not matter.
            EXPECT_EQ(Lines(o.out), Lines(f.out)) << tz << " " << row.name;
            // Agreement on an empty result proves little. The "after" row is exempt because the
            // busiest day may be the tree's latest, leaving nothing newer.
            EXPECT_FALSE(o.out.empty() && row.name != std::string("modified after the day"))
                << tz << " " << row.name << ": nothing matched, the comparison proves little";
        }
    }
}

// A DATE typed with a time compares down to what was typed.
TEST(CliCriteria, ATypedTimeSwitchesOnTheTimeFields) {
    TempDir dir;
    const std::string root = dir / "root";
    MakeDir(root);
    // All four files share one day. a and b fall in minute 12:30, c falls one minute later, and d
    // falls in the morning, so minute and second precision split them differently.
    struct File {
        const char* name;
        int hour, minute, second;
    } files[] = {{"a", 12, 30, 5}, {"b", 12, 30, 40}, {"c", 12, 31, 0}, {"d", 9, 0, 0}};
    for (const File& f : files) {
        WriteFile(root + "/" + f.name);
        // tm_mon counts from 0, so 4 is May. tm_isdst -1 lets mktime decide daylight saving, so
        // the stamps are local wall-clock times in the same zone the program inherits.
        struct tm tm = {};
        tm.tm_year = 2024 - 1900, tm.tm_mon = 4, tm.tm_mday = 1;
        tm.tm_hour = f.hour, tm.tm_min = f.minute, tm.tm_sec = f.second, tm.tm_isdst = -1;
        const time_t when = mktime(&tm);
        // The first timespec is the access time and the second the modification time; both are set
        // to the same instant.
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root + "/" + f.name).c_str(), times, 0), 0);
    }
    // The root folder needs no filtering: writing the files gave it a current modification time,
    // so no 2024 criterion matches it.
    auto found = [&](std::vector<std::string> args) {
        std::set<std::string> names;
        args.insert(args.begin(), "find");
        args.push_back("--result");
        args.push_back("name");
        args.push_back(root);
        for (const std::string& line : Lines(RunSeekwright(args).out))
            if (!line.empty()) names.insert(line);
        return names;
    };
    using S = std::set<std::string>;
    // Traced: "12:30" covers 12:30:00 to 12:30:59, which holds a (12:30:05) and b (12:30:40).
    // After that minute leaves only c at 12:31:00. With --no-time the comparison goes back to the
    // whole day, so all four match.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        S expected;
    } rows[] = {
        {"a day", {"--date-modified-is", "2024-05-01"}, S{"a", "b", "c", "d"}},
        {"hours and minutes", {"--date-modified-is", "2024-05-01T12:30"}, S{"a", "b"}},
        {"with seconds", {"--date-modified-is", "2024-05-01T12:30:05"}, S{"a"}},
        {"after a minute", {"--date-modified-is-after", "2024-05-01T12:30"}, S{"c"}},
        {"a date-field option wins",
         {"--date-modified-is", "2024-05-01T12:30", "--no-time"},
         S{"a", "b", "c", "d"}},
    };
    for (const Row& row : rows) EXPECT_EQ(found(row.args), row.expected) << row.name;
}

// Comments come from two stores: the user.xdg.comment attribute written by setfattr, and a "._"
// sidecar beside the file. "plain" has neither.
TEST(CliCriteria, CommentOptionsOverRealStores) {
    TempDir dir;
    const std::string root = dir / "root";
    MakeDir(root);
    // setfattr would fail without user extended attributes, so the test is skipped rather than
    // failed.
    if (!SupportsUserXattrs(root)) GTEST_SKIP() << "no user extended attributes here";
    WriteFile(root + "/noted");
    const Outcome set = RunProgram(
        "/usr/bin/setfattr", {"-n", "user.xdg.comment", "-v", "weekly memo", root + "/noted"});
    ASSERT_EQ(set.status, 0) << set.err;
    // An AppleDouble v2 sidecar with one comment entry (id 4).
    WriteFile(root + "/classic");
    // Each piece is built with an explicit length because the bytes contain NULs, at which a C
    // string would end.
    std::string sidecar("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    sidecar += std::string(16, '\0');
    sidecar += std::string("\x00\x01", 2);
    sidecar += std::string("\x00\x00\x00\x04\x00\x00\x00\x26\x00\x00\x00\x0b", 12);
    sidecar += "budget memo";
    // The sidecar takes its file's name with "._" in front. No expected set lists ._classic, so
    // the search must keep the sidecar out of its results.
    WriteFile(root + "/._classic", sidecar);
    WriteFile(root + "/plain");
    // Finder comments in other scripts, as a file manager writes them.
    for (const auto& [name, comment] :
         {std::pair<std::string, std::string>{"japanese", "来週の会議のメモ"},
          {"greek", "Σημειώσεις για την Άννα"}}) {
        WriteFile(root + "/" + name);
        const Outcome o = RunProgram("/usr/bin/setfattr",
                                     {"-n", "user.xdg.comment", "-v", comment, root + "/" + name});
        ASSERT_EQ(o.status, 0) << o.err;
    }
    // The root folder is dropped because it has no comment and would therefore match every
    // does-not-contain row.
    auto found = [&](std::vector<std::string> args) {
        std::set<std::string> names;
        args.insert(args.begin(), "find");
        args.insert(args.end(), {"--result", "name", root});
        const Outcome o = RunSeekwright(args);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros work only in functions
        // that return void, and this lambda returns a set.
        EXPECT_EQ(o.status, 0) << o.err;
        for (const std::string& line : Lines(o.out))
            if (!line.empty() && line != "root") names.insert(line);
        return names;
    };
    using S = std::set<std::string>;
    // Traced: "memo" is found in noted's attribute and in classic's sidecar. "MEMO" still matches
    // noted, so case is folded. The Japanese comment holds the searched kana, so it drops out of
    // that does-not-contain row.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        S expected;
    } rows[] = {
        {"either comment", {"--comments-contain", "memo"}, S{"noted", "classic"}},
        {"classic only", {"--classic-comments-contain", "memo"}, S{"classic"}},
        {"X only", {"--x-comments-contain", "MEMO"}, S{"noted"}},
        {"X in Japanese", {"--x-comments-contain", "会議"}, S{"japanese"}},
        {"either in Japanese", {"--comments-contain", "会議"}, S{"japanese"}},
        {"classic in Japanese: Roman comments never hold it",
         {"--classic-comments-contain", "会議"},
         S{}},
        {"X in Greek, case and accents folded", {"--x-comments-contain", "ΑΝΝΑ"}, S{"greek"}},
        {"X does not contain, Japanese",
         {"--x-comments-do-not-contain", "メモ"},
         S{"noted", "classic", "plain", "greek"}},
        {"X does not contain",
         {"--x-comments-do-not-contain", "memo"},
         S{"classic", "plain", "greek", "japanese"}},
        {"classic does not contain",
         {"--classic-comments-do-not-contain", "budget"},
         S{"noted", "plain", "greek", "japanese"}},
        // Either part not containing it is enough: "classic" has no Finder comment.
        {"either does not contain",
         {"--comments-do-not-contain", "budget"},
         S{"noted", "classic", "plain", "greek", "japanese"}},
        // The shorter spellings stay accepted.
        {"X does not contain, short",
         {"--x-comments-not-contain", "memo"},
         S{"classic", "plain", "greek", "japanese"}},
        {"classic does not contain, short",
         {"--classic-comments-not-contain", "budget"},
         S{"noted", "plain", "greek", "japanese"}},
        {"either does not contain, short",
         {"--comments-not-contain", "budget"},
         S{"noted", "classic", "plain", "greek", "japanese"}},
        {"X empty criterion: no comment", {"--x-comments-contain", ""}, S{"classic", "plain"}},
    };
    for (const Row& row : rows) EXPECT_EQ(found(row.args), row.expected) << row.name;
}

}  // namespace
