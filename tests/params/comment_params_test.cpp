// The comment getter: six keywords into two criteria, later keywords
// overwriting earlier ones, summaries and alerts.

#include <string>
#include <vector>

#include "IntakeFixture.h"
#include "params/Getters.h"

namespace intake_test {
namespace {

using CommentParamsTest = IntakeTest;

// The six comment keywords. Each test sends some of them through FindEvent and reads both criteria
// back from the getter.
constexpr AEKeyword kCm1 = FourCC("\304cm1"), kCm2 = FourCC("\304cm2"), kCm3 = FourCC("\304cm3"),
                    kCm4 = FourCC("\304cm4"), kCm5 = FourCC("\304cm5"), kCm6 = FourCC("\304cm6");

// Holds the seven outputs of MyGetCommentsParam as strings so rows compare with EXPECT_EQ. Going
// by the summaries, a is the classic comment criterion and b the X one. aText and bText are their
// summaries, and aOp and bOp their operators.
struct Comments {
    OSErr err;
    std::string a, aText, b, bText;
    SInt16 aOp, bOp;
};
// Value-initialises the result so err and both operators start at zero, then converts each
// Pascal-string buffer with P.
Comments GetComments(const FindEvent& event) {
    Comments c{};
    Str255 a, aText, b, bText;
    c.err = MyGetCommentsParam(event.get(), a, &c.aOp, aText, b, &c.bOp, bText);
    c.a = P(a), c.aText = P(aText), c.b = P(b), c.bText = P(bText);
    return c;
}

// The rows show the mapping. cm1 fills both criteria with contains but writes one summary, in
// aText only. cm2 fills both with not-contains and two summaries. cm3 and cm4 touch only the
// classic part, and cm5 and cm6 only the X part. A later keyword overwrites whatever part it
// shares with an earlier one. For example, cm1 "memo" then cm6 "urgent" leaves a as memo/contains
// and sets b to urgent/not-contains with its own summary.
TEST_F(CommentParamsTest, KeywordsFillTheTwoCriteriaInTableOrder) {
    struct Text {
        AEKeyword key;
        const char* text;
    };
    struct Row {
        const char* name;
        std::vector<Text> given;
        Comments want;
    } rows[] = {
        {"none", {}, {noErr, "", "", "", "", kOpNone, kOpNone}},
        {"comments contain",
         {{kCm1, "memo"}},
         {noErr, "memo", "comments contain \"memo\"", "memo", "", kOpContains, kOpContains}},
        {"comments do not contain",
         {{kCm2, "memo"}},
         {noErr, "memo", "classic comments do not contain \"memo\"", "memo",
          "X comments do not contain \"memo\"", kOpNotContains, kOpNotContains}},
        {"classic does not contain only",
         {{kCm4, "memo"}},
         {noErr, "memo", "classic comments do not contain \"memo\"", "", "", kOpNotContains,
          kOpNone}},
        {"comments contain then X does not contain",
         {{kCm1, "memo"}, {kCm6, "urgent"}},
         {noErr, "memo", "comments contain \"memo\"", "urgent",
          "X comments do not contain \"urgent\"", kOpContains, kOpNotContains}},
        {"classic contain and does not contain: the later wins",
         {{kCm3, "a"}, {kCm4, "b"}},
         {noErr, "b", "classic comments do not contain \"b\"", "", "", kOpNotContains, kOpNone}},
        {"X contains overwrites the X part of comments contain",
         {{kCm1, "memo"}, {kCm5, "note"}},
         {noErr, "memo", "comments contain \"memo\"", "note", "X comments contain \"note\"",
          kOpContains, kOpContains}},
    };
    // A fresh event per row keeps keywords from one row out of the next. Streaming row.name tags
    // each failure with its row.
    for (const Row& row : rows) {
        FindEvent event;
        for (const Text& t : row.given) event.Text(t.key, t.text);
        const Comments c = GetComments(event);
        EXPECT_EQ(c.err, row.want.err) << row.name;
        EXPECT_EQ(c.a, row.want.a) << row.name;
        EXPECT_EQ(c.aOp, row.want.aOp) << row.name;
        EXPECT_EQ(c.aText, row.want.aText) << row.name;
        EXPECT_EQ(c.b, row.want.b) << row.name;
        EXPECT_EQ(c.bOp, row.want.bOp) << row.name;
        EXPECT_EQ(c.bText, row.want.bText) << row.name;
    }
    // Checked once after every row: no row may raise an alert.
    EXPECT_TRUE(alerts_.alerts().empty());
}

// An empty list under cm2 cannot become text. It is skipped without an alert, leaving the classic
// part at kOpNone, while cm5 still fills the X part.
TEST_F(CommentParamsTest, ValueNotCoercibleToTextIsSkippedSilently) {
    AEDesc record;
    ASSERT_EQ(AECreateList(nullptr, 0, true, &record), noErr);
    FindEvent event;
    event.Desc(kCm2, record).Text(kCm5, "memo");
    AEDisposeDesc(&record);
    const Comments c = GetComments(event);
    EXPECT_EQ(c.err, noErr);
    EXPECT_EQ(c.aOp, kOpNone);
    EXPECT_EQ(c.bOp, kOpContains);
    EXPECT_EQ(c.bText, "X comments contain \"memo\"");
    EXPECT_TRUE(alerts_.alerts().empty());
}

// 255 bytes is the full Str255 payload. The criterion keeps all of it, while each summary is cut
// to 255 bytes and still ends in its closing quote.
TEST_F(CommentParamsTest, LongTextKeepsTheSummaryWithinItsBoundAndClosingQuote) {
    const std::string longText(255, 'x');
    FindEvent event;
    event.Text(kCm2, longText);
    const Comments c = GetComments(event);
    EXPECT_EQ(c.a, longText) << "the criterion keeps all 255 bytes";
    EXPECT_EQ(c.aText.size(), 255u);
    EXPECT_EQ(c.aText.back(), '"');
    EXPECT_EQ(c.bText.size(), 255u);
    // rfind with position 0 returns 0 only when bText begins with the prefix, so this is a
    // starts-with test.
    EXPECT_EQ(c.bText.rfind("X comments do not contain \"", 0), 0u);
    EXPECT_EQ(c.bText.back(), '"');
}

// Text that Mac OS Roman cannot write is still a criterion: kept as Unicode
// for the Finder comment ('?' for it in the Roman fields and summaries), and
// marked for the classic comment, which being Roman never contains it.
TEST_F(CommentParamsTest, TextBeyondMacRomanIsKeptAsUnicode) {
    // Builds a typeUnicodeText descriptor. The byte size is twice the UTF-16 unit count.
    auto utxt = [](std::u16string_view text) {
        AEDesc d;
        AEInitializeDesc(&d);
        EXPECT_EQ(
            AECreateDesc(typeUnicodeText, text.data(), static_cast<Size>(text.size() * 2), &d),
            noErr);
        return d;
    };
    // unicode is the expected Unicode copy of the criterion, and notRoman the expected mark for
    // the classic comment.
    struct Row {
        const char* name;
        AEKeyword key;
        std::u16string text;
        std::string a, b, aText, bText;
        SInt16 aOp, bOp;
        std::u16string unicode;
        bool notRoman;
    } rows[] = {
        {"X contains, Japanese", kCm5, u"会議のメモ", "", "?????", "",
         "X comments contain \"?????\"", kOpNone, kOpContains, u"会議のメモ", false},
        {"X does not contain, Greek with a Roman word", kCm6, u"Άννα memo", "", "???? memo", "",
         "X comments do not contain \"???? memo\"", kOpNone, kOpNotContains, u"Άννα memo", false},
        {"X contains, Roman text sent as Unicode", kCm5, u"café", "", "caf\x8E", "",
         "X comments contain \"caf\x8E\"", kOpNone, kOpContains, u"café", false},
        {"X contains, a byte-order mark is no text", kCm5, u"\xFEFF日本", "", "??", "",
         "X comments contain \"??\"", kOpNone, kOpContains, u"日本", false},
        {"X contains, cut at 255 units, not inside a pair", kCm5, std::u16string(254, u'本') + u"😀",
         "", std::string(254, '?'), "", "", kOpNone, kOpContains, std::u16string(254, u'本'),
         false},
        {"comments contain: both parts", kCm1, u"会議", "??", "??", "comments contain \"??\"", "",
         kOpContains, kOpContains, u"会議", true},
        {"comments do not contain: both parts", kCm2, u"会議", "??", "??",
         "classic comments do not contain \"??\"", "X comments do not contain \"??\"",
         kOpNotContains, kOpNotContains, u"会議", true},
        {"classic comments contain", kCm3, u"会議", "??", "", "classic comments contain \"??\"", "",
         kOpContains, kOpNone, u"", true},
    };
    for (const Row& row : rows) {
        AEDesc text = utxt(row.text);
        FindEvent event;
        event.Desc(row.key, text);
        AEDisposeDesc(&text);
        Comments c{};
        Str255 a, aText, b, bText;
        // Sized to the 255-unit bound the getter cuts to.
        UniChar unicode[255];
        // Seeding units with 99 and notRoman with the opposite of the expected value proves the
        // getter writes both.
        UInt16 units = 99;
        Boolean notRoman = !row.notRoman;
        c.err = MyGetCommentsParam(event.get(), a, &c.aOp, aText, b, &c.bOp, bText, unicode, &units,
                                   &notRoman);
        EXPECT_EQ(c.err, noErr) << row.name;
        EXPECT_EQ(c.aOp, row.aOp) << row.name;
        EXPECT_EQ(c.bOp, row.bOp) << row.name;
        EXPECT_EQ(P(a), row.a) << row.name;
        EXPECT_EQ(P(b), row.b) << row.name;
        EXPECT_EQ(P(aText), row.aText) << row.name;
        // Rows with an empty bText skip this check, so the 254-unit row's summary is not compared.
        if (!row.bText.empty()) {
            EXPECT_EQ(P(bText), row.bText) << row.name;
        }
        // Reads UniChar as char16_t to build a string of exactly units code units.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(unicode), units), row.unicode)
            << row.name;
        EXPECT_EQ(notRoman != 0, row.notRoman) << row.name;
    }
    // A Roman criterion has its Unicode form too, and a later Roman classic
    // keyword clears the mark.
    AEDesc japanese = utxt(u"会議");
    // cm1 sends Japanese text, then cm3 sends Roman text. The Unicode copy still holds cm1's text,
    // a takes cm3's text, and the mark is cleared.
    FindEvent event;
    event.Desc(kCm1, japanese).Text(kCm3, "caf\x8E");
    AEDisposeDesc(&japanese);
    Str255 a, aText, b, bText;
    SInt16 aOp = 0, bOp = 0;
    UniChar unicode[255];
    UInt16 units = 0;
    Boolean notRoman = true;
    EXPECT_EQ(
        MyGetCommentsParam(event.get(), a, &aOp, aText, b, &bOp, bText, unicode, &units, &notRoman),
        noErr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(unicode), units), u"会議");
    EXPECT_EQ(P(a), "caf\x8E");
    EXPECT_FALSE(notRoman);
    EXPECT_TRUE(alerts_.alerts().empty());
}

// Empty text still sets kOpContains, with an empty criterion and a summary quoting nothing.
TEST_F(CommentParamsTest, EmptyTextIsAnEmptyCriterion) {
    FindEvent event;
    event.Text(kCm3, "");
    const Comments c = GetComments(event);
    EXPECT_EQ(c.err, noErr);
    EXPECT_EQ(c.aOp, kOpContains);
    EXPECT_EQ(c.a, "");
    EXPECT_EQ(c.aText, "classic comments contain \"\"");
    EXPECT_TRUE(alerts_.alerts().empty());
}

}  // namespace
}  // namespace intake_test
