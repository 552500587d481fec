// The criteria an entry is judged by, as one ordered table. EvaluateItem runs
// every row whose criterion the find command set, in table order: the rows
// for all items before the entry is counted, the file-only rows after. A new
// criterion is a new row here, not a change to the evaluation driver.
#pragma once

#include <span>

#include "params/Terminology.h"
#include "platform/AppleEvents.h"
#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/MacTypes.h"

// One entry being judged. Finder information stays unread in `catalogInfo`
// until a test asks for it (FSCatalogInfoFinderInfo and its readers).
struct ItemUnderTest {
    FSCatalogInfo* catalogInfo;
    const FSRef* ref;
    CFStringRef listed;  // the name as the catalog listed it
    Boolean isFolder;
    CFStringRef formD = nullptr;  // made by Name() on first use

    // The name in form D, as the tests compare it. Made only when a test
    // reads it: a walk without name or kind tests normalises no name.
    CFStringRef Name();
};

enum class CriterionScope : UInt8 {
    kAllItems,   // files and folders: visibility, name, label, dates, comments
    kFilesOnly,  // kind, size, creator, file type, version
};

struct CriterionTest {
    const char* name;
    // The criterion it tests (one bit): the terminology's rows that feed it
    // (ParameterTermsOf) are the parameters it reads.
    TermCriterion criterion;
    CriterionScope scope;
    Boolean (*isSet)();                      // does the current request use it?
    Boolean (*passes)(ItemUnderTest& item);  // run only when isSet()
};

// Every criterion the engine can test, in evaluation order.
std::span<const CriterionTest> CriterionTests();

// Whether some row tests a criterion the parameter `keyword` feeds; false for
// the parameters that feed none (locations, output, the walk's options) and
// for unknown keywords. The request (params/Request.h) is given this to
// refuse a criterion that this build cannot test rather than return
// unfiltered results.
Boolean CriterionIsTested(AEKeyword keyword);

// The files whose resource fork size the size test reads: those whose data
// size is at most *atMost. False when it reads none, or when a test that
// reads no metadata store (name, dates) may reject an entry before it.
Boolean SizeReadsForkAtMost(UInt64* atMost);
