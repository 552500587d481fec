// The size, date and version getters: probing order, summaries, alerts.

#include <string>

#include "IntakeFixture.h"
#include "params/Getters.h"
#include "platform/DateTimeUtils.h"

namespace intake_test {
namespace {

using ComparisonParamsTest = IntakeTest;

// Size, date and version keywords. The tests below show which of each group is probed first.
constexpr AEKeyword kSz1 = FourCC("\304sz1"), kSz2 = FourCC("\304sz2"), kSz3 = FourCC("\304sz3");
constexpr AEKeyword kDc2 = FourCC("\304dc2"), kDc4 = FourCC("\304dc4");
constexpr AEKeyword kDm1 = FourCC("\304dm1"), kDm2 = FourCC("\304dm2"), kDm3 = FourCC("\304dm3");
constexpr AEKeyword kVs1 = FourCC("\304vs1"), kVs3 = FourCC("\304vs3");

// Holds the outputs of MyGetFileSizeParam. text is the summary converted from Pascal form.
struct Size {
    OSErr err;
    SInt32 value;
    SInt16 op;
    std::string text;
};
Size GetSize(const FindEvent& event) {
    Size s{};
    Str255 text;
    s.err = MyGetFileSizeParam(event.get(), &s.value, &s.op, text);
    s.text = P(text);
    return s;
}

// The first keyword present in the order exactly, less than, greater than sets both the value and
// the operator.
TEST_F(ComparisonParamsTest, SizeProbesExactlyThenLessThenGreater) {
    {
        FindEvent event;
        // sz1 (less than) and sz2 (greater than) are both present, and sz1's 100 is used.
        event.Long(kSz1, 100).Long(kSz2, 10);
        const Size s = GetSize(event);
        EXPECT_EQ(s.op, kOpLessThan) << "less than wins over greater than";
        EXPECT_EQ(s.value, 100);
        EXPECT_EQ(s.text, "file size is less than 100 bytes");
    }
    {
        FindEvent event;
        // A value of 0 under sz3 still counts as present and beats sz1.
        event.Long(kSz3, 0).Long(kSz1, 100);
        const Size s = GetSize(event);
        EXPECT_EQ(s.op, kOpIs) << "exactly is probed first";
        EXPECT_EQ(s.text, "file size is exactly 0 bytes");
    }
    EXPECT_TRUE(alerts_.alerts().empty());
}

// Each text under sz3 fails: "12kb" and "abc" have letters, 4294967296 is 2^32 and overflows 32
// bits, and "" has no digits. Each raises one alert, then sz2 supplies the value.
TEST_F(ComparisonParamsTest, SizeTextThatIsNoNumberGetsTheAlertAndTheNextKeywordIsUsed) {
    struct Row {
        const char* text;
    } rows[] = {{"12kb"}, {"abc"}, {"4294967296"}, {""}};
    for (const Row& row : rows) {
        // Cleared per row so the size check counts only this row's alert.
        alerts_.Clear();
        FindEvent event;
        event.Text(kSz3, row.text).Long(kSz2, 7);
        const Size s = GetSize(event);
        EXPECT_EQ(s.err, noErr) << row.text;
        EXPECT_EQ(s.op, kOpGreaterThan) << row.text;
        EXPECT_EQ(s.value, 7) << row.text;
        ASSERT_EQ(alerts_.alerts().size(), 1u) << row.text;
        EXPECT_EQ(alerts_.alerts()[0].text,
                  "The \"file size\" parameter is not a number or string.");
        EXPECT_EQ(alerts_.alerts()[0].explanation,
                  "Please supply a number or string for the \"file size\" parameter.");
    }
}

// With dc2 and dc4 both present, dc2 wins, giving kOpIsNot.
TEST_F(ComparisonParamsTest, DatesProbeIsIsNotBeforeAfter) {
    LongDateRec r{};
    // A 7-second time checks that the summary shows seconds.
    r.year = 2024, r.month = 5, r.day = 1, r.hour = 13, r.minute = 45, r.second = 7;
    LongDateTime when = 0;
    LongDateToSeconds(&r, &when);
    FindEvent event;
    event.Date(kDc2, when).Date(kDc4, when);
    LongDateTime value = 0;
    SInt16 op = 0;
    Str255 text;
    EXPECT_EQ(MyGetDateCreatedParam(event.get(), &value, &op, text), noErr);
    EXPECT_EQ(op, kOpIsNot) << "is not is probed before before";
    EXPECT_EQ(value, when);
    Str255 date, time;
    // The expected summary uses the same short-date and seconds-on formatting, so it follows
    // whatever the system formats produce.
    LongDateString(&when, shortDate, date);
    LongTimeString(&when, true, time);
    EXPECT_EQ(P(text), "date created is not " + P(date) + " " + P(time));
    EXPECT_NE(P(time).find("45"), std::string::npos) << P(time);
    EXPECT_NE(P(time).find("07"), std::string::npos) << "seconds are shown: " << P(time);
}

TEST_F(ComparisonParamsTest, ADateThatIsNoDate) {
    {
        // Not coercible on a keyword before the last: skipped silently.
        FindEvent event;
        // dm1 holds text that is no date and is skipped silently. dm2 then gives kOpBefore.
        event.Text(kDm1, "soon").Date(kDm2);
        LongDateTime value = 0;
        SInt16 op = 0;
        Str255 text;
        EXPECT_EQ(MyGetDateModifiedParam(event.get(), &value, &op, text), noErr);
        EXPECT_EQ(op, kOpBefore);
        EXPECT_TRUE(alerts_.alerts().empty());
    }
    {
        // On the last keyword its fetch code is the result.
        FindEvent event;
        // With only the last keyword present and invalid, its error is returned, the operator
        // stays kOpNone and the summary stays empty.
        event.Text(kDm3, "soon");
        LongDateTime value = 0;
        SInt16 op = 0;
        Str255 text;
        EXPECT_NE(MyGetDateModifiedParam(event.get(), &value, &op, text), noErr);
        EXPECT_EQ(op, kOpNone);
        EXPECT_EQ(P(text), "");
    }
}

TEST_F(ComparisonParamsTest, VersionTextAndSummaryWithin255Bytes) {
    {
        FindEvent event;
        // A number under vs3 is turned into the text "7" with kOpContains.
        event.Long(kVs3, 7);
        Str255 version, text;
        SInt16 op = 0;
        EXPECT_EQ(MyGetVersionParam(event.get(), version, &op, text), noErr);
        EXPECT_EQ(op, kOpContains);
        EXPECT_EQ(P(version), "7");
        EXPECT_EQ(P(text), "version contains \"7\"");
    }
    {
        FindEvent event;
        event.Text(kVs1, std::string(300, 'v'));
        Str255 version, text;
        SInt16 op = 0;
        EXPECT_EQ(MyGetVersionParam(event.get(), version, &op, text), noErr);
        // Index 0 is the Pascal length byte, so 300 bytes are cut to 255 for both the version and
        // the summary.
        EXPECT_EQ(version[0], 255);
        EXPECT_EQ(text[0], 255);
        EXPECT_EQ(P(text).substr(0, 12), "version is \"");
        EXPECT_EQ(P(text).back(), '"') << "the closing quote is kept";
    }
}

TEST_F(ComparisonParamsTest, NoKeywordLeavesEverythingCleared) {
    FindEvent event;
    // An empty event still succeeds and fills the global record.
    EXPECT_EQ(MyGetAllParameters(event.get()), noErr);
    const SearchParametersRecord& p = SearchParameters;
    EXPECT_EQ(p.sizeOp, kOpNone);
    EXPECT_EQ(p.dateCreatedOp, kOpNone);
    EXPECT_EQ(p.dateModifiedOp, kOpNone);
    EXPECT_EQ(p.versionOp, kOpNone);
    // Pascal lengths are never negative, so a zero sum means every summary is empty.
    EXPECT_EQ(p.sizeText[0] + p.dateCreatedText[0] + p.dateModifiedText[0] + p.versionText[0], 0);
}

}  // namespace
}  // namespace intake_test
