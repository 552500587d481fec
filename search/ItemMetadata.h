// What the catalog, the Finder information, the resource fork and the comment
// stores say about one item, gathered for a front end that prints it (the
// command line's JSON). Read on request only: a search itself reads just what
// its criteria need.
#pragma once

#include <vector>

#include "platform/Files.h"
#include "platform/MacTypes.h"

struct ItemMetadata {
    Boolean isFolder;
    // Files only (a folder's Finder information holds no type or creator);
    // 0 when the file has none.
    OSType fileType;
    OSType creator;
    UInt16 finderFlags;  // host order
    SInt16 labelIndex;   // the scripting index: 0 none, 1 orange ... 7 gray
    Str255 labelName;    // this moment's name of the label (Mac OS Roman); empty for none
    std::vector<const char*> kinds;  // files only: the kinds' names (KindTerms) the file is of
    UInt64 dataSize;                 // logical sizes; 0 for a folder
    UInt64 resourceSize;
    UTCDateTime createDate;
    Boolean createDateKnown;
    UTCDateTime modificationDate;  // of the contents
    Str255 classicComment;         // the desktop-database comment (Mac OS Roman)
    Str255 finderComment;          // the Finder comment (Mac OS Roman)
};

// Fills `metadata` for the item `ref` names; the catalog's error when it
// cannot be read. A comment or label that cannot be read is left empty.
OSErr ReadItemMetadata(const FSRef* ref, ItemMetadata* metadata);
