// The manual page and the shell completions of `seekwright`, written from
// the terminology's rows and the command line's own options, so that they
// list exactly what the command takes. The build writes them with
// seekwright-docs; `cmake --install` puts them where man and the shells look.
#pragma once

#include <string>
#include <string_view>

// seekwright(1) in roff (man macros).
std::string ManPage(std::string_view version);
// For bash (`complete -F`), zsh (`#compdef`) and fish (`complete -c`).
std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();
