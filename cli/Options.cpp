/*
 * Turns the arguments of `seekwright find` into a list of named parameters for the find event,
 * plus the command line's own settings, and writes the help text from the same terminology rows.
 * ParseFindArguments walks the arguments once. It matches front-end options first, then the short
 * and long spellings of each parameter row, and notes in a Seen record what the final checks and
 * defaults need. After the loop it rejects contradictions and appends the defaults and the
 * time-field switches. BuildFindEvent then hands the list to the request builder with the command
 * line's rules.
 */
#include "cli/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/FrontEndOptions.h"
#include "params/Request.h"
#include "params/Terminology.h"
#include "platform/Labels.h"
#include "platform/MacRoman.h"
#include "search/CriterionTests.h"

namespace {

// Declared ahead because its definition comes after ParseFindArguments, which calls it last.
void AddTypedTimeFields(std::vector<NamedParameter>& parameters);

// "X comments contain" -> "x-comments-contain".
std::string Dashed(std::string_view name) {
    std::string option;
    for (char c : name) {
        if (c == ' ') c = '-';
        // Only ASCII capitals are lowered; other bytes, UTF-8 ones included, pass through
        // unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        option += c;
    }
    return option;
}

// The shorter spelling of a "do not" option, still accepted:
// "comments-not-contain" for "comments-do-not-contain".
bool NamesByShortNot(std::string_view option, std::string_view termOption) {
    const std::size_t at = termOption.find("do-not-");
    // "do-not-" must start the option or follow a dash, so it is a whole word of the option.
    if (at == std::string_view::npos || (at > 0 && termOption[at - 1] != '-')) return false;
    // Dropping "do-" shortens the option by three. E.g. for "comments-do-not-contain", at is 9,
    // and "comments-not-contain" matches: its prefix "comments-" is the row's, and its tail
    // "not-contain" equals the row's tail from 12.
    return option.size() + 3 == termOption.size() &&
           option.substr(0, at) == termOption.substr(0, at) &&
           option.substr(at) == termOption.substr(at + 3);
}

bool NamesTerm(std::string_view option, const ParameterTerm& term) {
    // Accepts the row's option, its dashed name, or the shortened "not" form of its option.
    return option == term.option || option == Dashed(term.name) ||
           NamesByShortNot(option, term.option);
}

// The row an option names: its own option, its name with dashes, and for a
// yes/no option the "no-" forms of both.
const ParameterTerm* TermForOption(std::string_view option, bool* negated) {
    *negated = false;
    // Every plain spelling is tried over all rows before any "no-" reading, so a row whose own
    // option begins with "no-" is found as itself, not as a negation.
    for (const ParameterTerm& term : FindParameterTerms()) {
        if (NamesTerm(option, term)) return &term;
    }
    if (!option.starts_with("no-")) return nullptr;
    for (const ParameterTerm& term : FindParameterTerms()) {
        // Only yes/no rows take "no-", and the rest after the prefix may be any spelling NamesTerm
        // accepts.
        if (term.value == TermValue::kBoolean && NamesTerm(option.substr(3), term)) {
            *negated = true;
            return &term;
        }
    }
    return nullptr;
}

const ParameterTerm* TermForShortOption(char letter) {
    // The first row carrying the letter wins.
    for (const ParameterTerm& term : FindParameterTerms()) {
        if (term.shortOption != 0 && term.shortOption == letter) return &term;
    }
    return nullptr;
}

// A word as typed; an argument that is not UTF-8 (a path) stays bytes.
ParameterValue Word(const std::string& arg) {
    std::u16string ignored;
    // The UTF-16 conversion serves only as a UTF-8 check; its output is discarded.
    if (Utf8ToUtf16(arg, &ignored)) return ParameterValue::FromWord(arg);
    return ParameterValue::FromBytes(arg);
}

// A location as the request takes it: a shell's relative path is the current
// folder's; for "in disks" a word without '/' is a volume's name.
ParameterValue LocationWord(const ParameterTerm& term, const std::string& value) {
    // A disk given without '/' is a volume's name and is not turned into a path.
    if (term.keyword == keySearchDisks && value.find('/') == std::string::npos) return Word(value);
    std::error_code ec;
    // std::filesystem::absolute prefixes the current folder without resolving links or dots; if it
    // fails, the typed text is sent as is.
    const std::filesystem::path absolute = std::filesystem::absolute(value, ec);
    return Word(ec ? value : absolute.string());
}

const char* ArgumentName(const ParameterTerm& term) {
    // Yes/no rows take no argument and get nullptr; the help and the manual ask only for value
    // rows.
    switch (term.value) {
        case TermValue::kLocations:
            return term.keyword == keySearchDisks ? "DISK" : "FOLDER";
        case TermValue::kResultForm:
            return "FORM";
        case TermValue::kTextList:
        case TermValue::kText:
            return "TEXT";
        case TermValue::kCodeList:
            return "CODE";
        case TermValue::kKind:
            return "KIND";
        case TermValue::kLabel:
            return "LABEL";
        case TermValue::kNumber:
            return "N";
        case TermValue::kDate:
            return "DATE";
        case TermValue::kBoolean:
            break;
    }
    return nullptr;
}

// `words` after `line`, broken into lines of at most 79 columns; lines after
// the first begin with `indent` blanks.
std::string Wrapped(std::string line, std::string_view words, std::size_t indent) {
    constexpr std::size_t kWidth = 79;
    std::string text;
    bool lineHasWord = false;
    while (!words.empty()) {
        // Words are split at single blanks, so two blanks in a row give an empty word.
        const std::size_t blank = words.find(' ');
        const std::string_view word = words.substr(0, blank);
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
        // A word moves to a new line only when the line already holds one. The first word
        // therefore always follows the given start, and a word wider than the room left stays
        // whole on its own line.
        if (lineHasWord && line.size() + 1 + word.size() > kWidth) {
            text += line + "\n";
            // Continuation lines start with indent blanks, keeping descriptions aligned under
            // their column.
            line = std::string(indent, ' ');
            lineHasWord = false;
        }
        if (lineHasWord) line += ' ';
        line += word;
        lineHasWord = true;
    }
    // The last line is returned with its line feed even when words was empty.
    return text + line + "\n";
}

// One option of the help: the option, padded, then its description.
std::string HelpLine(std::string option, const std::string& description) {
    constexpr std::size_t kColumn = 32;
    option = "  " + option;
    // An option shorter than the 32-column padding shares its line with the description; e.g. "
    // -d, --max-depth N" is 19 columns and is padded to 32.
    if (option.size() < kColumn) {
        option.resize(kColumn, ' ');
        return Wrapped(option, description, kColumn);
    }
    // A longer option stands alone, and the description starts on the next line at column 32.
    return option + "\n" + Wrapped(std::string(kColumn, ' '), description, kColumn);
}

// Names typed on the command line are POSIX names, as `ls` shows them; the
// event compares catalog names, in which a ':' of the POSIX name reads '/'
// (and a '/' of the catalog name is stored as ':').
std::string PosixNameAsCatalogName(std::string text) {
    for (char& c : text) {
        // The two separators swap: "a:b" as typed becomes "a/b" in the event, and "a/b" becomes
        // "a:b".
        if (c == ':')
            c = '/';
        else if (c == '/')
            c = ':';
    }
    return text;
}

}  // namespace

namespace {

// A count the command line takes (--max, --max-depth): a whole number from 1.
bool CountFrom1(const std::string& text, std::int64_t* count) {
    const char* end = text.data() + text.size();
    // from_chars takes no leading blank or '+', and a value beyond int64 sets ec; stop == end
    // refuses trailing text such as "5k".
    auto [stop, ec] = std::from_chars(text.data(), end, *count);
    return !text.empty() && ec == std::errc() && stop == end && *count >= 1;
}

// The words --result takes, for its message.
std::string ResultFormWords() {
    std::string words;
    for (const EnumeratorTerm& form : ResultFormTerms()) {
        if (form.shortName == nullptr) continue;
        words += words.empty() ? "" : ", ";
        words += form.shortName;
    }
    return words;
}

// What ParseFindArguments notes beside the parameters, to apply the command
// line's defaults and refuse contradictions once every argument is read.
struct Seen {
    // subfolders and disks record whether a row set them, and allVolumes whether --all-volumes
    // came. The name test keeps the first name row and how it was typed, for the error about a
    // second one.
    bool subfolders = false, disks = false, allVolumes = false;
    const ParameterTerm* nameTest = nullptr;
    std::string nameTestOption;
};

}  // namespace

bool ParseFindArguments(std::span<const char* const> args, FindCommandLine* commandLine,
                        std::string* error) {
    // Parameters are appended in argument order and nothing is removed, so a repeated option adds
    // another entry.
    std::vector<NamedParameter>& parameters = commandLine->parameters;
    // The rows are looked up by keyword once, so later matches compare pointers.
    const ParameterTerm* folders = ParameterTermByKeyword(keySearchFolders);
    const ParameterTerm* resultType = ParameterTermByKeyword(keyResultType);
    const ParameterTerm* subfolders = ParameterTermByKeyword(keyWantSubfolders);
    // A command line wants POSIX paths unless it asks for another form.
    parameters.push_back(
        {resultType->name, ParameterValue::FromWord(
                               EnumeratorByCode(ResultFormTerms(), kResultPOSIXPath)->shortName)});
    Seen seen;
    // Each folder is kept both as typed and as the resolved location sent in the event.
    auto addFolder = [&](const std::string& typed) {
        const ParameterValue location = LocationWord(*folders, typed);
        commandLine->folders.push_back({typed, location.text});
        parameters.push_back({folders->name, location});
    };
    // The value of option `shown` (as typed): inline, or the next argument.
    auto takeValue = [&](std::size_t* i, const std::optional<std::string>& inlineValue,
                         const std::string& shown, std::string* value) {
        if (inlineValue) {
            *value = *inlineValue;
            return true;
        }
        // Without an inline value, the next argument is consumed whatever it is, even one starting
        // with '-', and i moves past it.
        if (*i + 1 < args.size()) {
            *value = args[++*i];
            return true;
        }
        *error = "option '" + shown + "' needs a value";
        return false;
    };
    auto takeDepth = [&](const std::string& shown, const std::string& value) {
        std::int64_t depth = 0;
        // The depth must not exceed INT32_MAX before narrowing to UInt32; 0, negatives and
        // non-numbers are refused by CountFrom1.
        if (!CountFrom1(value, &depth) || depth > INT32_MAX) {
            *error = "option '" + shown + "' takes a whole number from 1, not '" + value + "'";
            return false;
        }
        commandLine->maxDepth = static_cast<UInt32>(depth);
        return true;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        // After "--", and for an empty argument, a lone "-" or anything not starting with '-', the
        // argument is a folder.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            addFolder(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Front-end options are matched before any terminology row, so they take precedence over a
        // row with the same spelling.
        if (arg == "-h" || arg == "--help") {
            commandLine->help = true;
            continue;
        }
        if (arg == "-0" || arg == "--print0") {
            commandLine->format = OutputFormat::kNul;
            continue;
        }
        if (arg == "--json") {
            commandLine->format = OutputFormat::kJson;
            continue;
        }
        if (arg == "--all-volumes") {
            seen.allVolumes = true;
            continue;
        }
        // -d takes only the next argument; "-d5" has three characters and falls through to the
        // unknown-option error below.
        if (arg == "-d") {
            std::string value;
            if (!takeValue(&i, std::nullopt, arg, &value) || !takeDepth(arg, value)) return false;
            continue;
        }
        // Other two-character forms are looked up as short letters, and only yes/no rows may be
        // given that way, so a value row's letter is refused.
        if (arg.size() == 2 && arg[1] != '-') {
            const ParameterTerm* term = TermForShortOption(arg[1]);
            if (term == nullptr || term->value != TermValue::kBoolean) {
                *error = "unknown option '" + arg + "'";
                return false;
            }
            // Noting the subfolders row here keeps the default subfolders=true from being appended
            // after the loop.
            seen.subfolders |= term == subfolders;
            parameters.push_back({term->name, ParameterValue::FromBool(true)});
            continue;
        }
        if (!arg.starts_with("--")) {
            *error = "unknown option '" + arg + "'";
            return false;
        }
        std::string option = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Splitting at the first '=' lets the value itself hold '=', e.g. --x=a=b gives option x
        // and value a=b.
        if (auto eq = option.find('='); eq != std::string::npos) {
            inlineValue = option.substr(eq + 1);
            option.resize(eq);
        }
        const std::string shown = "--" + option;
        if (option == "max-depth") {
            std::string value;
            if (!takeValue(&i, inlineValue, shown, &value) || !takeDepth(shown, value))
                return false;
            continue;
        }
        // A four-character code for the result form, which --result does not take.
        if (option == "result-code") {
            std::string value;
            if (!takeValue(&i, inlineValue, shown, &value)) return false;
            OSType code = 0;
            if (!FourCharCodeFromText(value, &code)) {
                *error = "option '" + shown + "' takes a four-character code, not '" + value + "'";
                return false;
            }
            // The code is checked as four characters but sent as the typed word, after the default
            // posix entry pushed at the start.
            parameters.push_back({resultType->name, Word(value)});
            continue;
        }
        bool negated = false;
        const ParameterTerm* term = TermForOption(option, &negated);
        if (term == nullptr) {
            *error = "unknown option '" + shown + "'";
            return false;
        }
        if (term->value == TermValue::kBoolean) {
            if (negated && inlineValue) {
                *error = "option '" + shown + "' takes no value";
                return false;
            }
            seen.subfolders |= term == subfolders;
            // "--files=false" is the request's to read, like any other word.
            parameters.push_back({term->name, inlineValue ? Word(*inlineValue)
                                                          : ParameterValue::FromBool(!negated)});
            continue;
        }
        std::string value;
        if (!takeValue(&i, inlineValue, shown, &value)) return false;
        // --result takes a form's name here; when EnumeratorByName finds none, the message points
        // to --result-code.
        if (term == resultType && EnumeratorByName(ResultFormTerms(), value) == nullptr) {
            *error = "option '" + shown + "' takes " + ResultFormWords() + ", not '" + value +
                     "' (a four-character code goes with --result-code)";
            return false;
        }
        std::int64_t count = 0;
        // --max is only checked to be a whole number from 1; the typed text itself is what is
        // sent.
        if (term->keyword == keyMaxMatches && !CountFrom1(value, &count)) {
            *error = "option '" + shown + "' takes a whole number from 1, not '" + value + "'";
            return false;
        }
        if (term->group == TermGroup::kName) {
            // The event carries one name test; a second would be dropped unseen.
            if (seen.nameTest != nullptr && seen.nameTest != term) {
                *error = "options '" + seen.nameTestOption + "' and '" + shown +
                         "' are two different name tests; give one of them (repeat it for "
                         "several names)";
                return false;
            }
            // The same name row given again passes the check above, giving several names to one
            // test.
            seen.nameTest = term;
            seen.nameTestOption = shown;
            // Only name values are converted from POSIX to catalog form, and only after the check.
            value = PosixNameAsCatalogName(value);
        }
        // A folder given by option also goes through addFolder, so it counts as a named folder for
        // the defaults.
        if (term == folders) {
            addFolder(value);
            continue;
        }
        seen.disks |= term->keyword == keySearchDisks;
        // Location rows other than folders, such as disks, are resolved as folders are; every
        // other value is sent as its word.
        parameters.push_back({term->name, term->value == TermValue::kLocations
                                              ? LocationWord(*term, value)
                                              : Word(value)});
    }
    // Checked after the loop, so --all-volumes is refused whichever side of a FOLDER or --disk it
    // comes.
    if (seen.allVolumes && (seen.disks || !commandLine->folders.empty())) {
        *error = "option '--all-volumes' searches every volume: give it no FOLDER or --disk";
        return false;
    }
    // The shell's defaults, as parameters of the event: descend, and search
    // the current folder when nothing else is named.
    if (!seen.subfolders) parameters.push_back({subfolders->name, ParameterValue::FromBool(true)});
    // A depth of 1 appends subfolders=false after any true entry, since one level means only the
    // folder's own entries.
    if (commandLine->maxDepth == 1)
        parameters.push_back({subfolders->name, ParameterValue::FromBool(false)});
    // The default "." goes through addFolder, so it is resolved against the current folder like a
    // typed one.
    if (!seen.allVolumes && !seen.disks && commandLine->folders.empty()) addFolder(".");
    // Runs last, so it sees every date typed.
    AddTypedTimeFields(parameters);
    return true;
}

namespace {

// How finely a DATE was typed: 0 a day, 2 hours and minutes, 3 with seconds.
int TimeFieldsTyped(std::string_view date) {
    // "YYYY-MM-DD" alone has 10 characters and gives 0, "YYYY-MM-DDTHH:MM" gives 2, and
    // "YYYY-MM-DDTHH:MM:SS" has ':' at time[5] and gives 3; a blank may stand for the 'T'.
    if (date.size() <= 10 || (date[10] != 'T' && date[10] != ' ')) return 0;
    const std::string_view time = date.substr(11);
    return time.size() > 5 && time[5] == ':' ? 3 : 2;
}

// A date typed with a time compares down to what was typed: the time fields
// are switched on unless the command line gives a date-field option itself.
void AddTypedTimeFields(std::vector<NamedParameter>& parameters) {
    int finest = 0;
    for (const NamedParameter& given : parameters) {
        const ParameterTerm* term = ParameterTermByName(given.key);
        if (term == nullptr) continue;
        // Any date-field row already in the list means the user chose the fields, so nothing is
        // added.
        if (term->group == TermGroup::kDateField) return;
        // Only dates sent as words are measured, and the finest of them decides for all.
        if (term->value == TermValue::kDate && given.value.kind == ParameterValue::Kind::kWord)
            finest = std::max(finest, TimeFieldsTyped(given.value.text));
    }
    if (finest == 0) return;
    for (AEKeyword field : {keyWantTime, keyWantHours, keyWantMinutes, keyWantSeconds}) {
        // Seconds are added only when a date was typed with seconds; time, hours and minutes come
        // with any typed time.
        if (field == keyWantSeconds && finest < 3) break;
        parameters.push_back({ParameterTermByKeyword(field)->name, ParameterValue::FromBool(true)});
    }
}

}  // namespace

// The command line's users know a parameter by its option.
std::string OptionNamed(const ParameterTerm& term) {
    // Folders are positional on this command line, so they are named by their argument name.
    if (term.keyword == keySearchFolders) return "FOLDER";
    return std::string("option '--") + term.option + "'";
}

bool BuildFindEvent(const FindCommandLine& commandLine, AppleEvent* event, std::string* error) {
    // Missing locations are left for the search to handle, availability is judged by
    // CriterionIsTested, and messages name parameters through OptionNamed.
    const RequestRules rules{MissingLocations::kLeaveToTheSearch, CriterionIsTested, OptionNamed};
    return BuildFindEvent(commandLine.parameters, rules, event, error);
}

std::string FindHelpText() {
    std::string text =
        "Usage: seekwright find [--app] [OPTION]... [FOLDER]...\n"
        "\n"
        "Searches each FOLDER and everything below it and prints the matching items,\n"
        "one per line, as they are found: POSIX paths that start with the FOLDER as\n"
        "typed. With no FOLDER and no --disk, the current folder is searched. The\n"
        "folders themselves are never among the results.\n"
        "\n"
        "Where and how:\n";
    // The command line's own options lead, in table order, laid out in the same columns as the
    // parameter rows.
    for (const FrontEndOption& own : FindFrontEndOptions()) {
        std::string option = own.shortOption != 0 ? std::string("-") + own.shortOption + ", " : "";
        option += std::string("--") + own.option;
        if (own.argument != nullptr) option += std::string(" ") + own.argument;
        text += HelpLine(option, own.description);
    }
    text +=
        "\n"
        "The find command's parameters, each sent only when given (and subfolders,\n"
        "sent true unless --no-subfolders). An option may also be written as its\n"
        "parameter's name with dashes (--maximum-matches).\n";
    bool first = true;
    TermGroup group{};
    // A group heading is printed whenever a row's group differs from the one before, as in the
    // manual page.
    for (const ParameterTerm& term : FindParameterTerms()) {
        if (first || term.group != group) {
            text += std::string("\n") + TermGroupTitle(term.group) + ":\n";
            group = term.group;
            first = false;
        }
        std::string option =
            term.shortOption != 0 ? std::string("-") + term.shortOption + ", " : std::string();
        if (term.value == TermValue::kBoolean) {
            option += std::string("--[no-]") + term.option;
        } else {
            option += std::string("--") + term.option + " " + ArgumentName(term);
        }
        std::string description = term.description;
        // The command line's own default differs from the event's.
        if (term.keyword == keyWantSubfolders)
            description = "search inside subfolders (default true here; -r is accepted)";
        // Rows the search cannot yet test are still listed, marked as not available.
        if (!ParameterIsAvailable(term, CriterionIsTested)) description += " (not available yet)";
        text += HelpLine(option, description);
    }
    std::string forms;
    for (const EnumeratorTerm& form : ResultFormTerms()) {
        forms += forms.empty() ? "" : ", ";
        forms += form.shortName;
    }
    std::string kinds;
    // Kinds are listed by dashed name, each preceded by a blank that follows the "one of:" text.
    for (const EnumeratorTerm& kind : KindTerms()) kinds += " " + Dashed(kind.name);
    // The label numbers a user types are the scripting indexes, the reverse of
    // the Finder's values; the names are this moment's (GetLabel).
    std::string labels = "0 none";
    // Index i is shown with Finder value 8 - i: index 1 is read with GetLabel(7) and index 7 with
    // GetLabel(1); labels that GetLabel cannot read are left out.
    for (SInt16 index = 1; index <= 7; ++index) {
        Str255 name;
        RGBColor color;
        if (GetLabel(static_cast<SInt16>(8 - index), &color, name) != noErr) continue;
        labels += ", " + std::to_string(index) + " " + MacRomanToUtf8(name + 1, name[0]) +
                  " (Finder value " + std::to_string(8 - index) + ")";
    }
    text += "\n";
    // An empty start and an indent of 0 make plain paragraphs wrapped at 79 columns.
    text += Wrapped(
        "", "TEXT, CODE, FOLDER and DISK options may be repeated to give several values.", 0);
    text += Wrapped("",
                    "FOLDER is a POSIX path; DISK a volume's name or mount point. DATE is "
                    "YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], local time unless it ends in Z or an "
                    "offset such as +02:00. LABEL is a label number, sent as a number: " +
                        labels +
                        "; or a label's name, sent as text (rename labels in "
                        "$XDG_CONFIG_HOME/seekwright/labels, one \"orange = Urgent\" a line). "
                        "FORM is " +
                        forms +
                        " (posix here by default) or a form's name (posix-path). "
                        "KIND is a four-character code or one of:" +
                        kinds + ".",
                    0);
    text +=
        "\n"
        "Exit status: 0 success; 1 the search reported an error or a folder could not\n"
        "be read (results are still printed); 2 usage error or failed command; 130\n"
        "stopped with Control-C (the matches found so far are printed). A second\n"
        "Control-C ends at once.\n";
    return text;
}

// Exposed so the manual page spells names the same way the help does.
std::string DashedOption(std::string_view name) {
    return Dashed(name);
}

// Exposed so the manual shows the same argument names as the help.
const char* OptionArgumentName(const ParameterTerm& term) {
    return ArgumentName(term);
}
