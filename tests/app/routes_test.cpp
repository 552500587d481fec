// Every route asks the engine the same question: the command line and the
// D-Bus Find method build the same find event from the same request, or
// refuse it with the same sentence; and no parameter of the terminology is
// accepted on one route and then ignored.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/EveryCriterionTested.h"
#include "cli/Options.h"
#include "params/Intake.h"
#include "params/Request.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/BusService.h"
#include "platform/dbus/BusDispatch.h"
#include "platform/dbus/FindRequest.h"
#include "search/CriterionTests.h"
#include "support/Fixtures.h"
#include "text/AlertDisplays.h"

namespace {

struct Desc {
    AEDesc d{typeNull, nullptr};
    Desc() = default;
    Desc(const Desc&) = delete;
    Desc& operator=(const Desc&) = delete;
    ~Desc() { AEDisposeDesc(&d); }
};

// What a route made of a request: the event's flattened bytes (its return
// ID, which every event has its own of, made 0), or the sentence that refused it.
struct Outcome {
    bool built = false;
    std::string bytes;
    std::string problem;
};

std::string PrintedOutcome(const Outcome& o) {
    return o.built ? "an event of " + std::to_string(o.bytes.size()) + " bytes"
                   : "refused: " + o.problem;
}

Outcome OutcomeOf(bool built, AppleEvent* event, const std::string& problem) {
    Outcome outcome;
    outcome.built = built;
    outcome.problem = problem;
    if (!built) return outcome;
    const SInt16 zero = 0;
    EXPECT_EQ(AEPutAttributePtr(event, keyReturnIDAttr, typeSInt16, &zero, sizeof zero), noErr);
    outcome.bytes.resize(static_cast<std::size_t>(AESizeOfFlattenedDesc(event)));
    Size written = 0;
    EXPECT_EQ(AEFlattenDesc(event, outcome.bytes.data(), Size(outcome.bytes.size()), &written),
              noErr);
    return outcome;
}

std::vector<const char*> Argv(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return argv;
}

// `seekwright find ARGS` as the front end builds it, or with every criterion
// taken as tested (its parameters through the request).
Outcome CommandLine(const std::vector<std::string>& args, bool everyCriterion) {
    const std::vector<const char*> argv = Argv(args);
    FindCommandLine commandLine;
    std::string problem;
    if (!ParseFindArguments(argv, &commandLine, &problem)) return {false, {}, "usage: " + problem};
    Desc event;
    const bool built =
        everyCriterion
            ? BuildFindEvent(commandLine.parameters,
                             {MissingLocations::kLeaveToTheSearch, EveryCriterion, OptionNamed},
                             &event.d, &problem)
            : BuildFindEvent(commandLine, &event.d, &problem);
    return OutcomeOf(built, &event.d, problem);
}

// The Find method's dictionary, with the command line's defaults: POSIX
// paths, subfolders, and the current folder when no location is named.
Outcome Bus(QVariantMap dictionary, bool everyCriterion) {
    bool formGiven = false, subfoldersGiven = false, locationGiven = false;
    // A null "in disks" stands for no location at all (--all-volumes).
    if (dictionary.contains(QStringLiteral("in disks")) &&
        !dictionary.value(QStringLiteral("in disks")).isValid()) {
        dictionary.remove(QStringLiteral("in disks"));
        locationGiven = true;
    }
    for (const QString& key : dictionary.keys()) {
        const ParameterTerm* term = ParameterTermByKey(key.toStdString());
        if (term == nullptr) continue;
        formGiven |= term->keyword == keyResultType;
        subfoldersGiven |= term->keyword == keyWantSubfolders;
        locationGiven |= term->group == TermGroup::kLocation;
    }
    if (!formGiven) dictionary.insert(QStringLiteral("result type"), QStringLiteral("posix path"));
    if (!subfoldersGiven) dictionary.insert(QStringLiteral("subfolders"), true);
    if (!locationGiven)
        dictionary.insert(QStringLiteral("in folders"),
                          QStringList{QString::fromStdString(std::filesystem::current_path())});
    std::optional<EveryCriterionTested> every;
    if (everyCriterion) every.emplace();
    Desc event;
    QString problem;
    const bool built = swbus::BuildFindEvent(dictionary, &event.d, &problem);
    return OutcomeOf(built, &event.d, problem.toStdString());
}

// A sentence of the request as the command line words it: each parameter
// named by its option.
std::string AsTheCommandLineNamesIt(std::string problem) {
    for (const ParameterTerm& term : FindParameterTerms()) {
        const std::string quoted = std::string("'") + term.name + "'";
        for (std::size_t at; (at = problem.find(quoted)) != std::string::npos;)
            problem.replace(at, quoted.size(), OptionNamed(term));
    }
    return problem;
}

// A value of each form as a shell user types it and as a script sends it.
struct Sample {
    std::vector<std::string> words;  // after "--option"; none for a yes/no option
    QVariant bus;
};

class Routes : public ::testing::Test {
  protected:
    void SetUp() override {
        sw::test::MakeDir(dir_ / "sub");
        for (const char* name : {"a.txt", "b.txt", "sub/c.txt"})
            sw::test::WriteFile(dir_ / name, "x");
    }

    // A good value of `term`'s form.
    Sample Good(const ParameterTerm& term) const {
        switch (term.value) {
            case TermValue::kLocations:
                if (term.keyword == keySearchDisks) return {{"Root"}, QStringLiteral("Root")};
                return {{dir_.path()}, QStringList{QString::fromStdString(dir_.path())}};
            case TermValue::kResultForm:
                return {{"posix"}, QStringLiteral("posix path")};
            case TermValue::kTextList:
                return {{"a.txt", "\xD0\x96"}, QStringList{"a.txt", "\u0416"}};
            case TermValue::kCodeList:
                return {{"TEXT",
                         "\xC6\x92"
                         "abc"},
                        QStringList{"TEXT", "\u0192abc"}};
            case TermValue::kKind:
                return {{"alias-file"}, QStringLiteral("alias file")};
            case TermValue::kLabel:
                return {{"3"}, 3};
            case TermValue::kNumber:
                return {{"100"}, 100};
            case TermValue::kDate:
                return {{"2024-05-01T13:45:00+02:00"}, QStringLiteral("2024-05-01T13:45:00+02:00")};
            case TermValue::kText:
                // Version strings and comment texts are Mac OS Roman.
                if (term.criteria & (kCriterionVersion | kCriterionComments))
                    return {{"1.0 \xC3\x9F"}, QStringLiteral("1.0 \u00DF")};
                return {{"1.0 \xCE\xB2"}, QStringLiteral("1.0 \u03B2")};
            case TermValue::kBoolean:
                return {{}, true};
        }
        return {};
    }

    // What the command line adds for a date typed with a time: the time
    // fields down to what was typed.
    static void AddTypedTimeFields(const std::vector<std::string>& words, QVariantMap* bus) {
        for (const std::string& word : words) {
            if (word.size() <= 10) continue;
            for (const char* field : {"time", "hours", "minutes"}) bus->insert(field, true);
            if (word.size() > 16 && word[16] == ':') bus->insert("seconds", true);
        }
    }

    // The command line's words for `term` with `sample`.
    static std::vector<std::string> Words(const ParameterTerm& term, const Sample& sample) {
        std::vector<std::string> args;
        if (term.value == TermValue::kBoolean) {
            args.push_back(std::string(sample.bus.toBool() ? "--" : "--no-") + term.option);
            return args;
        }
        for (const std::string& word : sample.words) {
            args.push_back(std::string("--") + term.option);
            args.push_back(word);
        }
        return args;
    }

    sw::test::TempDir dir_;
};

// The same request through the command line and the Find dictionary: the same
// event, byte for byte, or the same refusal; once as shipped, once with every
// criterion taken as tested, so that the forms of the criteria to come agree too.
TEST_F(Routes, TheCommandLineAndTheBusBuildTheSameEvent) {
    struct Row {
        std::string name;
        std::vector<std::string> cli;
        QVariantMap bus;
        // A usage error of the command line's own, its words: the bus is not
        // asked.
        std::string usage = {};
    };
    std::vector<Row> rows;
    std::set<std::string> covered;
    for (const ParameterTerm& term : FindParameterTerms()) {
        const Sample good = Good(term);
        QVariantMap bus{{QString::fromUtf8(term.name), good.bus}};
        if (term.value == TermValue::kDate) AddTypedTimeFields(good.words, &bus);
        rows.push_back({std::string(term.name) + ", good", Words(term, good), bus});
        if (term.value == TermValue::kBoolean) {
            rows.push_back({std::string(term.name) + " off",
                            Words(term, {{}, false}),
                            {{QString::fromUtf8(term.name), false}}});
            rows.push_back({std::string(term.name) + ", a word that is no truth value",
                            {std::string("--") + term.option + "=maybe"},
                            {{QString::fromUtf8(term.name), QStringLiteral("maybe")}}});
        }
        covered.insert(term.name);
    }
    // Bad values a shell user can type, and other spellings.
    const std::string dir = dir_.path();
    const QString qdir = QString::fromStdString(dir);
    const std::vector<Row> more = {
        {"two folders", {dir, dir + "/sub"}, {{"in folders", QStringList{qdir, qdir + "/sub"}}}},
        {"a folder as an option, spelt loosely",
         {"--in-folders", dir + "/sub/../"},
         {{"\u0192old", qdir}}},
        {"a volume by mount point", {"--disk", "/"}, {{"in disks", QStringList{"/"}}}},
        {"a volume's colon path", {"--disk", "Root:"}, {{"in disks", "Root:"}}},
        {"an empty volume name", {"--disk", ""}, {{"in disks", ""}}},
        {"a result form by name",
         {"--result", "file-specification"},
         {{"result type", "file specification"}}},
        {"a result form by code", {"--result-code", "alis"}, {{"Rslt", "alis"}}},
        {"a code to --result", {"--result-type", "alis"}, {}, "takes hfs, posix"},
        {"an unknown result form", {"--result", "trees"}, {}, "takes hfs, posix"},
        {"a code outside the result forms", {"--result-code", "wxyz"}, {{"result type", "wxyz"}}},
        {"a maximum as text", {"--max", "25"}, {{"maximum matches", "25"}}},
        {"a maximum that is no number", {"--max", "many"}, {}, "a whole number from 1"},
        {"a maximum of none", {"--max", "0"}, {}, "a whole number from 1"},
        {"a maximum beyond 32 bits",
         {"--max", "4294967296"},
         {{"maximum matches", qlonglong(4294967296)}}},
        {"a code of three", {"--creator-is", "abc"}, {{"creator is", "abc"}}},
        {"a kind of five", {"--kind-is-not", "abcde"}, {{"kind is not", "abcde"}}},
        {"a kind by code", {"--kind-is", "wxyz"}, {{"Kind", "wxyz"}}},
        {"a label by name", {"--label-is", "Red"}, {{"label is", "Red"}}},
        {"a label beyond 32 bits",
         {"--label-is-not", "4294967296"},
         {{"label is not", qlonglong(4294967296)}}},
        {"a size that is no number", {"--size-is", "big"}, {{"size is", "big"}}},
        {"a date that is no day",
         {"--date-created-is", "2023-02-29"},
         {{"date created is", "2023-02-29"}}},
        {"a local date, with the time fields the command line adds for its time",
         {"--date-modified-is-after", "2024-05-01T13:45"},
         {{"date modified is after", "2024-05-01T13:45"},
          {"time", true},
          {"hours", true},
          {"minutes", true}}},
        {"a local date and a date field given",
         {"--date-modified-is-after", "2024-05-01T13:45", "--no-date"},
         {{"date modified is after", "2024-05-01T13:45"}, {"date", false}}},
        {"a version that Mac OS Roman cannot write",
         {"--version-contains", "\xCE\xB2"},
         {{"version contains", QStringLiteral("\u03B2")}}},
        {"an X comment in another script: the Finder comment is Unicode",
         {"--x-comments-contain", "\xE4\xBC\x9A\xE8\xAD\xB0"},
         {{"X comments contain", QStringLiteral("\u4F1A\u8B70")}}},
        {"a name test given twice",
         {"--name-is", "a", "--name-is", "b", "-r"},
         {{"name is", QStringList{"a", "b"}}, {"subfolders", true}}},
        {"two name tests",
         {"--name-is", "a", "--name-ends-with", ".txt"},
         {},
         "are two different name tests"},
        {"no subfolders", {"--no-subfolders", dir}, {{"subfolders", false}, {"in folders", qdir}}},
        {"one level", {"-d", "1", dir}, {{"subfolders", false}, {"in folders", qdir}}},
        {"every volume", {"--all-volumes"}, {{"in disks", QVariant()}}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    EXPECT_EQ(covered.size(), FindParameterTerms().size());

    for (bool everyCriterion : {false, true}) {
        const char* pass = everyCriterion ? " (every criterion tested)" : "";
        for (const Row& row : rows) {
            std::vector<std::string> args = row.cli;
            const Outcome shell = CommandLine(args, everyCriterion);
            if (!row.usage.empty()) {
                EXPECT_FALSE(shell.built) << row.name << pass;
                EXPECT_TRUE(shell.problem.starts_with("usage: ") &&
                            shell.problem.find(row.usage) != std::string::npos)
                    << row.name << pass << ": " << shell.problem;
                continue;
            }
            const Outcome script = Bus(row.bus, everyCriterion);
            EXPECT_EQ(shell.built, script.built)
                << row.name << pass << ": " << PrintedOutcome(shell) << " / "
                << PrintedOutcome(script);
            EXPECT_EQ(shell.bytes, script.bytes) << row.name << pass;
            EXPECT_EQ(shell.problem, AsTheCommandLineNamesIt(script.problem)) << row.name << pass;
        }
    }
}

// Both name a location that is not there, and each front end does what its
// users expect: the command line leaves it to the search to report (as find
// does), the bus answers an error its caller can see.
TEST_F(Routes, ALocationThatIsNotThereIsTheOneDeliberateDifference) {
    const std::string missing = dir_ / "gone";
    const Outcome shell = CommandLine({missing}, false);
    ASSERT_TRUE(shell.built) << shell.problem;
    Desc event;
    ASSERT_EQ(AEUnflattenDesc(shell.bytes.data(), Size(shell.bytes.size()), &event.d), noErr);
    char text[4096] = {};
    DescType type = 0;
    Size size = 0;
    Desc folders;
    ASSERT_EQ(AEGetParamDesc(&event.d, keySearchFolders, typeAEList, &folders.d), noErr);
    ASSERT_EQ(AEGetNthPtr(&folders.d, 1, typeWildCard, nullptr, &type, text, sizeof text, &size),
              noErr);
    EXPECT_EQ(type, typeChar) << "a colon path, for the search's alert";
    EXPECT_TRUE(std::string(text, size).ends_with(":gone")) << std::string(text, size);

    const Outcome script = Bus({{"in folders", QString::fromStdString(missing)}}, false);
    EXPECT_FALSE(script.built);
    EXPECT_NE(script.problem.find(missing + ": no such folder"), std::string::npos)
        << script.problem;
}

// --- No parameter is accepted and then ignored ----------------------------------------

// The record after intake, lists printed instead of their handles.
std::string RecordDigest() {
    SearchParametersRecord copy = SearchParameters;
    std::string digest;
    for (AEDescList* list : {&copy.searchDisks, &copy.searchFolders, &copy.nameList}) {
        char* text = nullptr;
        if (list->dataHandle != nullptr && AEPrintDescToText(list, &text) == noErr) {
            digest += text;
            std::free(text);
        }
        digest += '|';
        *list = AEDesc{typeNull, nullptr};
    }
    return digest + std::string(reinterpret_cast<const char*>(&copy), sizeof copy);
}

// The find event of one parameter, as the request builds it with every
// criterion taken as tested (so that it carries it); nullptr value: none.
void EventWith(const ParameterTerm* term, const ParameterValue* value, AppleEvent* event) {
    std::vector<NamedParameter> parameters;
    if (term != nullptr) parameters.push_back({term->name, *value});
    std::string problem;
    ASSERT_TRUE(
        BuildFindEvent(parameters, {MissingLocations::kRefuse, EveryCriterion}, event, &problem))
        << problem;
}

ParameterValue Plain(const QVariant& bus) {
    std::vector<NamedParameter> p = swbus::ParametersFromDictionary({{"x", bus}});
    return p.front().value;
}

// Intake's record with the parameter (or without, for nullptr).
std::string IntakeDigest(const ParameterTerm* term, const ParameterValue* value) {
    Desc event;
    EventWith(term, value, &event.d);
    ScopedAlertRecorder alerts;
    ClearSearchParameters();
    EXPECT_EQ(MyGetAllParameters(&event.d), noErr);
    for (const RecordedAlert& alert : alerts.alerts())
        ADD_FAILURE() << (term ? term->name : "nothing") << ": alert " << alert.text;
    const std::string digest = RecordDigest();
    ClearSearchParameters();
    return digest;
}

// Whether the engine will run a row for the parameter after intake read it.
bool SomeRowIsSet(const ParameterTerm& term, const ParameterValue& value) {
    Desc event;
    EventWith(&term, &value, &event.d);
    ScopedAlertRecorder alerts;
    ClearSearchParameters();
    EXPECT_EQ(MyGetAllParameters(&event.d), noErr) << term.name;
    bool set = false;
    for (const CriterionTest& test : CriterionTests())
        set = set || ((test.criterion & term.criteria) != 0 && test.isSet());
    ClearSearchParameters();
    return set;
}

SInt32 ReplyError(const AppleEvent& reply, std::string* text) {
    SInt32 number = 0;
    char buffer[512] = {};
    Size size = 0;
    DescType type = 0;
    (void)AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &type, &number, sizeof number, &size);
    if (AEGetParamPtr(&reply, keyErrorString, typeChar, &type, buffer, sizeof buffer - 1, &size) ==
        noErr)
        *text = std::string(buffer, static_cast<std::size_t>(size));
    return number;
}

// A refused built event: the reply's error and sentence, no matches, an alert.
void ExpectRefusedReply(const AppleEvent& reply, const ParameterTerm& term, const char* route,
                        const ScopedAlertRecorder& alerts) {
    std::string text;
    EXPECT_EQ(ReplyError(reply, &text), paramErr) << term.name << " " << route;
    EXPECT_EQ(text, UnavailableText(term)) << term.name << " " << route;
    DescType type = 0;
    Size size = 0;
    EXPECT_EQ(AESizeOfParam(&reply, keyDirectObject, &type, &size), errAEDescNotFound)
        << term.name << " " << route << ": no search, no matches";
    ASSERT_EQ(alerts.alerts().size(), 1u) << term.name << " " << route;
    EXPECT_NE(alerts.alerts()[0].text.find(std::string("\"") + term.name + "\""), std::string::npos)
        << term.name << " " << route << ": " << alerts.alerts()[0].text;
}

// The keyword as a build string writes it: quoted, "ƒ" in UTF-8.
std::string BuildKeyword(AEKeyword keyword) {
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(keyword >> shift);
        text += c == 0xC4 ? std::string("\xC6\x92") : std::string(1, static_cast<char>(c));
    }
    return text + "'";
}

// For each parameter of the terminology: a criterion row of the engine is set
// by it, or intake reads it into the record (the walk's own options), or
// every route refuses it: the command line, the Find dictionary, the
// flattened-event methods, `seekwright send` and an event handled in this
// process. None is taken and then left unused.
TEST_F(Routes, NoParameterIsAcceptedAndThenIgnored) {
    const std::string nothing = IntakeDigest(nullptr, nullptr);
    for (const ParameterTerm& term : FindParameterTerms()) {
        const Sample sample = Good(term);
        const ParameterValue good = Plain(sample.bus);
        // The date fields refine whichever date test is given: like the walk's
        // options, intake must read them.
        const bool refines = term.group == TermGroup::kDateField && CriterionIsTested(term.keyword);
        if (term.criteria != kFeedsNoCriterion && !refines && CriterionIsTested(term.keyword)) {
            // Yes/no options may set their criterion by either value.
            const ParameterValue other = ParameterValue::FromBool(false);
            EXPECT_TRUE(SomeRowIsSet(term, good) ||
                        (term.value == TermValue::kBoolean && SomeRowIsSet(term, other)))
                << term.name << ": accepted, but no criterion row of the engine runs for it";
            continue;
        }
        if (term.criteria == kFeedsNoCriterion || refines) {
            const ParameterValue off = ParameterValue::FromBool(false);
            const std::string with = IntakeDigest(&term, &good);
            const std::string other =
                term.value == TermValue::kBoolean ? IntakeDigest(&term, &off) : nothing;
            EXPECT_NE(with, other) << term.name << ": intake does not read it";
            continue;
        }

        // Not tested: refused everywhere, with one sentence.
        const std::string sentence = UnavailableText(term);
        const Outcome shell = CommandLine(Words(term, sample), false);
        EXPECT_EQ(shell.problem, sentence) << term.name << " on the command line";
        const QVariantMap dictionary{{QString::fromUtf8(term.name), sample.bus}};
        QVariantList matches;
        QVariantMap outcome;
        QString problem;
        EXPECT_EQ(swbus::RunFind(dictionary, &matches, &outcome, &problem),
                  swbus::FindOutcome::kBadParameters)
            << term.name << " through Find";
        EXPECT_EQ(problem.toStdString(), sentence) << term.name << " through Find";

        Desc event;
        ASSERT_NO_FATAL_FAILURE(EventWith(&term, &good, &event.d));
        {
            ScopedAlertRecorder alerts;
            Desc reply;
            AEProcessAppleEvent(&event.d, &reply.d);
            ExpectRefusedReply(reply.d, term, "in process", alerts);
        }
        {
            QByteArray flat(static_cast<qsizetype>(AESizeOfFlattenedDesc(&event.d)), '\0');
            Size written = 0;
            ASSERT_EQ(AEFlattenDesc(&event.d, flat.data(), flat.size(), &written), noErr);
            ScopedAlertRecorder alerts;
            QByteArray replyBytes;
            ASSERT_TRUE(swbus::DispatchFlattenedEvent(flat, true, &replyBytes, &problem))
                << problem.toStdString();
            Desc reply;
            ASSERT_EQ(AEUnflattenDesc(replyBytes.constData(), replyBytes.size(), &reply.d), noErr);
            ExpectRefusedReply(reply.d, term, "as a flattened event", alerts);
        }
        {
            // `seekwright send` with the parameter in the build-string syntax.
            Desc value;
            ASSERT_EQ(AEGetParamDesc(&event.d, term.keyword, typeWildCard, &value.d), noErr);
            char* printed = nullptr;
            ASSERT_EQ(AEPrintDescToText(&value.d, &printed), noErr);
            const std::string build = BuildKeyword(term.keyword) + ":" + printed;
            std::free(printed);
            QProcess send;
            send.start(QStringLiteral(SW_SEEKWRIGHT),
                       {"send", "SkWr", "find", QString::fromStdString(build)});
            ASSERT_TRUE(send.waitForFinished(30000)) << term.name;
            const std::string out = send.readAllStandardOutput().toStdString();
            const std::string err = send.readAllStandardError().toStdString();
            EXPECT_EQ(send.exitCode(), 2) << term.name << " by send " << build << ": " << err;
            EXPECT_NE(out.find("errn:-50"), std::string::npos) << term.name << ": " << out;
            EXPECT_EQ(out.find("'----'"), std::string::npos) << term.name << ": " << out;
            EXPECT_NE(err.find(std::string("stop: The \"") + term.name + "\""), std::string::npos)
                << term.name << ": " << err;
        }
    }
}

}  // namespace
