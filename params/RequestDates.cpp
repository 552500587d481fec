// Dates of a request: ISO 8601 text to the local long date-time a date
// parameter carries.
#include <cstdint>

#include "params/RequestInternal.h"
#include "platform/DateTimeUtils.h"

namespace {

// The `count` digits at `text[at]` as a number; false unless all are digits.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int* value) {
    // Checks the bounds before reading, so a caller may probe past the end of the text and get
    // false rather than an out-of-range read.
    if (at + count > text.size()) return false;
    *value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeapYear(int year) {
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// UTC seconds since 1904 as local seconds since 1904; nothing when the zone
// rules cannot place them.
std::optional<LongDateTime> LocalFromUtc1904(std::int64_t utc);

}  // namespace

std::optional<LongDateTime> DateFromIsoText(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Digits(0,4) guarantees four characters; the size test guarantees ten before text[4] and
    // text[7] are read.
    if (!Digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' ||
        !Digits(text, 5, 2, &month) || text[7] != '-' || !Digits(text, 8, 2, &day))
        return {};
    std::size_t at = 10;
    bool hasTime = false;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        // The at+3 test rejects text that stops after the hour, such as "2024-05-01T13".
        if (!Digits(text, at + 1, 2, &hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !Digits(text, at + 4, 2, &minute))
            return {};
        at += 6;
        hasTime = true;
        if (at < text.size() && text[at] == ':') {
            if (!Digits(text, at + 1, 2, &second)) return {};
            at += 3;
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                // Fraction digits are skipped, not kept, so seconds are truncated. At least one
                // digit must follow the point.
                const std::size_t first = ++at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
                if (at == first) return {};
            }
        }
    }
    std::optional<int> offset;  // seconds east of UTC
    // A zone is read only after a time. "2024-05-01Z" keeps at at 10 and fails the end check
    // below.
    if (hasTime && at < text.size()) {
        if (text[at] == 'Z') {
            offset = 0;
            ++at;
        } else if (text[at] == '+' || text[at] == '-') {
            int hours = 0, minutes = 0;
            if (!Digits(text, at + 1, 2, &hours)) return {};
            std::size_t next = at + 3;
            // The colon and the minutes are optional: "+02" and "+0230" are both accepted.
            if (next < text.size() && text[next] == ':') ++next;
            if (next < text.size() && !Digits(text, next, 2, &minutes)) return {};
            if (next < text.size()) next += 2;
            if (hours > 23 || minutes > 59) return {};
            // For example, "+02:00" gives 7200, and the moment is the wall-clock seconds minus
            // 7200.
            offset = (text[at] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
            at = next;
        }
    }
    // Any unparsed trailing character rejects the whole text.
    if (at != text.size()) return {};
    // Ranges are checked only after parsing, so "2023-02-29" and a second of 60 give nullopt.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return {};

    LongDateRec date{};
    date.year = static_cast<SInt16>(year);
    date.month = static_cast<SInt16>(month);
    date.day = static_cast<SInt16>(day);
    date.hour = static_cast<SInt16>(hour);
    date.minute = static_cast<SInt16>(minute);
    date.second = static_cast<SInt16>(second);
    LongDateTime seconds = 0;
    LongDateToSeconds(&date, &seconds);
    // Without a zone, the fields were already local wall-clock time.
    if (!offset) return seconds;

    // The wall-clock fields were another zone's: the moment, then local time.
    return LocalFromUtc1904(seconds - *offset);
}

std::optional<LongDateTime> DateFromUnixSeconds(std::int64_t unixSeconds) {
    constexpr std::int64_t kSeconds1904To1970 = 2082844800;
    // Guards the addition below against signed overflow.
    if (unixSeconds > INT64_MAX - kSeconds1904To1970) return {};
    return LocalFromUtc1904(unixSeconds + kSeconds1904To1970);
}

namespace {
std::optional<LongDateTime> LocalFromUtc1904(std::int64_t utc) {
    // A catalog date holds 48 bits of seconds.
    if (utc < -(std::int64_t{1} << 47) || utc >= (std::int64_t{1} << 47)) return {};
    UTCDateTime moment{};
    // Casting to uint64_t keeps the two's-complement bits of a negative value; the top 16 of its
    // 48 bits go in highSeconds.
    moment.highSeconds = static_cast<UInt16>(static_cast<std::uint64_t>(utc) >> 32);
    moment.lowSeconds = static_cast<UInt32>(static_cast<std::uint64_t>(utc));
    LocalDateTime local{};
    if (ConvertUTCToLocalDateTime(&moment, &local) != noErr) return {};
    // Casting highSeconds back through SInt16 sign-extends it, so dates before 1904 come back
    // negative.
    return (static_cast<std::int64_t>(static_cast<SInt16>(local.highSeconds)) << 32) |
           local.lowSeconds;
}
}  // namespace
