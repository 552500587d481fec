/*
 * Gives each Finder label number from 1 to 7 its color and name. Colors come only from the
 * built-in table. A name comes from the user's labels file when that file has a line for it, and
 * from the table otherwise. The file is read again on each call that asks for a name.
 */
#include "platform/Labels.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/MacRoman.h"

namespace {

struct DefaultLabel {
    const char* name;
    RGBColor color;
};

// By label value; entry 0 is unused.
constexpr DefaultLabel kDefaults[8] = {
    {"", {0, 0, 0}},
    {"Gray", {0x8000, 0x8000, 0x8000}},
    {"Green", {0x0000, 0xC000, 0x0000}},
    {"Purple", {0x8000, 0x0000, 0xFFFF}},
    {"Blue", {0x0000, 0x0000, 0xFFFF}},
    {"Yellow", {0xFFFF, 0xE000, 0x0000}},
    {"Red", {0xFFFF, 0x0000, 0x0000}},
    {"Orange", {0xFFFF, 0x8000, 0x0000}},
};

// XDG_CONFIG_HOME counts only when it is an absolute path. Without it, HOME is used, and an unset
// or empty HOME gives an empty path, so no file is read.
std::string ConfigPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/seekwright/labels";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    return std::string(home) + "/.config/seekwright/labels";
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Carriage returns are stripped only at the end, so files with CRLF line endings still parse.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only.
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The user's name for label `value`, in Mac OS Roman; empty when none.
std::string ConfiguredName(SInt16 value) {
    const std::string path = ConfigPath();
    if (path.empty()) return {};
    std::ifstream in(path);
    std::string found;
    std::string line;
    // Every line is checked and the last match wins, so a later "red = Urgent" overrides an
    // earlier "Red = Hot" for label 6. A name that fails conversion to Mac OS Roman leaves the
    // earlier match in place.
    while (std::getline(in, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#') continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        if (!SameIgnoringCase(Trim(text.substr(0, equals)), kDefaults[value].name)) continue;
        std::string roman;
        const std::string_view name = Trim(text.substr(equals + 1));
        if (!name.empty() && Utf8ToMacRoman(name, &roman)) found = roman;
    }
    return found;
}

}  // namespace

OSErr GetLabel(SInt16 labelNumber, RGBColor* labelColor, Str255 labelString) {
    // The string is cleared first, so even paramErr leaves a valid empty Pascal string.
    if (labelString != nullptr) labelString[0] = 0;
    if (labelNumber < 1 || labelNumber > 7) return paramErr;
    if (labelColor != nullptr) *labelColor = kDefaults[labelNumber].color;
    if (labelString == nullptr) return noErr;
    std::string name = ConfiguredName(labelNumber);
    if (name.empty()) name = kDefaults[labelNumber].name;
    // A Str255 length byte holds at most 255, so longer names are cut.
    const std::size_t n = name.size() < 255 ? name.size() : 255;
    std::memcpy(labelString + 1, name.data(), n);
    labelString[0] = static_cast<unsigned char>(n);
    return noErr;
}
