// The find subcommand's command line: options named after the scripting
// terminology's rows (params/Terminology.h), handed to the request
// (params/Request.h) as words, which builds the find event.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/Terminology.h"
#include "platform/AppleEvents.h"
#include "platform/ParameterValue.h"

enum class OutputFormat { kLines, kNul, kJson };

// A FOLDER as typed and as sent (absolute).
struct TypedFolder {
    std::string typed, absolute;
};

struct FindCommandLine {
    // Every parameter the command line names, in the order given: each option
    // as its term's name and the word typed, each FOLDER (made absolute) as
    // "in folders". The command line's own defaults are explicit parameters:
    // POSIX paths unless --result is given, subfolders unless --no-subfolders
    // (or --max-depth 1), the current folder when no FOLDER, --disk or
    // --all-volumes is given.
    std::vector<NamedParameter> parameters;
    // The folders searched, for printing paths as typed.
    std::vector<TypedFolder> folders;
    // --max-depth: levels below each FOLDER (0: no limit). Not a parameter of
    // the event: the search in this process is told it (SetSearchDepthLimit).
    UInt32 maxDepth = 0;
    OutputFormat format = OutputFormat::kLines;
    bool help = false;
};

// Reads the arguments after "find". false with a one-line message naming the
// option for a usage error: an unknown option, an option without its value,
// a value given to a "--no-" option, a --result that is no form's word, a
// --max or --max-depth that is not a whole number from 1, two different
// name tests, --all-volumes with a FOLDER or --disk. The other values are
// the request's to judge (BuildFindEvent).
bool ParseFindArguments(std::span<const char* const> args, FindCommandLine* commandLine,
                        std::string* error);

// The find event of a parsed command line: the request, with the command
// line's rule that a folder that is not there goes to the search to be
// reported (as find does) and with the engine's criterion table. false with
// the request's sentence, which names options as typed ("option '--max'").
bool BuildFindEvent(const FindCommandLine& commandLine, AppleEvent* event, std::string* error);

// How the command line's sentences name a parameter: "option '--size-is'",
// and "FOLDER" for the folders (RequestRules::parameterNamed).
std::string OptionNamed(const ParameterTerm& term);

// The help text of the find subcommand, from the terminology's rows; a
// criterion the engine does not test yet is marked so.
std::string FindHelpText();

// A parameter's name as an option ("X comments contain" ->
// "x-comments-contain"), and the name of the value a row's option takes
// ("TEXT", "N"); nullptr for a yes/no option.
std::string DashedOption(std::string_view name);
const char* OptionArgumentName(const ParameterTerm& term);
