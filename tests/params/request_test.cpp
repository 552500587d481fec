// The request: (name or keyword, value) pairs to the find event, on a fixture
// with its own volumes (IntakeFixture.h).

#include "params/Request.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "IntakeFixture.h"
#include "platform/DateTimeUtils.h"
#include "platform/Memory.h"
#include "support/Fixtures.h"

namespace intake_test {
namespace {

// Availability predicate for RequestRules: answering 1 for every keyword means no parameter is
// ever refused for belonging to an untested criterion.
Boolean EveryCriterion(AEKeyword) {
    return 1;
}
// The opposite predicate treats every criterion as unavailable, so only parameters that feed no
// criterion get through, as the untested-criteria tests below show.
Boolean NoCriterion(AEKeyword) {
    return 0;
}

// The two rule sets differ only for a folder or volume that does not exist: kRefuse fails the
// build with a sentence, while kLeave passes it on as a colon path, e.g. ".../Docs/Gone/Deeper"
// becomes "TestDisk:Docs:Gone:Deeper".
const RequestRules kRefuse{MissingLocations::kRefuse, EveryCriterion};
const RequestRules kLeave{MissingLocations::kLeaveToTheSearch, EveryCriterion};

// Text and Word are distinct forms that are parsed differently: the word "3" becomes the number 3
// and the word "false" a truth value, while the text "3" stays text and the text "true" is refused
// where a truth value is wanted.
ParameterValue Text(const std::string& s) {
    return ParameterValue::FromText(s);
}
ParameterValue Word(const std::string& s) {
    return ParameterValue::FromWord(s);
}

// Owns one event descriptor and disposes it when the scope ends, so a failed ASSERT or an early
// return in Built does not leave the event behind.
struct Event {
    AppleEvent e{typeNull, nullptr};
    ~Event() { AEDisposeDesc(&e); }
};

// Renders a descriptor as AEPrintDescToText prints it; the text it allocates is released with
// std::free, and a failed print returns a marker no table expects, so it shows up as a mismatch.
std::string Printed(const AEDesc& desc) {
    char* text = nullptr;
    if (AEPrintDescToText(&desc, &text) != noErr || text == nullptr) return "<unprintable>";
    std::string printed = text;
    std::free(text);
    return printed;
}

// The parameter `keyword` of the event `parameters` make, printed; the
// problem's sentence when there is no event.
std::string Built(const std::vector<NamedParameter>& parameters, AEKeyword keyword,
                  const RequestRules& rules = kRefuse) {
    Event event;
    std::string problem;
    // The "refused: " prefix keeps refusals apart from printed values, which is how the table
    // tests below tell the two kinds of row apart.
    if (!BuildFindEvent(parameters, rules, &event.e, &problem)) return "refused: " + problem;
    AEDesc value{typeNull, nullptr};
    // typeWildCard fetches the parameter in whatever type it was stored, so the printed form shows
    // the type BuildFindEvent chose (bool(0), utxt(...), a list); a keyword the event lacks gives
    // "<absent>".
    if (AEGetParamDesc(&event.e, keyword, typeWildCard, &value) != noErr) return "<absent>";
    const std::string printed = Printed(value);
    // Event owns only the event, so the fetched parameter is disposed here after printing.
    AEDisposeDesc(&value);
    return printed;
}

std::string Flattened(const AppleEvent& event) {
    // The buffer is sized with AESizeOfFlattenedDesc before flattening, so the whole event,
    // attributes and parameters alike, becomes one byte string that can be compared with ==.
    std::string bytes(static_cast<std::size_t>(AESizeOfFlattenedDesc(&event)), '\0');
    Size written = 0;
    EXPECT_EQ(AEFlattenDesc(&event, bytes.data(), Size(bytes.size()), &written), noErr);
    return bytes;
}

// The event with its return ID made 0, which every event has its own of.
std::string Comparable(AppleEvent* event) {
    const SInt16 zero = 0;
    // The return ID is overwritten on the event itself before flattening; after that, two events
    // with the same parameters flatten to the same bytes.
    EXPECT_EQ(AEPutAttributePtr(event, keyReturnIDAttr, typeSInt16, &zero, sizeof zero), noErr);
    return Flattened(*event);
}

using RequestTest = IntakeTest;

// Both vectors ask for the same search in different spellings; equal flattened events show that
// names, keywords, case and value forms all end up as one event.
TEST_F(RequestTest, OneRequestOneEventWhateverTheOrder) {
    const std::string docs = (root_ / "disk/Docs").string();
    // Names only: "name contains" twice (its items collect into the list a, b), "maximum matches"
    // twice as words (the last, 5, wins), and a truth value given directly.
    const std::vector<NamedParameter> one = {
        {"name contains", Text("a")},   {"subfolders", ParameterValue::FromBool(true)},
        {"in folders", Text(docs)},     {"name contains", Text("b")},
        {"maximum matches", Word("3")}, {"maximum matches", Word("5")},
        {"result type", Text("posix")},
    };
    // Keywords and other spellings: ƒ written in UTF-8, an integer 5, the list a, b given whole,
    // the folder with a trailing slash, and an upper-case name with the word true.
    const std::vector<NamedParameter> other = {
        {"Rslt", Text("pat2")},
        {"\xC6\x92max", ParameterValue::FromInteger(5)},
        {"nm01", ParameterValue::FromList({Text("a"), Text("b")})},
        {"\xC6\x92old", ParameterValue::FromList({Text(docs + "/")})},
        {"SUBFOLDERS", Word("true")},
    };
    Event a, b;
    std::string problem;
    // ASSERT stops the test on a refusal and streams the problem sentence, since the byte
    // comparison below would then mean nothing.
    ASSERT_TRUE(BuildFindEvent(one, kRefuse, &a.e, &problem)) << problem;
    ASSERT_TRUE(BuildFindEvent(other, kRefuse, &b.e, &problem)) << problem;
    EXPECT_EQ(Comparable(&a.e), Comparable(&b.e))
        << "lists collect, single values take the last, keys and spellings do not matter";
    // Built rebuilds from 'one' alone and prints single parameters, confirming the merge rules
    // directly rather than only through equality.
    EXPECT_EQ(Built(one, FourCC("nm01")), "[\"a\", \"b\"]");
    EXPECT_EQ(Built(one, keyMaxMatches), "5");
}

// Each row sends one parameter and checks either the exact printed value or that the refusal
// sentence contains a fragment.
TEST_F(RequestTest, ValueFormsAndTheirRefusals) {
    struct Row {
        const char* name;
        const char* key;
        ParameterValue value;
        const char* expected;  // printed parameter, or "refused: " and a part of the sentence
    };
    // Boundaries: 4294967296 is 2^32, one past a 32-bit label; -2147483648 is the smallest SInt32
    // and is accepted, while -2147483649, one below, is refused; a code with ƒ counts as four
    // characters; an escape character appears escaped as \x1B in the sentence.
    const Row rows[] = {
        {"word of digits is a label number", "label is", Word("3"), "3"},
        {"text of digits stays text", "label is", Text("3"), "\"3\""},
        {"word that is a name", "label is", Word("Red"), "\"Red\""},
        {"label beyond 32 bits", "label is", Word("4294967296"), "refused: out of range"},
        {"word true", "files", Word("false"), "bool(0)"},
        {"text true is not a truth value", "files", Text("true"),
         "refused: 'files' takes true or false, not the text 'true'"},
        {"negative number", "maximum matches", Word("-1"), "-1"},
        {"number with blanks", "maximum matches", Word(" 5"), "refused: takes a whole number"},
        {"smallest long", "size is", ParameterValue::FromInteger(-2147483648LL), "-2147483648"},
        {"below it", "size is", ParameterValue::FromInteger(-2147483649LL), "refused: range"},
        {"code of three", "file type is", Text("abc"), "refused: four-character codes"},
        {"code with f-hook", "creator is",
         Text("\xC6\x92"
              "abc"),
         "[\"\xC6\x92"
         "abc\"]"},
        {"non-Roman name", "name is", Text("\xD0\x96"), "[utxt(\"\xD0\x96\")]"},
        {"bytes for a name", "name is", ParameterValue::FromBytes("a\xFF"),
         "[utxt(\xC2\xAB"
         "6100FFDC\xC2\xBB)]"},
        {"nested list", "name is", ParameterValue::FromList({ParameterValue::FromList({})}),
         "refused: not a list holding a list"},
        {"empty list", "name is", ParameterValue::FromList({}), "[]"},
        {"kind by code", "kind is not", Text("wxyz"), "wxyz"},
        {"result code of the table", "result type", Text("alis"), "alis"},
        {"result code outside it", "result type", Text("wxyz"),
         "refused: unknown result form 'wxyz'"},
        {"other type", "version is", ParameterValue::Other("D-Bus type 'd'"),
         "refused: 'version is' takes text, not a value of D-Bus type 'd'"},
        {"unknown key", "colour", Text("red"), "refused: unknown parameter 'colour'"},
        {"control characters shown, not sent to a terminal", "maximum matches", Word("\x1B[2J"),
         "refused: not the text '\\x1B[2J'"},
        {"unknown keyword", "zzzz", Text("red"), "refused: unknown parameter 'zzzz'"},
    };
    for (const Row& row : rows) {
        // A row's key may be a name or a four-character code; an unknown key has no term, so
        // keyword 0 is passed and only the refusal is checked.
        const ParameterTerm* term = ParameterTermByKey(row.key);
        const AEKeyword keyword = term != nullptr ? term->keyword : 0;
        const std::string got = Built({{row.key, row.value}}, keyword);
        const std::string expected = row.expected;
        // substr(9) drops the nine characters of "refused: ", so a row fixes only a fragment of
        // the sentence and the wording around it may change.
        if (expected.starts_with("refused: ")) {
            EXPECT_TRUE(got.starts_with("refused: ")) << row.name << ": " << got;
            EXPECT_NE(got.find(expected.substr(9)), std::string::npos) << row.name << ": " << got;
        } else {
            EXPECT_EQ(got, expected) << row.name;
        }
    }
}

// Expected values come from the platform's own conversions, so the table holds seconds in the
// local zone of the machine running the test.
TEST_F(RequestTest, DatesAreIsoTextOrSecondsAndImpossibleOnesAreRefused) {
    // Calendar fields go through LongDateToSeconds as a local time, and the count comes back as
    // decimal text to compare with what the event carries.
    auto local = [](int y, int mo, int d, int h, int mi, int s) {
        LongDateRec date{};
        date.year = SInt16(y), date.month = SInt16(mo), date.day = SInt16(d);
        date.hour = SInt16(h), date.minute = SInt16(mi), date.second = SInt16(s);
        LongDateTime seconds = 0;
        LongDateToSeconds(&date, &seconds);
        return std::to_string(seconds);
    };
    // A zone: the moment's local time, by the rules the platform applies.
    auto fromUtc = [&](int y, int mo, int d, int h, int mi) {
        // The UTC fields are first turned into seconds with local(), then split into UTCDateTime
        // parts: the bits above 32 into highSeconds, the low 32 bits into lowSeconds, fraction 0.
        const LongDateTime utc = std::stoll(local(y, mo, d, h, mi, 0));
        UTCDateTime moment{UInt16(std::uint64_t(utc) >> 32), UInt32(utc), 0};
        LocalDateTime there{};
        EXPECT_EQ(ConvertUTCToLocalDateTime(&moment, &there), noErr);
        // highSeconds is read as signed before the shift, so a result before the epoch keeps its
        // negative sign when the parts are joined.
        return std::to_string((std::int64_t(SInt16(there.highSeconds)) << 32) | there.lowSeconds);
    };
    struct Row {
        const char* text;
        std::string seconds;  // empty: refused
    };
    // Offsets are subtracted to reach UTC: 13:45 at +02:00 is 11:45 UTC, and 13:45 at -01:30 is
    // 15:15 UTC. Fractions are dropped (.250 still gives second 7). The refused rows are: a leap
    // day in a non-leap year, month 13, day 31 of a 30-day month, hour 24, an hour without
    // minutes, a zone on a bare date, one-digit fields, a 25-hour offset, a dot without digits, a
    // word and empty text.
    const Row rows[] = {
        {"2024-05-01", local(2024, 5, 1, 0, 0, 0)},
        {"2024-05-01T13:45", local(2024, 5, 1, 13, 45, 0)},
        {"2024-05-01 13:45:07", local(2024, 5, 1, 13, 45, 7)},
        {"2024-05-01T13:45:07.250", local(2024, 5, 1, 13, 45, 7)},
        {"2024-02-29T00:00:00", local(2024, 2, 29, 0, 0, 0)},
        {"1900-03-01", local(1900, 3, 1, 0, 0, 0)},
        {"2024-05-01T13:45:00Z", fromUtc(2024, 5, 1, 13, 45)},
        {"2024-05-01T13:45:00+02:00", fromUtc(2024, 5, 1, 11, 45)},
        {"2024-05-01T13:45-0130", fromUtc(2024, 5, 1, 15, 15)},
        {"2023-02-29", ""},
        {"2024-13-01", ""},
        {"2024-04-31", ""},
        {"2024-05-01T24:00", ""},
        {"2024-05-01T13", ""},
        {"2024-05-01Z", ""},
        {"2024-5-1", ""},
        {"2024-05-01T13:45:00+25:00", ""},
        {"2024-05-01T13:45:00.", ""},
        {"yesterday", ""},
        {"", ""},
    };
    // The seconds a date parameter carries, or the sentence that refused it.
    auto seconds = [](const ParameterValue& value) {
        Event event;
        std::string problem;
        const std::vector<NamedParameter> parameters = {{"date modified is", value}};
        // On refusal the problem sentence is returned in place of seconds, so one string serves
        // both kinds of row.
        if (!BuildFindEvent(parameters, kRefuse, &event.e, &problem)) return problem;
        LongDateTime carried = 0;
        DescType type = 0;
        Size size = 0;
        // The parameter is asked for as typeLongDateTime and the returned type is checked, so the
        // carried value is read as seconds.
        EXPECT_EQ(AEGetParamPtr(&event.e, FourCC("\304dm1"), typeLongDateTime, &type, &carried,
                                sizeof carried, &size),
                  noErr);
        EXPECT_EQ(type, typeLongDateTime);
        return std::to_string(carried);
    };
    for (const Row& row : rows) {
        const std::string got = seconds(Text(row.text));
        if (row.seconds.empty()) {
            // Any refusal passes if its sentence contains "is not a date".
            EXPECT_NE(got.find("is not a date"), std::string::npos) << row.text << ": " << got;
        } else {
            EXPECT_EQ(got, row.seconds) << row.text;
        }
    }
    // A whole number is Unix seconds (UTC): the same moment as the text with Z.
    EXPECT_EQ(seconds(ParameterValue::FromInteger(0)), seconds(Text("1970-01-01T00:00:00Z")));
    // 1'714'521'600 is 19,844 days of 86,400 seconds, so it must equal the text at midnight UTC on
    // that day.
    EXPECT_EQ(seconds(ParameterValue::FromInteger(1'714'521'600)),
              seconds(Text("2024-05-01T00:00:00Z")));
    // A negative count, one day of 86,400 seconds before the epoch, is accepted.
    EXPECT_EQ(seconds(ParameterValue::FromInteger(-86'400)), seconds(Text("1969-12-31T00:00:00Z")));
    // A count far outside what a date can carry is refused; only the word "not" is checked in the
    // sentence.
    EXPECT_NE(seconds(ParameterValue::FromInteger(INT64_MAX)).find("not"), std::string::npos);
}

// The rows check the start of what "in folders" or "in disks" prints under both rule sets; the
// second half checks that differently spelt paths give one alias.
TEST_F(RequestTest, LocationsByPathNameOrColonPathAndWhatNamesNothing) {
    const std::string docs = (root_ / "disk/Docs").string();
    // Two levels under Docs that the fixture does not create.
    const std::string missing = docs + "/Gone/Deeper";
    struct Row {
        const char* name;
        const char* key;
        ParameterValue value;
        const RequestRules& rules;
        const char* expected;  // the start of the printed list, or "refused: ..."
    };
    // A path as text or bytes, and a volume name, resolve to aliases; a colon path is passed on as
    // text; relative paths are refused even under kLeave, with different wording for text and
    // bytes; a NUL and a number are refused under either rule set.
    const Row rows[] = {
        {"a folder", "in folders", Text(docs), kRefuse, "[alis("},
        {"bytes", "in folders", ParameterValue::FromBytes(docs), kRefuse, "[alis("},
        {"a colon path", "in folders", Text("TestDisk:Docs:"), kRefuse, "[\"TestDisk:Docs:\"]"},
        {"a volume by name", "in disks", Word("OtherDisk"), kRefuse, "[alis("},
        {"missing, refused", "in folders", Text(missing), kRefuse, "refused: no such folder"},
        {"missing, left to the search", "in folders", Text(missing), kLeave,
         "[\"TestDisk:Docs:Gone:Deeper\"]"},
        {"no such volume, refused", "in disks", Text("NoDisk"), kRefuse,
         "refused: no mounted volume is named 'NoDisk'"},
        {"no such volume, left to the search", "in disks", Text("NoDisk"), kLeave, "[\"NoDisk:\"]"},
        {"a relative path", "in folders", Text("Docs"), kLeave,
         "refused: absolute POSIX paths or colon paths"},
        {"relative bytes", "in folders", ParameterValue::FromBytes("Docs"), kLeave,
         "refused: must be an absolute POSIX path or a colon path"},
        // A result's colon path through a name that is not UTF-8 (D-Bus gives
        // it back as bytes): its byte escaped as the catalog shows it.
        {"a colon path in bytes", "in folders", ParameterValue::FromBytes("TestDisk:d\xFE:"),
         kLeave,
         "[utxt(\xC2\xAB"
         "54006500"},
        {"a NUL", "in folders", Text(docs + std::string("\0x", 2)), kLeave, "refused: NUL"},
        {"a number", "in folders", ParameterValue::FromInteger(1), kLeave,
         "refused: takes paths (text or bytes), not the number 1"},
    };
    for (const Row& row : rows) {
        // Every key here is a known name, so the term is dereferenced without a check.
        const std::string got =
            Built({{row.key, row.value}}, ParameterTermByKey(row.key)->keyword, row.rules);
        // A row passes if the output begins with its expected text or, for a refusal, if the
        // fragment after "refused: " occurs anywhere in the sentence.
        EXPECT_TRUE(got.starts_with(row.expected) ||
                    (std::string(row.expected).starts_with("refused: ") &&
                     got.find(std::string(row.expected).substr(9)) != std::string::npos))
            << row.name << ": " << got;
    }

    // An alias made from the path is the one made from the folder's
    // FSSpec, however the path is spelt.
    FSRef ref;
    FSSpec spec;
    AliasHandle fromSpec = nullptr;
    // The reference alias is built path, then FSRef, then FSSpec, then NewAlias, independently of
    // BuildFindEvent.
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(docs.c_str()), &ref, nullptr), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    ASSERT_EQ(NewAlias(nullptr, &spec, &fromSpec), noErr);
    AEDesc expected{typeNull, nullptr};
    // It is wrapped in a one-item list so that its printed form matches a whole "in folders"
    // parameter.
    ASSERT_EQ(AECreateList(nullptr, 0, false, &expected), noErr);
    ASSERT_EQ(AEPutPtr(&expected, 0, typeAlias, *fromSpec, GetHandleSize(fromSpec)), noErr);
    DisposeHandle(fromSpec);
    // A plain path, a trailing slash, a ".." and "." detour, and a doubled slash must all print
    // the same alias list.
    for (const std::string& spelling : {docs, docs + "/", docs + "/../Docs/.", docs + "//"}) {
        EXPECT_EQ(Built({{"in folders", Text(spelling)}}, keySearchFolders), Printed(expected))
            << spelling;
    }
    AEDisposeDesc(&expected);
}

// Checks FSNewAliasFromPath byte for byte against the FSSpec route, including paths through
// symbolic links.
TEST_F(RequestTest, AnAliasFromAPathNamesWhatTheCatalogNames) {
    const std::string base = (root_ / "disk").string();
    // Builds a folder with a subfolder, a link to that folder, a relative link named leaf and a
    // file, so the paths below can reach the same catalog entries through links.
    std::filesystem::create_directories(base + "/real/sub");
    std::filesystem::create_directory_symlink(base + "/real", base + "/link");
    std::filesystem::create_symlink("real", base + "/leaf");
    sw::test::WriteFile(base + "/real/file.txt", "f");
    struct Row {
        const char* name;
        std::string path;
    };
    const Row rows[] = {
        {"a folder", base + "/real/sub"},
        {"through a linked folder", base + "/link/sub"},
        {"a link at the end is followed", base + "/leaf"},
        {"a volume's root", base},
        {"a file", base + "/real/file.txt"},
    };
    for (const Row& row : rows) {
        FSRef ref;
        FSSpec spec;
        AliasHandle fromSpec = nullptr, fromPath = nullptr;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(row.path.c_str()), &ref, nullptr),
                  noErr)
            << row.name;
        ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
        ASSERT_EQ(NewAlias(nullptr, &spec, &fromSpec), noErr) << row.name;
        // 2 is neither false nor true, so the check below proves that the call wrote the flag.
        Boolean isDirectory = 2;
        ASSERT_EQ(FSNewAliasFromPath(nullptr, row.path.c_str(), 0, &fromPath, &isDirectory), noErr)
            << row.name;
        // The aliases are compared as raw handle bytes, each sized with GetHandleSize.
        EXPECT_EQ(std::string(*fromPath, GetHandleSize(fromPath)),
                  std::string(*fromSpec, GetHandleSize(fromSpec)))
            << row.name;
        // Only the file row expects 0; folders, links to folders and the volume root expect 1.
        EXPECT_EQ(isDirectory, std::string(row.name) == "a file" ? 0 : 1) << row.name;
        DisposeHandle(fromSpec);
        DisposeHandle(fromPath);
    }
    AliasHandle none = nullptr;
    // A missing target gives fnfErr and a relative path gives paramErr, and none is left null
    // after both failures.
    EXPECT_EQ(FSNewAliasFromPath(nullptr, (base + "/nothing").c_str(), 0, &none, nullptr), fnfErr);
    EXPECT_EQ(FSNewAliasFromPath(nullptr, "relative", 0, &none, nullptr), paramErr);
    EXPECT_EQ(none, nullptr);
}

// Under NoCriterion, a parameter of any criterion is refused with exactly UnavailableText for its
// row, not merely a fragment of it.
TEST_F(RequestTest, ParametersOfUntestedCriteriaAreRefusedAfterTheirForm) {
    const RequestRules untested{MissingLocations::kRefuse, NoCriterion};
    // "name is" is the row with keyword nm11.
    EXPECT_EQ(Built({{"name is", Text("a")}}, FourCC("nm11"), untested),
              "refused: " + UnavailableText(*ParameterTermByName("name is")));
    EXPECT_EQ(Built({{"invisibles", Word("false")}}, keyWantInvisibles, untested),
              "refused: " + UnavailableText(*ParameterTermByName("invisibles")));
    EXPECT_EQ(Built({{"seconds", Word("true")}}, keyWantSeconds, untested),
              "refused: " + UnavailableText(*ParameterTermByName("seconds")));
    // The walk's own options are always available.
    EXPECT_EQ(Built({{"subfolders", Word("true")}}, keyWantSubfolders, untested), "bool(1)");
    // A malformed value is reported as such first.
    EXPECT_NE(Built({{"date created is", Text("soon")}}, FourCC("\304dc1"), untested)
                  .find("is not a date"),
              std::string::npos);
    // For a date-field row, the sentence quotes the row's name and calls it a date field.
    EXPECT_NE(UnavailableText(*ParameterTermByName("seconds")).find("\"seconds\" date field"),
              std::string::npos);
}

// Here the event is assembled directly with FindEvent rather than from named parameters, and
// RefuseUnavailableParameters checks it afterwards.
TEST_F(RequestTest, ABuiltEventWithAnUntestedCriterionIsRefusedWithItsName) {
    FindEvent event;
    // ƒvs1 is the "version is" row; the builder calls chain, adding one text and one boolean
    // parameter.
    event.Text(FourCC("\304vs1"), "1.0").Bool(keyWantSubfolders, true);
    AppleEvent reply{typeNull, nullptr};
    // A reply event to receive the error string.
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, FourCC("ansr"), nullptr, 0, 0, &reply), noErr);
    // The unavailable parameter makes the call fail with paramErr, put its sentence under
    // keyErrorString and raise one stop alert, which the fixture records.
    EXPECT_EQ(RefuseUnavailableParameters(event.get(), &reply, NoCriterion), paramErr);
    char text[512] = {};
    DescType type = 0;
    Size size = 0;
    // One byte of the buffer is held back, and size gives the text's length for the comparison.
    ASSERT_EQ(AEGetParamPtr(&reply, keyErrorString, typeChar, &type, text, sizeof text - 1, &size),
              noErr);
    EXPECT_EQ(std::string(text, size), UnavailableText(*ParameterTermByName("version is")));
    // alerts_ is the fixture's record of raised alerts.
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_EQ(alerts_.alerts()[0].type, kAlertStopAlert);
    EXPECT_EQ(alerts_.alerts()[0].text,
              "The \"version is\" criterion is not available in this version of Seekwright.");
    AEDisposeDesc(&reply);

    // Every parameter available: nothing said, nothing put.
    FindEvent fine;
    fine.Bool(keyWantSubfolders, true);
    // The same event passes once EveryCriterion answers for it, and a null reply is accepted in
    // both calls.
    EXPECT_EQ(RefuseUnavailableParameters(fine.get(), nullptr, NoCriterion), noErr);
    EXPECT_EQ(RefuseUnavailableParameters(event.get(), nullptr, EveryCriterion), noErr);
    // Still one alert, since neither passing call raised another.
    EXPECT_EQ(alerts_.alerts().size(), 1u);
}

}  // namespace
}  // namespace intake_test
