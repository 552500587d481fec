// The scripting terminology table.

#include "params/Terminology.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Renders a code byte by byte from the high byte down, writing the byte 0xC4 as UTF-8 ƒ; e.g.
// 0xC473696C (keyWantSilence) gives "ƒsil".
std::string CodeText(OSType code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = static_cast<unsigned char>(code >> shift);
        if (c == 0xC4)
            s += "\xC6\x92";  // ƒ in UTF-8
        else
            s += static_cast<char>(c);
    }
    return s;
}

// Every keyword the find command takes, with the form its getter reads.
struct KeywordRow {
    const char* keyword;  // with "ƒ" standing for 0xC4
    // The form the table row must carry.
    TermValue value;
};

// The inverse of CodeText: each UTF-8 ƒ collapses to the byte 0xC4, the result must be four bytes,
// and they are packed first byte highest, so "ƒdsk" gives C4 64 73 6B.
OSType Code(const char* text) {
    std::string s(text);
    std::string roman;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "\xC6\x92") == 0) {
            roman += '\xC4';
            ++i;
        } else {
            roman += s[i];
        }
    }
    EXPECT_EQ(roman.size(), 4u) << text;
    OSType code = 0;
    for (char c : roman) code = (code << 8) | static_cast<unsigned char>(c);
    return code;
}

// The full expected set of keywords; the first test requires the table to hold exactly these and
// no others.
const KeywordRow kEveryKeyword[] = {
    {"ƒdsk", TermValue::kLocations},
    {"ƒold", TermValue::kLocations},
    {"Rslt", TermValue::kResultForm},
    {"nm01", TermValue::kTextList},
    {"nm02", TermValue::kTextList},
    {"nm03", TermValue::kTextList},
    {"nm04", TermValue::kTextList},
    {"nm05", TermValue::kTextList},
    {"nm06", TermValue::kTextList},
    {"nm07", TermValue::kTextList},
    {"nm08", TermValue::kTextList},
    {"nm09", TermValue::kTextList},
    {"nm10", TermValue::kTextList},
    {"nm11", TermValue::kTextList},
    {"nm12", TermValue::kTextList},
    {"ƒcr1", TermValue::kCodeList},
    {"ƒcr2", TermValue::kCodeList},
    {"ƒtp1", TermValue::kCodeList},
    {"ƒtp2", TermValue::kCodeList},
    {"Kind", TermValue::kKind},
    {"!Kin", TermValue::kKind},
    {"ƒlb1", TermValue::kLabel},
    {"ƒlb2", TermValue::kLabel},
    {"ƒsz1", TermValue::kNumber},
    {"ƒsz2", TermValue::kNumber},
    {"ƒsz3", TermValue::kNumber},
    {"ƒdc1", TermValue::kDate},
    {"ƒdc2", TermValue::kDate},
    {"ƒdc3", TermValue::kDate},
    {"ƒdc4", TermValue::kDate},
    {"ƒdm1", TermValue::kDate},
    {"ƒdm2", TermValue::kDate},
    {"ƒdm3", TermValue::kDate},
    {"ƒdm4", TermValue::kDate},
    {"ƒvs1", TermValue::kText},
    {"ƒvs2", TermValue::kText},
    {"ƒvs3", TermValue::kText},
    {"ƒvs4", TermValue::kText},
    {"ƒcm1", TermValue::kText},
    {"ƒcm2", TermValue::kText},
    {"ƒcm3", TermValue::kText},
    {"ƒcm4", TermValue::kText},
    {"ƒcm5", TermValue::kText},
    {"ƒcm6", TermValue::kText},
    {"ƒmax", TermValue::kNumber},
    {"invs", TermValue::kBoolean},
    {"ƒsub", TermValue::kBoolean},
    {"ƒfil", TermValue::kBoolean},
    {"ƒfol", TermValue::kBoolean},
    {"ƒdsp", TermValue::kBoolean},
    {"ƒres", TermValue::kBoolean},
    {"ƒsil", TermValue::kBoolean},
    {"seco", TermValue::kBoolean},
    {"minu", TermValue::kBoolean},
    {"hour", TermValue::kBoolean},
    {"time", TermValue::kBoolean},
    {"days", TermValue::kBoolean},
    {"mont", TermValue::kBoolean},
    {"year", TermValue::kBoolean},
    {"date", TermValue::kBoolean},
    // This system's own, marked as extensions.
    {"ƒhid", TermValue::kBoolean},
    {"ƒpri", TermValue::kBoolean},
};

// Checks the table both ways: each expected keyword resolves to a row of the right form, and each
// row is expected, unique and uniquely named.
TEST(Terminology, EveryKeywordHasExactlyOneTerm) {
    std::set<OSType> expected;
    for (const KeywordRow& row : kEveryKeyword) {
        OSType code = Code(row.keyword);
        expected.insert(code);
        const ParameterTerm* term = ParameterTermByKeyword(code);
        ASSERT_NE(term, nullptr) << row.keyword;
        EXPECT_EQ(term->value, row.value) << row.keyword;
    }
    // Together with the membership and uniqueness checks below, equal sizes mean the table and the
    // expected set hold the same keywords.
    EXPECT_EQ(FindParameterTerms().size(), expected.size());
    std::set<OSType> keywords;
    std::set<std::string> names;
    for (const ParameterTerm& term : FindParameterTerms()) {
        EXPECT_TRUE(expected.count(term.keyword)) << term.name;
        EXPECT_TRUE(keywords.insert(term.keyword).second) << term.name;
        EXPECT_EQ(term.extension, term.keyword == Code("ƒhid") || term.keyword == Code("ƒpri"))
            << term.name << ": only the walk's own options are extensions";
        // Names are compared lower-cased because name lookup ignores case (see "IN Folders"
        // below), so two names differing only in case would clash.
        std::string lower;
        for (const char* p = term.name; *p; ++p)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        EXPECT_TRUE(names.insert(lower).second) << term.name;
        // Every row needs a description, which the generated document prints in its meaning
        // column.
        EXPECT_NE(term.description, nullptr) << term.name;
    }
}

// Each value form fixes the descriptor types: the type sent, the list item type and the type
// requested from the event; a field not named for a form is left unchecked.
TEST(Terminology, DescriptorTypesMatchTheValueForm) {
    for (const ParameterTerm& term : FindParameterTerms()) {
        switch (term.value) {
            case TermValue::kLocations:
                EXPECT_EQ(term.sendType, typeAEList) << term.name;
                EXPECT_EQ(term.itemType, typeAlias) << term.name;
                EXPECT_EQ(term.requestedType, typeAEList) << term.name;
                break;
            case TermValue::kTextList:
            case TermValue::kCodeList:
                EXPECT_EQ(term.sendType, typeAEList) << term.name;
                EXPECT_EQ(term.itemType, typeChar) << term.name;
                break;
            case TermValue::kResultForm:
            case TermValue::kKind:
                EXPECT_EQ(term.sendType, typeEnumerated) << term.name;
                break;
            case TermValue::kBoolean:
                EXPECT_EQ(term.sendType, typeBoolean) << term.name;
                EXPECT_EQ(term.requestedType, typeBoolean) << term.name;
                break;
            case TermValue::kDate:
                EXPECT_EQ(term.sendType, typeLongDateTime) << term.name;
                break;
            case TermValue::kNumber:
                EXPECT_EQ(term.sendType, typeSInt32) << term.name;
                EXPECT_EQ(term.requestedType, typeChar) << term.name;
                break;
            case TermValue::kLabel:
                EXPECT_EQ(term.requestedType, typeWildCard) << term.name;
                break;
            case TermValue::kText:
                EXPECT_EQ(term.sendType, typeChar) << term.name;
                break;
        }
        // Any row not sent as a list must have item type 0, which CodeCell prints as an empty
        // cell.
        if (term.sendType != typeAEList) {
            EXPECT_EQ(term.itemType, 0u) << term.name;
        }
    }
}

// Lookup ignores case and blanks around the name, as "IN Folders" and "  name contains " show.
TEST(Terminology, LookupByName) {
    struct Row {
        const char* name;
        const char* keyword;
    } rows[] = {
        {"in disks", "ƒdsk"},
        {"in folders", "ƒold"},
        {"IN Folders", "ƒold"},
        {"  name contains ", "nm01"},
        {"name is", "nm11"},
        {"name is not", "nm12"},
        {"creator is", "ƒcr1"},
        {"file type is not", "ƒtp2"},
        {"kind is", "Kind"},
        {"label is", "ƒlb1"},
        {"size is less than", "ƒsz1"},
        {"size is", "ƒsz3"},
        {"date created is", "ƒdc1"},
        {"date modified is after", "ƒdm3"},
        {"version contains", "ƒvs3"},
        {"comments contain", "ƒcm1"},
        {"classic comments contain", "ƒcm3"},
        {"x comments do not contain", "ƒcm6"},
        {"maximum matches", "ƒmax"},
        {"result type", "Rslt"},
        {"invisibles", "invs"},
        {"subfolders", "ƒsub"},
        {"files", "ƒfil"},
        {"folders", "ƒfol"},
        {"display", "ƒdsp"},
        {"results", "ƒres"},
        {"silence", "ƒsil"},
        {"seconds", "seco"},
        {"time", "time"},
        {"date", "date"},
    };
    for (const Row& row : rows) {
        const ParameterTerm* term = ParameterTermByName(row.name);
        ASSERT_NE(term, nullptr) << row.name;
        EXPECT_EQ(term->keyword, Code(row.keyword)) << row.name;
    }
    // "name" and "in disk" are prefixes of real names and still fail, so a name must match whole.
    EXPECT_EQ(ParameterTermByName("name"), nullptr);
    EXPECT_EQ(ParameterTermByName(""), nullptr);
    EXPECT_EQ(ParameterTermByName("in disk"), nullptr);
    // An unknown code gives nullptr rather than any row.
    EXPECT_EQ(ParameterTermByKeyword(FourCC("zzzz")), nullptr);
}

// Each named constant is the keyword of the row with that name; the last two lines pin two
// constants to their codes.
TEST(Terminology, KeywordConstantsAreTheTableRows) {
    struct Row {
        AEKeyword constant;
        const char* name;
    } rows[] = {
        {keySearchDisks, "in disks"},
        {keySearchFolders, "in folders"},
        {keyResultType, "result type"},
        {keyMaxMatches, "maximum matches"},
        {keyWantInvisibles, "invisibles"},
        {keyWantSubfolders, "subfolders"},
        {keyWantFiles, "files"},
        {keyWantFolders, "folders"},
        {keyWantDisplay, "display"},
        {keyWantResults, "results"},
        {keyWantSilence, "silence"},
        {keyWantSeconds, "seconds"},
        {keyWantMinutes, "minutes"},
        {keyWantHours, "hours"},
        {keyWantTime, "time"},
        {keyWantDays, "days"},
        {keyWantMonths, "months"},
        {keyWantYears, "years"},
        {keyWantDate, "date"},
    };
    for (const Row& row : rows) {
        const ParameterTerm* term = ParameterTermByKeyword(row.constant);
        ASSERT_NE(term, nullptr) << row.name;
        EXPECT_STREQ(term->name, row.name);
    }
    EXPECT_EQ(keySearchDisks, Code("ƒdsk"));
    // 0xC4 followed by the bytes of "sil", the ƒsil row.
    EXPECT_EQ(keyWantSilence, 0xC4'73'69'6Cu);
}

// Result forms and kinds are two separate enumerator lists, and each lookup takes the list to
// search.
TEST(Terminology, Enumerators) {
    struct Row {
        const char* name;
        OSType code;
    } forms[] = {{"hfs path", FourCC("path")},
                 {"posix path", FourCC("pat2")},
                 {"name", FourCC("name")},
                 {"alias", FourCC("alis")},
                 {"file specification", FourCC("file")}};
    // There are exactly these five forms, each found by name and found back by code as the same
    // element.
    ASSERT_EQ(ResultFormTerms().size(), std::size(forms));
    for (const Row& row : forms) {
        const EnumeratorTerm* term = EnumeratorByName(ResultFormTerms(), row.name);
        ASSERT_NE(term, nullptr) << row.name;
        EXPECT_EQ(term->code, row.code) << row.name;
        EXPECT_EQ(EnumeratorByCode(ResultFormTerms(), row.code), term) << row.name;
    }
    // Name lookup here ignores case as well.
    EXPECT_EQ(EnumeratorByName(ResultFormTerms(), "POSIX Path")->code, FourCC("pat2"));
    const char* kinds[] = {"APPL", "INIT", "alis", "cdev", "clip",
                           "docu", "font", "letr", "sfil", "stat"};
    // There are exactly these ten kinds, each found by its code.
    ASSERT_EQ(KindTerms().size(), std::size(kinds));
    for (const char* kind : kinds)
        EXPECT_NE(EnumeratorByCode(KindTerms(), Code(kind)), nullptr) << kind;
    EXPECT_EQ(EnumeratorByName(KindTerms(), "application")->code, FourCC("APPL"));
    // "folder" is not a kind name, so it gives nullptr.
    EXPECT_EQ(EnumeratorByName(KindTerms(), "folder"), nullptr);
}

// Reply terms must not collide with each other or with any parameter, by keyword or by name, so no
// keyword or name resolves to both a parameter and a reply item.
TEST(Terminology, ReplyTermsAreUniqueAndApartFromTheParameters) {
    std::set<OSType> keywords;
    std::set<std::string> names;
    for (const ReplyTerm& term : FindReplyTerms()) {
        EXPECT_TRUE(keywords.insert(term.keyword).second) << term.name;
        EXPECT_TRUE(names.insert(term.name).second) << term.name;
        EXPECT_EQ(ParameterTermByKeyword(term.keyword), nullptr) << term.name;
        EXPECT_EQ(ParameterTermByName(term.name), nullptr) << term.name;
        // ReplyTermByKeyword returns the table element itself, compared by address.
        EXPECT_EQ(ReplyTermByKeyword(term.keyword), &term) << term.name;
        // A reply term has an item type exactly when it is a list.
        EXPECT_EQ(term.itemType != 0, term.type == typeAEList) << term.name;
    }
    struct Row {
        AEKeyword constant;
        const char* name;
    } rows[] = {{keyItemsMatched, "items matched"},
                {keySearchAborted, "aborted"},
                {keyUnreadableCount, "unreadable folder count"},
                {keyUnreadableFolders, "unreadable folders"},
                {keyUnreadableErrors, "unreadable folder errors"}};
    // The five constants cover the whole reply table.
    EXPECT_EQ(FindReplyTerms().size(), std::size(rows));
    for (const Row& row : rows) {
        const ReplyTerm* term = ReplyTermByKeyword(row.constant);
        ASSERT_NE(term, nullptr) << row.name;
        EXPECT_STREQ(term->name, row.name);
    }
}

// ParameterTermByKey takes either a name or a four-character code, with ƒ written in UTF-8.
TEST(Terminology, LookupByKeyAndEnumeratorWords) {
    struct Row {
        const char* key;
        const char* name;  // nullptr: unknown
    } rows[] = {
        {"name contains", "name contains"},
        {"nm01", "name contains"},
        {"\xC6\x92old", "in folders"},  // "ƒold" as UTF-8
        {"Rslt", "result type"},
        {"year", "years"},
        {"time", "time"},
        {"!Kin", "kind is not"},
        {"nm1", nullptr},
        {"\xC6\x92olds", nullptr},
        {"zzzz", nullptr},
    };
    // "year" is only a code (its row is named "years"), "time" is both the name and the code of
    // one row, and "nm1" or a five-character key matches nothing.
    for (const Row& row : rows) {
        const ParameterTerm* term = ParameterTermByKey(row.key);
        if (row.name == nullptr) {
            EXPECT_EQ(term, nullptr) << row.key;
        } else {
            ASSERT_NE(term, nullptr) << row.key;
            EXPECT_STREQ(term->name, row.name) << row.key;
        }
    }
    // Short words such as "posix-path" and "SPEC" (case ignored) name result forms, while kinds
    // answer only to their full names.
    EXPECT_EQ(EnumeratorByName(ResultFormTerms(), "posix-path")->code, FourCC("pat2"));
    EXPECT_EQ(EnumeratorByName(ResultFormTerms(), "SPEC")->code, FourCC("file"));
    EXPECT_EQ(EnumeratorByName(KindTerms(), "alias-file")->code, FourCC("alis"));
    EXPECT_EQ(EnumeratorByName(KindTerms(), "alias"), nullptr) << "kinds have no short words";
    // FourCharCodeFromText turns UTF-8 text into four single bytes; it fails for a character with
    // no one-byte form and for text of three characters.
    OSType code = 0;
    EXPECT_TRUE(FourCharCodeFromText("\xC6\x92sub", &code));
    EXPECT_EQ(code, keyWantSubfolders);
    EXPECT_FALSE(FourCharCodeFromText("\xD0\x96uk!", &code)) << "no Mac OS Roman form";
    EXPECT_FALSE(FourCharCodeFromText("abc", &code));
}

// The command line finds each row by its option, by its name with dashes and
// (yes/no options) by their "no-" forms: no two rows may share any of them.
TEST(Terminology, OptionsAreUniqueAndEveryRowSaysWhatItIs) {
    // Turns a name into its command-line spelling, blanks to dashes and letters lower-cased: "in
    // folders" becomes "in-folders".
    auto dashed = [](std::string name) {
        for (char& c : name) c = c == ' ' ? '-' : static_cast<char>(std::tolower(c));
        return name;
    };
    std::map<std::string, std::string> owner;  // spelling -> row
    std::set<char> shortOptions;
    for (const ParameterTerm& term : FindParameterTerms()) {
        ASSERT_NE(term.option, nullptr) << term.name;
        // A set, so an option spelt like its dashed name counts once and is not reported as
        // clashing with itself.
        std::set<std::string> spellings = {term.option, dashed(term.name)};
        // Yes/no rows also claim both "no-" forms.
        if (term.value == TermValue::kBoolean) {
            spellings.insert(std::string("no-") + term.option);
            spellings.insert("no-" + dashed(term.name));
        }
        for (const std::string& spelling : spellings) {
            // emplace keeps the first owner, so a clash message names both rows.
            auto [it, added] = owner.emplace(spelling, term.name);
            EXPECT_TRUE(added) << spelling << " names " << it->second << " and " << term.name;
        }
        if (term.shortOption != 0) {
            // Single-letter options must be unique too; 0 means the row has none.
            EXPECT_TRUE(shortOptions.insert(term.shortOption).second) << term.name;
        }
        // Criteria carry their operator and summary words; the walk's options
        // and the date fields have no operator; every row but the locations
        // has words for the summary.
        const bool criterion = term.criteria != kFeedsNoCriterion &&
                               term.group != TermGroup::kDateField &&
                               term.group != TermGroup::kOption;
        EXPECT_EQ(term.op != kOpNone, criterion) << term.name;
        EXPECT_EQ(term.summary == nullptr, term.group == TermGroup::kLocation) << term.name;
    }
}

// The rows of one criterion stand together, so that a getter probes them in
// table order (ParameterTermsOf), and each criterion has its rows.
TEST(Terminology, RowsOfACriterionStandTogether) {
    // Walks the criterion bits from 1, doubling, up to kCriterionComments; the cast keeps bit a
    // UInt16 after the shift.
    for (UInt16 bit = 1; bit <= kCriterionComments; bit = static_cast<UInt16>(bit << 1)) {
        const auto criterion = static_cast<TermCriterion>(bit);
        std::size_t feeding = 0;
        for (const ParameterTerm& term : FindParameterTerms()) {
            // Counts, over the whole table, the rows feeding this criterion that are not date
            // fields.
            if ((term.criteria & criterion) != 0 && term.group != TermGroup::kDateField) ++feeding;
        }
        const std::span<const ParameterTerm> rows = ParameterTermsOf(criterion);
        EXPECT_GT(feeding, 0u) << "criterion bit " << bit;
        // The date fields feed both date criteria but stand in a group of their own.
        std::size_t fields = 0;
        for (const ParameterTerm& term : rows) {
            EXPECT_NE(term.criteria & criterion, 0) << term.name;
            if (term.group == TermGroup::kDateField) ++fields;
        }
        // With the date fields taken away, the span must be as long as the count over the whole
        // table, so every feeding row lies inside the one span.
        EXPECT_EQ(rows.size() - fields, feeding) << "criterion bit " << bit;
    }
    const std::span<const ParameterTerm> names = ParameterTermsOf(kCriterionName);
    // The name criterion has twelve rows, nm01 to nm12 in the table above.
    ASSERT_EQ(names.size(), 12u);
    EXPECT_STREQ(names.front().name, "name contains") << "probing order";
    EXPECT_STREQ(names.back().name, "name is not") << "\"is\" and \"is not\" are probed last";
    // For size, the exact-match row comes first in the span.
    EXPECT_EQ(ParameterTermsOf(kCriterionSize).front().op, kOpIs) << "exactly is probed first";
}

// docs/terminology.md holds the table in readable form, generated from the
// rows: SW_UPDATE_DOCS=1 rewrites its generated part, otherwise it must match.
std::string CodeCell(OSType code) {
    // Code 0 (no item type or no requested type) leaves the cell empty; any other code is shown as
    // `'code'` through CodeText.
    return code == 0 ? std::string() : "`'" + CodeText(code) + "'`";
}

// The words shown in the value column of the document.
const char* ValueWords(TermValue value) {
    switch (value) {
        case TermValue::kLocations:
            return "locations";
        case TermValue::kResultForm:
            return "result form";
        case TermValue::kTextList:
            return "text list";
        case TermValue::kCodeList:
            return "code list";
        case TermValue::kKind:
            return "kind";
        case TermValue::kLabel:
            return "label";
        case TermValue::kNumber:
            return "number";
        case TermValue::kDate:
            return "date";
        case TermValue::kText:
            return "text";
        case TermValue::kBoolean:
            return "boolean";
    }
    // Reached only for a value outside the listed enumerators, which leaves the cell empty.
    return "";
}

// Builds the generated part of the document: one table per parameter group, then the reply terms,
// the result forms and the kinds.
std::string GeneratedTerminology() {
    std::string doc;
    bool first = true;
    // first forces a heading for the first row whatever its group; after that a heading is written
    // each time the group changes, so a group split apart in the table would appear twice.
    TermGroup group{};
    for (const ParameterTerm& term : FindParameterTerms()) {
        if (first || term.group != group) {
            doc += std::string(first ? "" : "\n") + "### " + TermGroupTitle(term.group) +
                   "\n\n"
                   "| name | keyword | option | value | sent as | list items | read as | meaning "
                   "|\n"
                   "|---|---|---|---|---|---|---|---|\n";
            group = term.group;
            first = false;
        }
        // Boolean rows show their negated spelling as --[no-]option.
        std::string option = term.value == TermValue::kBoolean ? "`--[no-]" : "`--";
        option += std::string(term.option) + "`";
        // Appended only when the row has a single-letter option.
        if (term.shortOption != 0) option += std::string(", `-") + term.shortOption + "`";
        // The columns follow the header's order, and extension rows have their meaning prefixed.
        doc += std::string("| ") + term.name + " | " + CodeCell(term.keyword) + " | " + option +
               " | " + ValueWords(term.value) + " | " + CodeCell(term.sendType) + " | " +
               CodeCell(term.itemType) + " | " + CodeCell(term.requestedType) + " | " +
               (term.extension ? "*extension:* " : "") + term.description + " |\n";
    }
    doc +=
        "\n### The reply's outcome\n\n"
        "| name | keyword | type | list items | meaning |\n"
        "|---|---|---|---|---|\n";
    for (const ReplyTerm& term : FindReplyTerms())
        doc += std::string("| ") + term.name + " | " + CodeCell(term.keyword) + " | " +
               CodeCell(term.type) + " | " + CodeCell(term.itemType) + " | " + term.description +
               " |\n";
    doc +=
        "\n### Result forms (`'Rslt'`)\n\n"
        "| name | code | short word | meaning |\n"
        "|---|---|---|---|\n";
    for (const EnumeratorTerm& form : ResultFormTerms())
        doc += std::string("| ") + form.name + " | " + CodeCell(form.code) + " | `" +
               form.shortName + "` | " + form.description + " |\n";
    doc +=
        "\n### Kinds (`'Kind'`, `'!Kin'`)\n\n"
        "| name | code | meaning |\n"
        "|---|---|---|\n";
    for (const EnumeratorTerm& kind : KindTerms())
        doc += std::string("| ") + kind.name + " | " + CodeCell(kind.code) + " | " +
               kind.description + " |\n";
    return doc;
}

TEST(Terminology, DocumentIsGeneratedFromTheTable) {
    // Located relative to SW_TEST_DATA, so the test reads the document from the source tree.
    const std::string path = std::string(SW_TEST_DATA) + "/../../docs/terminology.md";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    const std::string begin = "<!-- generated from params/Terminology.cpp: begin -->\n";
    const std::string end = "<!-- generated from params/Terminology.cpp: end -->\n";
    // Both markers must be present; text outside them is left as it is.
    const std::size_t from = doc.find(begin);
    const std::size_t to = doc.find(end);
    ASSERT_NE(from, std::string::npos) << "no generated part in " << path;
    ASSERT_NE(to, std::string::npos) << "no end of the generated part in " << path;
    const std::string generated = GeneratedTerminology();
    // The text between the two markers, with the begin marker excluded.
    const std::string current = doc.substr(from + begin.size(), to - from - begin.size());
    // Any value of SW_UPDATE_DOCS, even an empty one, rewrites the part between the markers and
    // skips the comparison, and only a part that differs is rewritten.
    if (current != generated && std::getenv("SW_UPDATE_DOCS") != nullptr) {
        doc.replace(from + begin.size(), to - from - begin.size(), generated);
        std::ofstream(path) << doc;
        return;
    }
    // Without the variable, a difference fails the test with a hint on how to regenerate the
    // document.
    EXPECT_EQ(current, generated)
        << "docs/terminology.md differs from the table; run test_params with SW_UPDATE_DOCS=1";
}

}  // namespace
