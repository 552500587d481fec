#include "search/HiddenNames.h"

#include <algorithm>
#include <string_view>

namespace {

// Droppings whose names do not begin with a dot. "Icon\r" holds the custom
// icon of its folder in its resource fork.
constexpr std::u16string_view kDroppings[] = {
    u"Network Trash Folder",
    u"Temporary Items",
    u"Icon\r",
};

}  // namespace

Boolean IsHiddenName(const HFSUniStr255* name) {
    const std::size_t units = name->length <= 255 ? name->length : 255;
    if (units > 0 && name->unicode[0] == u'.') return true;
    const UniChar* begin = name->unicode;
    return std::any_of(
        std::begin(kDroppings), std::end(kDroppings), [&](std::u16string_view dropping) {
            return dropping.size() == units && std::equal(dropping.begin(), dropping.end(), begin);
        });
}
