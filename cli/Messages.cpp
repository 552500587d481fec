/*
 * Maps result codes to short meanings through a fixed table, and rewrites message text so that a
 * code following the word "error" carries its meaning in parentheses.
 */
#include "cli/Messages.h"

#include <cctype>
#include <charconv>

namespace {

struct Meaning {
    long code;
    const char* words;
};

// The result codes the search, the event manager and the bus client report.
constexpr Meaning kMeanings[] = {
    {-35, "no such volume"},
    {-36, "I/O error"},
    {-37, "bad name"},
    {-39, "end of file"},
    {-42, "too many files open"},
    {-43, "file not found"},
    {-44, "volume is write-protected"},
    {-45, "file is locked"},
    {-46, "volume is locked"},
    {-47, "file is busy"},
    {-48, "name already in use"},
    {-49, "file already open for writing"},
    {-50, "invalid parameter"},
    {-54, "permission denied"},
    {-108, "out of memory"},
    {-120, "folder not found"},
    {-128, "canceled"},
    {-192, "resource not found"},
    {-193, "resource file not found"},
    {-199, "resource map unreadable"},
    {-600, "application not running"},
    {-609, "connection invalid"},
    {-1401, "invalid file reference"},
    {-1407, "not a folder"},
    {-1417, "no more items"},
    {-1700, "value cannot be converted"},
    {-1701, "no such parameter"},
    {-1702, "corrupt data"},
    {-1703, "wrong type of data"},
    {-1705, "bad list item"},
    {-1708, "event not handled"},
    {-1712, "timed out"},
    {-1717, "no handler for the event"},
    {-1728, "cannot reach the object"},
    {-1740, "malformed build string"},
    {-4960, "no path for the item"},
    {-5000, "access denied"},
};

}  // namespace

// A linear scan of the table; codes not in it, zero among them, give nullptr.
const char* OSErrMeaning(long code) {
    for (const Meaning& m : kMeanings) {
        if (m.code == code) return m.words;
    }
    return nullptr;
}

std::string WithOSErrMeanings(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find("error", at);
        if (found == std::string_view::npos) break;
        // Skips past "error", then at most one ':' and one blank, then an optional '-' and the
        // digits; e.g. "returned error: -43" reads -43 and gains " (file not found)".
        std::size_t p = found + 5;
        if (p < text.size() && text[p] == ':') ++p;
        if (p < text.size() && text[p] == ' ') ++p;
        std::size_t end = p;
        if (end < text.size() && text[end] == '-') ++end;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        long code = 0;
        const char* meaning = nullptr;
        // A lone '-' or no digits yields no code, and from_chars refuses a value that overflows
        // long, so such text is copied unchanged.
        if (end > p && text[end - 1] != '-' &&
            std::from_chars(text.data() + p, text.data() + end, code).ec == std::errc())
            meaning = OSErrMeaning(code);
        // Already explained ("-43 (file not found)"), or no code: as it is.
        const bool explained = text.substr(end).starts_with(" (");
        out.append(text.substr(at, end - at));
        if (meaning != nullptr && !explained) out.append(" (").append(meaning).append(")");
        // Scanning resumes after the digits read, so a word like "errors" with no code simply
        // passes through and the search goes on.
        at = end > found ? end : found + 5;
    }
    // The tail after the last "error" is copied as is.
    out.append(text.substr(at));
    return out;
}
