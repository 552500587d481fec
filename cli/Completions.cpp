/*
 * Writes bash, zsh and fish completion scripts from the find command's option tables. FindOptions
 * merges the front end's own options with the terminology's parameter terms into one list. Each
 * generator walks that list and offers three kinds of value: fixed words for closed sets,
 * directories for location options, and nothing for other values. The top-level command words come
 * from kCommands. Only find gets option completion; after any other command the scripts offer file
 * names.
 */
#include <string>
#include <vector>

#include "cli/FrontEndOptions.h"
#include "cli/Manual.h"
#include "cli/Options.h"
#include "params/Terminology.h"

namespace {

// Each pair is a command word and its description, used by all three scripts in this order.
constexpr const char* kCommands[][2] = {
    {"find", "search folders and print the matches"},
    {"send", "send an event written as a build string"},
    {"app", "run the application on the session bus"},
    {"quit", "ask the running application to quit"},
};

// One option of find as the shells offer it.
struct Offered {
    std::string longOption;   // with its dashes
    std::string shortOption;  // "-r", or empty
    const char* argument;     // nullptr for a switch
    std::string description;
    // Front-end options always get kBoolean and keyword 0 as fillers. Even when they take an
    // argument, they therefore get neither fixed value words nor folder completion.
    TermValue value;  // meaningful only with an argument from the table
    AEKeyword keyword;
};

std::vector<Offered> FindOptions() {
    std::vector<Offered> all;
    for (const FrontEndOption& own : FindFrontEndOptions())
        all.push_back({std::string("--") + own.option,
                       own.shortOption != 0 ? std::string("-") + own.shortOption : std::string(),
                       own.argument, own.description, TermValue::kBoolean, 0});
    for (const ParameterTerm& term : FindParameterTerms()) {
        const std::string shortOption =
            term.shortOption != 0 ? std::string("-") + term.shortOption : std::string();
        // A boolean term yields two switches: --X with the term's short option, and --no-X with no
        // short option and a generated description.
        if (term.value == TermValue::kBoolean) {
            all.push_back({std::string("--") + term.option, shortOption, nullptr, term.description,
                           term.value, term.keyword});
            all.push_back({std::string("--no-") + term.option, std::string(), nullptr,
                           std::string("the opposite of --") + term.option, term.value,
                           term.keyword});
        } else {
            all.push_back({std::string("--") + term.option, shortOption, OptionArgumentName(term),
                           term.description, term.value, term.keyword});
        }
    }
    return all;
}

// Uses the short name when shortWords is set and the term has one, and otherwise the dashed form
// of the name. The words are joined by single spaces, with none leading.
std::string Words(std::span<const EnumeratorTerm> table, bool shortWords) {
    std::string words;
    for (const EnumeratorTerm& term : table) {
        words += words.empty() ? "" : " ";
        words += shortWords && term.shortName != nullptr ? std::string(term.shortName)
                                                         : DashedOption(term.name);
    }
    return words;
}

// Labels are offered as the literal numbers 0 to 7.
constexpr const char* kLabelNumbers = "0 1 2 3 4 5 6 7";

// The words a value can be, for the options whose values are a closed set.
std::string ValueWords(const Offered& option) {
    switch (option.value) {
        case TermValue::kResultForm:
            return Words(ResultFormTerms(), true);
        case TermValue::kKind:
            return Words(KindTerms(), false);
        case TermValue::kLabel:
            return kLabelNumbers;
        default:
            return {};
    }
}

bool TakesFolder(const Offered& option) {
    return option.argument != nullptr && option.value == TermValue::kLocations;
}

// For a single-quoted shell word.
std::string Quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// For an _arguments description, inside its brackets.
std::string ZshDescription(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// Completion rules in the bash script: the first word offers the commands plus --help and
// --version. A value option with words or folders offers those. Any other value option offers
// nothing, so its value is typed freely. A word starting with a dash offers every spelling of
// every option, and anything else offers directories.
std::string BashCompletion() {
    std::string words, commands, withValue;
    for (const Offered& option : FindOptions()) {
        words += " " + option.longOption;
        if (!option.shortOption.empty()) words += " " + option.shortOption;
        // Collected as |--a|--b. substr(1) drops the leading bar to form the case pattern --a|--b.
        if (option.argument != nullptr) withValue += "|" + option.longOption;
    }
    for (const auto& command : kCommands) commands += std::string(command[0]) + " ";
    std::string script =
        "# bash completion for seekwright, written from its option table\n"
        "_seekwright() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    COMPREPLY=()\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        COMPREPLY=($(compgen -W '" +
        commands +
        "--help --version' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    if [[ ${COMP_WORDS[1]} != find ]]; then\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case $prev in\n";
    // These arms come before the catch-all arm because bash's case runs the first pattern that
    // matches.
    for (const Offered& option : FindOptions()) {
        const std::string values = ValueWords(option);
        if (!values.empty())
            script += "        " + option.longOption + ") COMPREPLY=($(compgen -W '" + values +
                      "' -- \"$cur\")); return ;;\n";
        else if (TakesFolder(option))
            script += "        " + option.longOption +
                      ") COMPREPLY=($(compgen -d -- \"$cur\")); "
                      "return ;;\n";
    }
    script += "        " + withValue.substr(1) +
              ") return ;;\n"
              "    esac\n"
              "    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W '" +
              words.substr(1) +
              "' -- \"$cur\"))\n"
              "    else\n"
              "        COMPREPLY=($(compgen -d -- \"$cur\"))\n"
              "    fi\n"
              "}\n"
              "complete -F _seekwright seekwright\n";
    return script;
}

// For find, the zsh script shifts words and lowers CURRENT so that _arguments sees find's
// arguments as though find were the command. -s lets short switches be stacked.
std::string ZshCompletion() {
    std::string script =
        "#compdef seekwright\n"
        "# zsh completion for seekwright, written from its option table\n"
        "_seekwright() {\n"
        "    local -a commands\n"
        "    commands=(\n";
    for (const auto& command : kCommands)
        script += "        " + Quoted(std::string(command[0]) + ":" + command[1]) + "\n";
    script +=
        "    )\n"
        "    if (( CURRENT == 2 )); then\n"
        "        _describe command commands\n"
        "        return\n"
        "    fi\n"
        "    if [[ $words[2] != find ]]; then\n"
        "        _files\n"
        "        return\n"
        "    fi\n"
        "    shift words\n"
        "    (( CURRENT-- ))\n"
        "    _arguments -s \\\n";
    for (const Offered& option : FindOptions()) {
        const std::string description = "[" + ZshDescription(option.description) + "]";
        std::string action;
        if (option.argument != nullptr) {
            const std::string values = ValueWords(option);
            // The action is :name: followed by a word list in parentheses, _files -/ for folders,
            // or a single space, which shows the argument name and completes nothing.
            action = std::string(":") + option.argument + ":";
            if (!values.empty())
                action += "(" + values + ")";
            else if (TakesFolder(option))
                action += "_files -/";
            else
                action += " ";
        }
        // Value options may be repeated; switches are given once.
        const std::string repeat = option.argument != nullptr ? "*" : "";
        // Each spelling gets its own spec with the same description and action.
        for (const std::string& spelling : {option.longOption, option.shortOption}) {
            if (spelling.empty()) continue;
            script += "        " + Quoted(repeat + spelling + description + action) + " \\\n";
        }
    }
    // The final rest spec completes folders for every operand.
    script +=
        "        '*:folder:_files -/'\n"
        "}\n"
        "_seekwright \"$@\"\n";
    return script;
}

// -f turns off fish's default file completion. The command words are offered only until one of
// them has been seen.
std::string FishCompletion() {
    std::string script =
        "# fish completion for seekwright, written from its option table\n"
        "complete -c seekwright -f\n";
    std::string names;
    for (const auto& command : kCommands) names += std::string(" ") + command[0];
    for (const auto& command : kCommands)
        script += "complete -c seekwright -n 'not __fish_seen_subcommand_from" + names + "' -a " +
                  command[0] + " -d " + Quoted(command[1]) + "\n";
    const std::string inFind = "complete -c seekwright -n '__fish_seen_subcommand_from find'";
    // Folders are the operands, but not where an option waits for its value.
    std::string withValue;
    for (const Offered& option : FindOptions())
        if (option.argument != nullptr) withValue += " " + option.longOption;
    script +=
        "complete -c seekwright -n '__fish_seen_subcommand_from find; and not "
        "__fish_prev_arg_in" +
        withValue + "' -a '(__fish_complete_directories)'\n";
    for (const Offered& option : FindOptions()) {
        // fish takes the long name without its dashes, and the short name without its dash.
        std::string line = inFind + " -l " + option.longOption.substr(2);
        if (!option.shortOption.empty()) line += " -s " + option.shortOption.substr(1);
        if (option.argument != nullptr) {
            const std::string values = ValueWords(option);
            line += " -x";  // a value, and no file names unless offered
            if (!values.empty())
                line += " -a " + Quoted(values);
            else if (TakesFolder(option))
                line += " -a '(__fish_complete_directories)'";
        }
        script += line + " -d " + Quoted(option.description) + "\n";
    }
    return script;
}
