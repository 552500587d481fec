// Conversions between UTC catalog dates, local seconds and broken-down dates,
// using the system's time zone rules.
#pragma once

#include "platform/Files.h"
#include "platform/MacTypes.h"

struct LocalDateTime {
    UInt16 highSeconds;
    UInt32 lowSeconds;
    UInt16 fraction;
};

struct LongDateRec {
    SInt16 era;
    SInt16 year;
    SInt16 month;  // 1..12
    SInt16 day;    // 1..31
    SInt16 hour;
    SInt16 minute;
    SInt16 second;
    SInt16 dayOfWeek;  // 1 Sunday .. 7 Saturday
    SInt16 dayOfYear;
    SInt16 weekOfYear;
    SInt16 pm;
    SInt16 res1, res2, res3;
};

OSErr ConvertUTCToLocalDateTime(const UTCDateTime* utc, LocalDateTime* local);
OSErr ConvertLocalToUTCDateTime(const LocalDateTime* local, UTCDateTime* utc);
void LongSecondsToDate(const LongDateTime* seconds, LongDateRec* date);
void LongDateToSeconds(const LongDateRec* date, LongDateTime* seconds);

// The local date-time `dateTime` as text in Mac OS Roman, in the user's
// settings for dates and times (LC_TIME, else LANG): the short date form, and
// the time of day with seconds when `wantSeconds` is set. A locale whose
// words have no Mac OS Roman form gives the ISO form (2024-05-01, 13:45:00).
enum DateForm : SInt8 { shortDate = 0, longDate = 1, abbrevDate = 2 };
void LongDateString(const LongDateTime* dateTime, DateForm longFlag, Str255 result,
                    Handle intlHandle = nullptr);
void LongTimeString(const LongDateTime* dateTime, Boolean wantSeconds, Str255 result,
                    Handle intlHandle = nullptr);
