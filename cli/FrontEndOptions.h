// The options of `seekwright find` that are the command line's own, not
// parameters of the find command: how results are printed and where the
// command goes. With the terminology's rows they are every option find
// takes; the help, the manual page and the shell completions list them from
// here, and a test holds the parser to this list.
#pragma once

#include <span>

struct FrontEndOption {
    char shortOption;         // 0 when there is none
    const char* option;       // without its dashes
    const char* argument;     // the value's name, nullptr for a switch
    const char* description;  // one line
};

std::span<const FrontEndOption> FindFrontEndOptions();
