// The find command ('SkWr'/'find'): from the incoming event to the reply.
#pragma once

#include <cstddef>

#include "platform/AppleEvents.h"
#include "platform/MacTypes.h"

// Handles one find command inside the event dispatch and returns when the
// search is over. The reply's direct parameter is the list of matches. Result:
// noErr, except the error of creating the result list.
OSErr SeekwrightHandler(const AppleEvent* event, AppleEvent* reply, long refcon);

// How many locations the last find command was given, and how many of them
// could not be searched at all (not fetched, no path, or the walk failed at
// the root; a location list that arrived empty counts as one). A caller uses it to tell "nothing
// could be searched" from "no matches".
struct LocationTally {
    long given = 0;
    long failed = 0;
    unsigned long serial = 0;  // counts the find commands that searched
};
LocationTally LastFindLocations();

// Joins the summary lines and option lists of SearchParameters into `text`
// (zero-terminated, Mac OS Roman): each summary line followed by ", ", then
// "with:" and the options that are on, then ", without:" and those that are
// off. Cut at `capacity` - 1 bytes; never writes past `capacity`.
void BuildCriteriaText(char* text, std::size_t capacity);
