// Messages of the command line in the system's words: a result code shown on
// a terminal carries its meaning, a location that cannot be searched is named
// with the system's reason, as find names it.
#pragma once

#include <string>
#include <string_view>

#include "platform/MacTypes.h"

// A result code's meaning in a few words ("file not found"); nullptr for a
// code this table does not know.
const char* OSErrMeaning(long code);

// `text` with every result code it shows after "error" ("returned error:
// -43", "(error -600)") followed by its meaning: "-43 (file not found)".
std::string WithOSErrMeanings(std::string_view text);
