// Name comparison and dates: how the volume takes two names as one, and HFS's
// local times as UTC.
#include <ctime>

#include "platform/hfs/Internal.h"

namespace sw::hfs {
namespace {

// Characters HFS+ leaves out of a name when it compares: joiners and
// directional marks, which change no letter.
bool IsIgnorable(char16_t c) {
    return (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x206A && c <= 0x206F) || c == 0xFEFF;
}

// Lower case for the scripts whose capitals are one step away from their
// small letters; other characters stay as they are.
char16_t ToLower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c < 0xC0) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A pairs capital, small
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c & 1) ? static_cast<char16_t>(c + 1) : c;
        }
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? c : static_cast<char16_t>(c + 1);
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);  // Greek
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);  // full-width Latin
    return c;
}

}  // namespace

std::u16string FoldName(std::u16string_view name) {
    std::u16string out;
    out.reserve(name.size());
    for (char16_t c : name) {
        if (IsIgnorable(c)) continue;
        out.push_back(ToLower(c));
    }
    return out;
}

std::int64_t LocalMacDateToUTC(std::uint32_t local) {
    if (local == 0) return 0;
    constexpr std::int64_t kMacToUnix = 2082844800;  // seconds from 1904 to 1970
    const std::time_t wall =
        static_cast<std::time_t>(static_cast<std::int64_t>(local) - kMacToUnix);
    std::tm fields{};
    if (!::gmtime_r(&wall, &fields)) return local;
    fields.tm_isdst = -1;  // the rules of that date say whether summer time applied
    const std::time_t utc = ::mktime(&fields);
    if (utc == static_cast<std::time_t>(-1)) return local;
    return static_cast<std::int64_t>(utc) + kMacToUnix;
}

}  // namespace sw::hfs
