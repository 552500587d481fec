// One find request from any front end: (name or keyword, value) pairs become
// the find event, value by value in the form the terminology names. The
// command line and the D-Bus Find method are thin adapters over this; events
// that arrive built (build strings, flattened events) meet the same refusal
// of untested criteria in the handler (RefuseUnavailableParameters).
#pragma once

#include <span>
#include <string>

#include "params/Terminology.h"
#include "platform/AppleEvents.h"
#include "platform/MacTypes.h"
#include "platform/ParameterValue.h"

// What becomes of a POSIX path or volume name that names nothing.
enum class MissingLocations : UInt8 {
    // Refused with a sentence naming it: for callers that see no alert of the
    // search (the D-Bus Find method).
    kRefuse,
    // Sent as its colon path, so that the search reports it in its own alert
    // and goes on with the other locations, as find does (the command line).
    kLeaveToTheSearch,
};

struct RequestRules {
    MissingLocations missingLocations = MissingLocations::kRefuse;
    // Whether a row of the engine tests the parameter: search/'s
    // CriterionIsTested, given by a higher layer (params/ is below search/).
    // nullptr: no criterion is tested.
    Boolean (*criterionIsTested)(AEKeyword keyword) = nullptr;
    // How sentences name a parameter, for a front end whose users know it by
    // another name (the command line's "option '--size-is'"). nullptr: its
    // English name in quotes ("'size is'").
    std::string (*parameterNamed)(const ParameterTerm& term) = nullptr;
};

// The find event ('SkWr'/'find', addressed to this application) of
// `parameters`. Each key names a row of the terminology (ParameterTermByKey);
// each value is checked against the row's form and becomes the descriptor
// intake reads:
//   locations: text or bytes, or a list of them: an absolute POSIX path (an
//     alias; what names nothing as MissingLocations says), a colon path
//     ("Disk:Folder:", sent as text), for "in disks" also a volume's name
//   result form, kind: a word of the enumerator table (blanks or dashes, or
//     the short word) or its code; a kind may be any four-character code
//   text lists: text or a list of texts; code lists: four-character codes
//   numbers: a whole number, or text of one, within 32 bits ('long')
//   labels: a whole number within 32 bits ('long'), or text (a label name; a
//     command-line word of digits is the number)
//   dates: ISO 8601 text (2024-05-01, 2024-05-01T13:45[:00], with Z or
//     +02:00 for another zone; local time otherwise) or a whole number of
//     Unix seconds (UTC), made the local date-time of an 'ldt '
//   text: text ('TEXT' when Mac OS Roman writes it, else 'utxt', as for lists)
//   options: true or false (a command-line word "true" or "false")
// A list parameter given several times collects every value; any other takes
// the last. Parameters go into the event in dictionary order, so one request
// gives one event whatever order it was written in. false, with `event` a
// null descriptor and one sentence naming the parameter in *problem, for an
// unknown key, a value of the wrong form, a location refused by the rules, or
// a parameter that is not available (ParameterIsAvailable). Forms are checked
// first, so a malformed value is reported as such even for such a parameter.
bool BuildFindEvent(std::span<const NamedParameter> parameters, const RequestRules& rules,
                    AppleEvent* event, std::string* problem);

// Whether a request may carry `term`: it feeds no criterion, or the engine
// tests one that it feeds. Otherwise every item would pass it.
bool ParameterIsAvailable(const ParameterTerm& term, Boolean (*criterionIsTested)(AEKeyword));
// The sentence that refuses an unavailable parameter, the same on every route.
std::string UnavailableText(const ParameterTerm& term);

// For find events that arrive built (build strings, flattened events,
// scripts): when `event` carries a parameter that is not available, a stop
// alert naming it (always shown: the event's silence is not read), its
// sentence as the reply's 'errs', and paramErr, for the handler to return
// (the reply's 'errn'); noErr when every parameter is available.
OSErr RefuseUnavailableParameters(const AppleEvent* event, AppleEvent* reply,
                                  Boolean (*criterionIsTested)(AEKeyword));
