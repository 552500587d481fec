// The criteria that compare one value of an entry with the request's: size
// (files), date created and date modified (files and folders), version
// (files). Each reads only the catalog fields its criterion asked the walk for.
#pragma once

#include "params/SearchParameters.h"
#include "platform/DateTimeUtils.h"
#include "platform/Files.h"
#include "platform/MacTypes.h"

// Data fork plus resource fork, unsigned; the bound is sign-extended, so a
// negative one is beyond every size. Operators 1, 13, 14; any other passes.
Boolean SizeTestPasses(UInt64 itemSize, SInt32 bound, SInt16 op);

// Which of the six date fields take part: a field counts only when its own
// flag and its group's (date: year, month, day; time: hour, minute, second)
// are both set.
struct DateFields {
    Boolean seconds, minutes, hours, time, days, months, years, date;
};
DateFields DateFieldsOfRequest();
// The item's local date against the request's: operators 1 (is), 2 (is not),
// 15 (before), 16 (after) on the fields that take part; any other fails.
Boolean DateTestPasses(LongDateTime itemLocal, LongDateTime wanted, SInt16 op,
                       const DateFields& fields);
// The same for a catalog date in UTC. An unknown date is never on, before or
// after a date, and always "not" one.
Boolean CatalogDateTestPasses(const UTCDateTime& item, Boolean known, LongDateTime wanted,
                              SInt16 op, const DateFields& fields);

// The short version string of the file's 'vers' resource with ID 1; empty
// when there is none (no fork, no such resource, a resource too short).
OSErr GetVersionString(const FSRef* ref, Str255 version);
// Operators 1 (identical), 2 (not), 3 (contains, folded), 6 (does not);
// any other passes.
Boolean VersionTestPasses(ConstStr255Param itemVersion, ConstStr255Param wanted, SInt16 op);
