#include "cli/FrontEndOptions.h"

namespace {

constexpr FrontEndOption kFindOptions[] = {
    {'0', "print0", nullptr, "separate items with NUL instead of newline"},
    {0, "json", nullptr, "one JSON object per item, with its Mac metadata"},
    {0, "app", nullptr, "send the search to the running application"},
    {'h', "help", nullptr, "this text"},
};

}  // namespace

std::span<const FrontEndOption> FindFrontEndOptions() {
    return kFindOptions;
}
