/*
 * Holds the command line's own find options in one constant table and hands it out as a read-only
 * span, so the help, the manual and the parser all read the same list.
 */
#include "cli/FrontEndOptions.h"

namespace {

// Row order here is the order in which the help and the manual print these options.
constexpr FrontEndOption kFindOptions[] = {
    {'d', "max-depth", "N", "read N levels below each FOLDER (1: only its own entries)"},
    {0, "all-volumes", nullptr, "search every mounted volume (no FOLDER or --disk)"},
    {0, "result-code", "CODE", "the result form by its four-character code (pat2)"},
    {'0', "print0", nullptr, "separate items with NUL instead of newline"},
    {0, "json", nullptr, "one JSON object per item, with its Mac metadata"},
    {0, "app", nullptr, "send the search to the running application"},
    {'h', "help", nullptr, "this text"},
};

}  // namespace

std::span<const FrontEndOption> FindFrontEndOptions() {
    return kFindOptions;
}
