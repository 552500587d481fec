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

struct FindCommandLine {
    // Every parameter the command line names, in the order given: each option
    // as its term's name and the word typed, each FOLDER (made absolute) as
    // "in folders". POSIX paths are the result form unless --result is given.
    std::vector<NamedParameter> parameters;
    OutputFormat format = OutputFormat::kLines;
    bool help = false;
};

// Reads the arguments after "find". false with a message for a usage error
// (an unknown option, an option without its value, a value given to a
// "--no-" option); the values themselves are the request's to judge.
bool ParseFindArguments(std::span<const char* const> args, FindCommandLine* commandLine,
                        std::string* error);

// The find event of a parsed command line: the request, with the command
// line's rule that a folder that is not there goes to the search to be
// reported (as find does) and with the engine's criterion table. false with
// the request's sentence.
bool BuildFindEvent(const FindCommandLine& commandLine, AppleEvent* event, std::string* error);

// The help text of the find subcommand, from the terminology's rows; a
// criterion the engine does not test yet is marked so.
std::string FindHelpText();

// A parameter's name as an option ("X comments contain" ->
// "x-comments-contain"), and the name of the value a row's option takes
// ("TEXT", "N"); nullptr for a yes/no option.
std::string DashedOption(std::string_view name);
const char* OptionArgumentName(const ParameterTerm& term);
