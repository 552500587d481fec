// The comment probes and the comment test: the desktop-database ("classic")
// comment read through the desktop-database calls, and the Finder ("X")
// comment asked of the Finder ('MACS') with a Get Data event.
#pragma once

#include <string>
#include <string_view>

#include "platform/AppleEvents.h"
#include "platform/Files.h"
#include "platform/MacTypes.h"

// Each leaves `comment` empty unless a comment was read; the result is only
// informative, callers judge the text.
OSErr GetDesktopComment(const FSSpec* spec, Str255 comment);
OSErr GetFinderComment(const FSSpec* spec, Str255 comment);

// The Finder's specifier of the item: a folder ('cfol') or file ('file') by
// name, the name being the HFS path as Unicode text, ":" after a folder's.
OSErr MakeItemSpecifier(const FSSpec* spec, AEDesc* objSpec);

// The wait for the Finder's reply: 30 ticks of sleep, no mouse region, and
// false so that the wait goes on.
Boolean FinderCommentIdle(void* event, long* sleepTime, void** mouseRgn);

// One part of the comment test. Contains: a non-empty criterion must be found
// (folded); an empty one asks for no comment. Does not contain: the reverse.
Boolean CommentPartPasses(ConstStr255Param criterion, SInt16 op, ConstStr255Param comment);

// The Finder comment as Unicode, as it is kept on Linux: the same Get Data
// exchange as GetFinderComment, its direct parameter read as 'utxt'. A
// comment of more than 255 UTF-16 units counts as empty, as one past a
// Str255 does; so does every failure.
OSErr GetFinderCommentUnicode(const FSSpec* spec, std::u16string* comment);

// CommentPartPasses in Unicode: case and diacritics folded, both texts in
// normalization form D, so "ΕΛΛΗΝΙΚΑ" finds "ελληνικά" and "e" finds "é".
Boolean UnicodeCommentPartPasses(std::u16string_view criterion, SInt16 op,
                                 std::u16string_view comment);
