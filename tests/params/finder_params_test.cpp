// The creator, file type, kind and label getters, and the label table.

#include <cstdlib>
#include <fstream>

#include "IntakeFixture.h"
#include "params/Getters.h"
#include "params/Labels.h"

namespace intake_test {
namespace {

using FinderParamsTest = IntakeTest;
// Aliases the global record that MyGetAllParameters fills. Each block must call it before reading
// R.
const SearchParametersRecord& R = SearchParameters;
const AEKeyword kCr1 = FourCC("\304cr1"), kCr2 = FourCC("\304cr2"), kTp1 = FourCC("\304tp1"),
                kLb1 = FourCC("\304lb1"), kLb2 = FourCC("\304lb2");

// List items are joined with no separator. With cr1 and cr2 both present, cr1's list and kOpIs win
// and cr2 is ignored.
TEST_F(FinderParamsTest, CodeListsAreConcatenatedAndBounded) {
    {
        ListBuilder codes;
        codes.Text("ttxt").Text("R*ch");
        ListBuilder other;
        other.Text("MSWD");
        FindEvent event;
        event.Desc(kCr1, codes.get()).Desc(kCr2, other.get());
        ASSERT_EQ(MyGetAllParameters(event.get()), noErr);
        EXPECT_EQ(P(R.creators), "ttxtR*ch");
        EXPECT_EQ(R.creatorOp, kOpIs);
        EXPECT_EQ(P(R.creatorText), "creator is \"ttxtR*ch\"");
    }
    {
        // 64 codes: the 64th does not fit in 254 bytes; the summary keeps its closing quote.
        ListBuilder codes;
        // Four bytes per code: 63 codes take 252 bytes and a 64th would need 256, past the
        // 254-byte bound, so LAST is dropped. fileTypeText[255] is the last payload byte, which
        // holds the quote.
        for (int i = 0; i < 64; ++i) codes.Text(i == 63 ? "LAST" : "TEXT");
        FindEvent event;
        event.Desc(kTp1, codes.get());
        ASSERT_EQ(MyGetAllParameters(event.get()), noErr);
        EXPECT_EQ(R.fileTypes[0], 252);
        EXPECT_EQ(P(R.fileTypes).find("LAST"), std::string::npos);
        EXPECT_EQ(R.fileTypeText[0], 255);
        EXPECT_EQ(R.fileTypeText[255], '"');
    }
    {
        // A single string is a list of one; a number item is dropped silently.
        ListBuilder mixed;
        // The number item is dropped without an alert, and the text item is kept.
        mixed.Long(7).Text("TEXT");
        FindEvent event;
        // A lone string under cr2 acts as a one-item list and gives kOpIsNot.
        event.Text(kCr2, "ttxt").Desc(kTp1, mixed.get());
        ASSERT_EQ(MyGetAllParameters(event.get()), noErr);
        EXPECT_EQ(P(R.creators), "ttxt");
        EXPECT_EQ(R.creatorOp, kOpIsNot);
        EXPECT_EQ(P(R.creatorText), "creator is not \"ttxt\"");
        EXPECT_EQ(P(R.fileTypes), "TEXT");
        EXPECT_TRUE(alerts_.alerts().empty());
    }
    {
        // A lone value that is no text arrives as a list of one and is dropped:
        // no codes, so the criterion tests nothing.
        FindEvent event;
        // A lone date becomes a one-item list whose item is dropped, so creators ends up empty and
        // no alert is raised.
        event.Date(kCr1);
        ASSERT_EQ(MyGetAllParameters(event.get()), noErr);
        EXPECT_TRUE(alerts_.alerts().empty());
        EXPECT_EQ(P(R.creators), "");
    }
}

// Packs four characters big-endian into an OSType: "docu" puts 'd' in the top byte. Going through
// UInt8 keeps chars with the high bit set from sign-extending.
OSType Code(const char* s) {
    return OSType(UInt8(s[0])) << 24 | OSType(UInt8(s[1])) << 16 | OSType(UInt8(s[2])) << 8 |
           UInt8(s[3]);
}

// Any code is accepted. With both keywords, !Kin wins. A code with no word leaves the summary
// ending at "kind is ".
TEST_F(FinderParamsTest, KindTakesAnyCodeAndIsNotWins) {
    struct Row {
        const char* name;
        const char* is;
        const char* isNot;
        SInt16 op;
        const char* kind;
        const char* text;
    } rows[] = {
        {"document", "docu", nullptr, kOpIs, "docu", "kind is document"},
        {"both", "docu", "APPL", kOpIsNot, "APPL", "kind is not application"},
        {"code without a word", "wxyz", nullptr, kOpIs, "wxyz", "kind is "},
    };
    for (const Row& row : rows) {
        FindEvent event;
        // A null code means that keyword is not sent.
        if (row.is) event.Enum(FourCC("Kind"), Code(row.is));
        if (row.isNot) event.Enum(FourCC("!Kin"), Code(row.isNot));
        ASSERT_EQ(MyGetAllParameters(event.get()), noErr) << row.name;
        EXPECT_EQ(R.kindOp, row.op) << row.name;
        EXPECT_EQ(R.fileKind, Code(row.kind)) << row.name;
        EXPECT_EQ(P(R.kindText), row.text) << row.name;
    }
}

TEST_F(FinderParamsTest, LabelNumbersNamesAndDigitTexts) {
    // Numbers 1 to 7 map to 8 minus n (1→7, 3→5, 7→1), 0 stays 0, and digit text is not reversed.
    // Names match regardless of case and diacritics. Bad input gives label 0 with one alert, and
    // kOpIs is kept. The name literal is split after \x8E because 'e' is a hex digit and would
    // otherwise join the escape.
    struct Row {
        const char* name;
        bool isText;  // else a number
        const char* text;
        SInt32 number;
        SInt32 label;
        const char* summary;
        bool alert;
    } rows[] = {
        {"number 1 is orange", false, nullptr, 1, 7, "label is \"Orange\"", false},
        {"number 7 is gray", false, nullptr, 7, 1, "label is \"Gray\"", false},
        {"number 0 is none", false, nullptr, 0, 0, "label is \"None\"", false},
        {"number 3", false, nullptr, 3, 5, "label is \"Yellow\"", false},
        {"digit text 3, no reversal", true, "3", 0, 3, "label is \"Purple\"", false},
        {"name, other case", true, "rEd", 0, 6, "label is \"Red\"", false},
        {"name with a diacritic", true,
         "Gr\x8E"
         "en",
         0, 2, "label is \"Green\"", false},
        {"None is no name", true, "None", 0, 0, "label is \"None\"", true},
        {"digits above 7", true, "12", 0, 0, "label is \"None\"", true},
        {"number above 7", false, nullptr, 9, 0, "label is \"None\"", true},
        {"negative number", false, nullptr, -1, 0, "label is \"None\"", true},
    };
    for (const Row& row : rows) {
        // Each row gets its own recorder, so alert counts do not carry between rows.
        ScopedAlertRecorder alerts;
        FindEvent event;
        if (row.isText)
            event.Text(kLb1, row.text);
        else
            event.Long(kLb1, row.number);
        // The label table is reloaded before each command, matching how renamed labels are reread
        // in the next test.
        LoadLabelTable();
        ASSERT_EQ(MyGetAllParameters(event.get()), noErr) << row.name;
        EXPECT_EQ(R.labelOp, kOpIs) << row.name;
        EXPECT_EQ(R.label, row.label) << row.name;
        EXPECT_EQ(P(R.labelText), row.summary) << row.name;
        ASSERT_EQ(alerts.alerts().size(), row.alert ? 1u : 0u) << row.name;
        if (row.alert) {
            EXPECT_EQ(alerts.alerts()[0].text, "Invalid label name or index number.") << row.name;
            EXPECT_TRUE(alerts.alerts()[0].explanation.starts_with("\"")) << row.name;
        }
    }
    {
        // Both keywords: the negative one wins.
        FindEvent event;
        // kLb2 wins: its 3 reverses to 5 (Yellow) with kOpIsNot.
        event.Long(kLb1, 2).Long(kLb2, 3);
        ASSERT_EQ(MyGetAllParameters(event.get()), noErr);
        EXPECT_EQ(R.labelOp, kOpIsNot);
        EXPECT_EQ(R.label, 5);
        EXPECT_EQ(P(R.labelText), "label is not \"Yellow\"");
    }
    {
        // Another type: the general alert, the operator kept, label 0.
        ScopedAlertRecorder alerts;
        FindEvent event;
        // A date is neither number nor text. It triggers the general alert, label 0, and keeps
        // kOpIs.
        event.Date(kLb1);
        ASSERT_EQ(MyGetAllParameters(event.get()), noErr);
        EXPECT_EQ(R.labelOp, kOpIs);
        EXPECT_EQ(R.label, 0);
        ASSERT_EQ(alerts.alerts().size(), 1u);
        EXPECT_TRUE(alerts.alerts()[0].explanation.starts_with("You must specify"));
    }
}

// Points XDG_CONFIG_HOME into the test root so the labels file under seekwright is read. Lines of
// the form "color = name" rename a label. '#' lines and lines without '=' are ignored, spaces are
// trimmed, and the color matches regardless of case.
TEST_F(FinderParamsTest, RenamedLabelsAreReadAtEveryCommand) {
    const std::filesystem::path config = root_ / "config";
    std::filesystem::create_directories(config / "seekwright");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The temporary stream truncates the file, writes, and closes at the end of the statement, so
    // the next load sees the new text.
    auto write = [&](const char* text) { std::ofstream(config / "seekwright" / "labels") << text; };
    // Returns -1 when an alert was raised, which tells an unknown name apart from a real label 0.
    auto labelOf = [&](const char* name) {
        ScopedAlertRecorder alerts;
        FindEvent event;
        event.Text(kLb1, name);
        LoadLabelTable();
        EXPECT_EQ(MyGetAllParameters(event.get()), noErr) << name;
        return alerts.alerts().empty() ? R.label : -1;
    };
    write("# mine\norange = Urgent\n  RED=Hot  \nnot a line\n");
    EXPECT_EQ(labelOf("urgent"), 7);
    EXPECT_EQ(labelOf("Hot"), 6);
    EXPECT_EQ(labelOf("Orange"), -1);  // renamed: the old name is gone
    EXPECT_EQ(labelOf("Blue"), 4);
    // Rewriting the file drops the earlier renames: Urgent is unknown again and Orange is back.
    write("gray = Done\n");
    EXPECT_EQ(labelOf("Urgent"), -1);
    EXPECT_EQ(labelOf("Orange"), 7);
    EXPECT_EQ(labelOf("done"), 1);
    // Restores the variable, or unsets it if it was absent, so later tests see the original
    // environment.
    if (previous)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace intake_test
