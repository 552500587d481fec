/*
 * Value tests for size, dates and version. Each test maps the request's operator onto one
 * comparison and lets unknown operators pass, except the date tests, which fail them. Dates are
 * reduced to six calendar fields, with the fields not asked for zeroed on both sides, and compared
 * year first. Catalog dates are first converted from UTC to local time. The version string comes
 * from the file's resource fork.
 */
#include "search/ComparisonTests.h"

#include <cstring>

#include "params/Terminology.h"
#include "platform/Memory.h"
#include "search/TextMatch.h"
#include "text/TextUtils.h"

Boolean SizeTestPasses(UInt64 itemSize, SInt32 bound, SInt16 op) {
    // Sign extension goes through SInt64, so a bound of -1 becomes 2^64-1. Then less than passes
    // every size but that one, and greater than passes none.
    const UInt64 limit = static_cast<UInt64>(static_cast<SInt64>(bound));
    switch (op) {
        case kOpIs:
            return itemSize == limit;
        case kOpLessThan:
            return itemSize < limit;
        case kOpGreaterThan:
            return itemSize > limit;
        default:
            return true;
    }
}

DateFields DateFieldsOfRequest() {
    const SearchParametersRecord& p = SearchParameters;
    // The brace order follows the DateFields members: seconds, minutes, hours, time, days, months,
    // years, date.
    return {p.wantSeconds, p.wantMinutes, p.wantHours, p.wantTime,
            p.wantDays,    p.wantMonths,  p.wantYears, p.wantDate};
}

namespace {

// Year, month, day, hour, minute, second, the fields not taking part zeroed.
void MaskedFields(LongDateTime seconds, const DateFields& f, SInt16 out[6]) {
    LongDateRec r;
    LongSecondsToDate(&seconds, &r);
    const bool date = f.date != 0, time = f.time != 0;
    // A field is zeroed on both sides when it or its group is off, so it never decides the order.
    // With only date and years set, 1999-03-05 and 1999-12-31 both give 1999,0,0,0,0,0 and are
    // equal.
    out[0] = date && f.years ? r.year : 0;
    out[1] = date && f.months ? r.month : 0;
    out[2] = date && f.days ? r.day : 0;
    out[3] = time && f.hours ? r.hour : 0;
    out[4] = time && f.minutes ? r.minute : 0;
    out[5] = time && f.seconds ? r.second : 0;
}

}  // namespace

Boolean DateTestPasses(LongDateTime itemLocal, LongDateTime wanted, SInt16 op,
                       const DateFields& fields) {
    SInt16 item[6];
    SInt16 want[6];
    MaskedFields(itemLocal, fields, item);
    MaskedFields(wanted, fields, want);
    int order = 0;  // of the item against the wanted date, at the first difference
    // Lexicographic comparison from year down to second; the first differing field sets the order.
    for (int i = 0; i < 6 && order == 0; ++i) {
        if (item[i] != want[i]) order = item[i] < want[i] ? -1 : 1;
    }
    switch (op) {
        case kOpIs:
            return order == 0;
        case kOpIsNot:
            return order != 0;
        case kOpBefore:
            return order < 0;
        case kOpAfter:
            return order > 0;
        default:
            return false;
    }
}

Boolean CatalogDateTestPasses(const UTCDateTime& item, Boolean known, LongDateTime wanted,
                              SInt16 op, const DateFields& fields) {
    // With no known date, only is not passes.
    if (!known) return op == kOpIsNot;
    // The signed high 16 bits go above the 32 low bits, and the fraction of a second is dropped.
    LocalDateTime local{};
    // A date the zone rules cannot place is judged as it was stored.
    const LongDateTime seconds =
        ConvertUTCToLocalDateTime(&item, &local) == noErr
            ? (SInt64{static_cast<SInt16>(local.highSeconds)} << 32) | local.lowSeconds
            : (SInt64{static_cast<SInt16>(item.highSeconds)} << 32) | item.lowSeconds;
    return DateTestPasses(seconds, wanted, op, fields);
}

OSErr GetVersionString(const FSRef* ref, Str255 version) {
    version[0] = 0;
    FSSpec spec;
    OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr);
    if (err != noErr) return err;
    const ResFileRefNum file = FSpOpenResFile(&spec, fsRdPerm);
    // When the resource fork cannot be opened, -1 is returned with the version left empty.
    if (file == -1) return -1;
    // After the numeric version (4 bytes) and the region code (2): the short
    // version string, cut at the resource's end.
    if (Handle vers = Get1Resource(kVersionResourceType, 1)) {
        HLock(vers);
        const Size size = GetHandleSize(vers);
        if (size > 6) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(*vers);
            const Size room = size - 7;
            // Byte 6 is the Pascal length, capped at the bytes left after it: a 10-byte resource
            // claiming 5 yields 3.
            const Size length = bytes[6] <= room ? bytes[6] : room;
            std::memcpy(version + 1, bytes + 7, static_cast<std::size_t>(length));
            version[0] = static_cast<unsigned char>(length);
        }
        HUnlock(vers);
        ReleaseResource(vers);
    }
    CloseResFile(file);
    return noErr;
}

Boolean VersionTestPasses(ConstStr255Param itemVersion, ConstStr255Param wanted, SInt16 op) {
    switch (op) {
        case kOpIs:
            // IdenticalString returns 0 for equal strings.
            return IdenticalString(wanted, itemVersion) == 0;
        case kOpIsNot:
            return IdenticalString(wanted, itemVersion) != 0;
        case kOpContains:
            return FindFoldedText(wanted, itemVersion, 0) > 0;
        case kOpNotContains:
            return FindFoldedText(wanted, itemVersion, 0) <= 0;
        default:
            return true;
    }
}
