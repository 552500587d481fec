/*
 * Checks the size, date and version comparisons in two ways. The first calls SizeTestPasses,
 * DateTestPasses, CatalogDateTestPasses and VersionTestPasses directly against tables of rows. The
 * second walks a temporary folder with the fixture's Walk: its files have fixed sizes, a resource
 * fork in an attribute or in a "._" sidecar, and modification times just before and at local
 * midnight. Two helpers turn the same local wall-clock fields into Unix seconds for utimensat and
 * into a LongDateTime for the search record, so file stamps and criteria use one time zone. Walk
 * tests change SearchParameters fields after SetUp's defaults and compare the names found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <set>
#include <string>

#include "meta/MetaTestSupport.h"
#include "platform/DateTimeUtils.h"
#include "search/ComparisonTests.h"
#include "search/SearchFixture.h"
#include "text/TextUtils.h"

using namespace sw::test;

namespace {

// Local wall-clock time as Unix seconds, in whatever zone the test runs in.
time_t LocalUnix(int y, int mo, int d, int h, int mi, int s) {
    // tm_isdst = -1 makes mktime decide whether daylight saving applies, so the given clock time
    // is kept whatever the zone's rule.
    struct tm tm = {};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d;
    tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s, tm.tm_isdst = -1;
    return mktime(&tm);
}

// Builds the search side of a date from the same local fields. For example, LocalUnix(2024, 5, 1,
// 23, 59, 0) on a file and LocalLong(2024, 5, 1, 12, 0, 0) in the record fall on the same local
// day.
LongDateTime LocalLong(int y, int mo, int d, int h, int mi, int s) {
    LongDateRec r{};
    r.year = static_cast<SInt16>(y), r.month = static_cast<SInt16>(mo);
    r.day = static_cast<SInt16>(d), r.hour = static_cast<SInt16>(h);
    r.minute = static_cast<SInt16>(mi), r.second = static_cast<SInt16>(s);
    LongDateTime seconds = 0;
    LongDateToSeconds(&r, &seconds);
    return seconds;
}

void SetMtime(const std::string& path, time_t when) {
    // Sets the access and modification times to the same value, with no nanoseconds.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The rows below use this as the day-level field set: 23:59:59 on May 1 matches May 1, but 00:00
// on May 2 does not.
const DateFields kDays{0, 0, 0, 0, 1, 1, 1, 1};

// The bound is signed but is compared with the unsigned 64-bit size. A bound of -1 acts as
// UINT64_MAX: Less-than passes every smaller size, Greater-than passes nothing, and Is matches
// only UINT64_MAX. An operator that is not a size operator passes.
TEST(ComparisonTests, SizeAgainstItsBound) {
    struct Row {
        const char* name;
        UInt64 size;
        SInt32 bound;
        SInt16 op;
        bool passes;
    } rows[] = {
        {"exactly 0, both forks empty", 0, 0, kOpIs, true},
        {"exactly 0, one byte", 1, 0, kOpIs, false},
        {"less than, equal", 100, 100, kOpLessThan, false},
        {"less than, one below", 99, 100, kOpLessThan, true},
        {"greater than, beyond 32 bits", 5'000'000'000ull, 100, kOpGreaterThan, true},
        {"negative bound: less passes everything", 5'000'000'000ull, -1, kOpLessThan, true},
        {"negative bound: greater passes nothing", UINT64_MAX - 1, -1, kOpGreaterThan, false},
        {"negative bound: exactly its unsigned value", UINT64_MAX, -1, kOpIs, true},
        {"other operator passes", 7, 0, kOpBefore, true},
    };
    for (const Row& r : rows) EXPECT_EQ(SizeTestPasses(r.size, r.bound, r.op), r.passes) << r.name;
}

// Only the fields marked in the DateFields argument are compared. Unlike the size test, an
// operator that is not a date operator fails here rather than passing.
TEST(ComparisonTests, DatesOnTheFieldsThatTakePart) {
    const DateFields hourOfAnyDay{0, 0, 1, 1, 1, 1, 1, 0};
    const DateFields minutes{0, 1, 1, 1, 1, 1, 1, 1};
    const LongDateTime may1 = LocalLong(2024, 5, 1, 0, 0, 0);
    struct Row {
        const char* name;
        LongDateTime item;
        LongDateTime wanted;
        SInt16 op;
        DateFields fields;
        bool passes;
    } rows[] = {
        {"23:59 is that day", LocalLong(2024, 5, 1, 23, 59, 59), may1, kOpIs, kDays, true},
        {"00:00 next day is not", LocalLong(2024, 5, 2, 0, 0, 0), may1, kOpIs, kDays, false},
        {"00:00 next day is not (2)", LocalLong(2024, 5, 2, 0, 0, 0), may1, kOpIsNot, kDays, true},
        {"before: strictly earlier day", LocalLong(2024, 4, 30, 23, 0, 0), may1, kOpBefore, kDays,
         true},
        {"before: same day is not", LocalLong(2024, 5, 1, 0, 0, 0), may1, kOpBefore, kDays, false},
        {"after: next year", LocalLong(2025, 1, 1, 0, 0, 0), may1, kOpAfter, kDays, true},
        {"same hour of another day", LocalLong(2019, 2, 3, 14, 5, 0),
         LocalLong(2024, 5, 1, 14, 59, 0), kOpIs, hourOfAnyDay, true},
        {"another hour", LocalLong(2019, 2, 3, 15, 5, 0), LocalLong(2024, 5, 1, 14, 59, 0), kOpIs,
         hourOfAnyDay, false},
        {"minutes count, seconds do not", LocalLong(2024, 5, 1, 12, 30, 59),
         LocalLong(2024, 5, 1, 12, 30, 0), kOpIs, minutes, true},
        {"operator outside 1/2/15/16", may1, may1, kOpContains, kDays, false},
        {"operator outside 1/2/15/16 (2)", may1, may1, kOpLessThan, kDays, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DateTestPasses(r.item, r.wanted, r.op, r.fields), r.passes) << r.name;
}

// An unknown creation date, a zero stamp with the flag false, fails Is, Before and After, but
// passes Is-not.
TEST(ComparisonTests, AnUnknownCreationDateIsOnlyEverNotADate) {
    const UTCDateTime zero{};
    const LongDateTime wanted = LocalLong(1904, 1, 1, 0, 0, 0);
    for (SInt16 op : {kOpIs, kOpBefore, kOpAfter})
        EXPECT_FALSE(CatalogDateTestPasses(zero, false, wanted, op, kDays)) << op;
    EXPECT_TRUE(CatalogDateTestPasses(zero, false, wanted, kOpIsNot, kDays));
}

// An empty version string stands for a missing version resource. Contains never passes on it, even
// with an empty criterion, while Is "" and Does-not-contain pass.
TEST(ComparisonTests, VersionStrings) {
    const PString v102 = PStringFromLiteral("1.0.2");
    const PString none = PStringFromLiteral("");
    struct Row {
        const char* name;
        ConstStr255Param item;
        const char* wanted;
        SInt16 op;
        bool passes;
    } rows[] = {
        {"is 1.0.2", v102, "1.0.2", kOpIs, true},
        {"contains .0", v102, ".0", kOpContains, true},
        {"is 1.0.2b", v102, "1.0.2b", kOpIs, false},
        {"no vers: does not contain", none, "1", kOpNotContains, true},
        {"no vers: is empty", none, "", kOpIs, true},
        {"no vers: is 1", none, "1", kOpIs, false},
        {"no vers: contains never", none, "1", kOpContains, false},
        {"no vers: contains empty never", none, "", kOpContains, false},
        {"is not", v102, "1.0", kOpIsNot, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VersionTestPasses(r.item, PStringFromLiteral(r.wanted), r.op), r.passes)
            << r.name;
}

// Real files walked by the engine: sizes with a resource fork, modification
// dates around midnight, the version of a genuine fork layout.
class ComparisonWalk : public ::testing::Test {
  protected:
    // "forked" has no data; its only bytes are a resource fork, holding a 'vers' resource, in an
    // attribute. forkSize_ records that fork's length so one row can ask for exactly it. The
    // mtimes set at the end put "empty" at 23:59 on May 1 and "ten" at midnight on May 2. The
    // other items keep the time they were written.
    void SetUp() override {
        if (!SupportsUserXattrs(dir_.path())) GTEST_SKIP() << "no user extended attributes here";
        root_ = dir_.path() + "/root";
        MakeDir(root_);
        WriteFile(root_ + "/empty", "");
        WriteFile(root_ + "/ten", "0123456789");
        WriteFile(root_ + "/three", "abc");
        WriteFile(root_ + "/forked", "");
        const metatest::Bytes fork =
            metatest::MakeResourceFork({{"vers", 1, metatest::MakeVers("1.0.2", "1.0.2, x"), ""}});
        ASSERT_TRUE(SetXattr(root_ + "/forked", "user.com.apple.ResourceFork",
                             std::string(fork.begin(), fork.end())));
        forkSize_ = static_cast<SInt32>(fork.size());
        // 4 bytes of data and a 6-byte fork in a "._" sidecar: 10 in all.
        WriteFile(root_ + "/sidecar-fork", "abcd");
        // Entry 2 of the sidecar holds the 6 bytes "forked" as the resource fork. Added to the 4
        // data bytes, that makes 10, so "sidecar-fork" matches Is 10 alongside "ten".
        WriteFile(root_ + "/._sidecar-fork", [] {
            const metatest::Bytes b =
                metatest::MakeAppleDouble({{2, metatest::FromString("forked")}});
            return std::string(b.begin(), b.end());
        }());
        MakeDir(root_ + "/folder");
        SetMtime(root_ + "/empty", LocalUnix(2024, 5, 1, 23, 59, 0));
        SetMtime(root_ + "/ten", LocalUnix(2024, 5, 2, 0, 0, 0));
        DefaultParameters(FourCC("name"));
    }
    void TearDown() override { ClearSearchParameters(); }
    // Unlike the comment fixture, nothing is removed from the names found.
    std::set<std::string> Found() {
        const WalkResult r = Walk(root_);
        return {r.texts.begin(), r.texts.end()};
    }

    TempDir dir_;
    std::string root_;
    SInt32 forkSize_ = 0;
};

TEST_F(ComparisonWalk, SizeIsDataPlusResourceFork) {
    SearchParametersRecord& p = SearchParameters;
    // Because folders are not size-tested, "folder" appears in every expected set.
    p.wantFolders = 1;  // folders are never size-tested: the size does not hold them back
    struct Row {
        const char* name;
        SInt16 op;
        SInt32 bound;
        std::set<std::string> found;
    } rows[] = {
        {"exactly 0", kOpIs, 0, {"empty", "folder"}},
        {"greater than 9: the fork counts",
         kOpGreaterThan,
         9,
         {"ten", "forked", "sidecar-fork", "folder"}},
        // "sidecar-fork" has 4 bytes of data: its fork in the sidecar decides.
        {"less than 5", kOpLessThan, 5, {"empty", "three", "folder"}},
        {"exactly 10: data alone, and data plus a sidecar fork",
         kOpIs,
         10,
         {"ten", "sidecar-fork", "folder"}},
        {"exactly the attribute fork's size", kOpIs, forkSize_, {"forked", "folder"}},
        {"negative, less",
         kOpLessThan,
         -1,
         {"empty", "ten", "three", "forked", "sidecar-fork", "folder"}},
        {"negative, greater", kOpGreaterThan, -1, {"folder"}},
    };
    // Each row overwrites both sizeOp and fileSize before walking, so earlier rows leave nothing
    // behind.
    for (const Row& r : rows) {
        p.sizeOp = r.op;
        p.fileSize = r.bound;
        EXPECT_EQ(Found(), r.found) << r.name;
    }
}

// SetUp never sets wantFolders, and none of the expected sets include "folder". With the day-level
// fields from DefaultParameters, Is at noon on May 1 finds only "empty". After May 1 leaves
// "empty" out, since it is on May 1 itself, and includes the files stamped later. Before May 2
// excludes "ten", which was stamped at midnight on May 2.
TEST_F(ComparisonWalk, ModificationDayInLocalTime) {
    SearchParametersRecord& p = SearchParameters;
    p.dateModified = LocalLong(2024, 5, 1, 12, 0, 0);
    p.dateModifiedOp = kOpIs;
    EXPECT_EQ(Found(), (std::set<std::string>{"empty"}));
    p.dateModifiedOp = kOpAfter;
    p.dateModified = LocalLong(2024, 5, 1, 0, 0, 0);
    EXPECT_EQ(Found(), (std::set<std::string>{"ten", "three", "forked", "sidecar-fork"}));
    p.dateModifiedOp = kOpBefore;
    p.dateModified = LocalLong(2024, 5, 2, 0, 0, 0);
    EXPECT_EQ(Found(), (std::set<std::string>{"empty"}));
}

// Only "forked" has a 'vers' resource. "1.0.2" contains ".0", so Does-not-contain ".0" keeps every
// file except "forked"; files without a version pass that test.
TEST_F(ComparisonWalk, VersionFromTheResourceFork) {
    SearchParametersRecord& p = SearchParameters;
    p.versionOp = kOpIs;
    CopyPString(PStringFromLiteral("1.0.2"), p.version);
    EXPECT_EQ(Found(), (std::set<std::string>{"forked"}));
    p.versionOp = kOpNotContains;
    CopyPString(PStringFromLiteral(".0"), p.version);
    EXPECT_EQ(Found(), (std::set<std::string>{"empty", "ten", "three", "sidecar-fork"}));
}

}  // namespace
