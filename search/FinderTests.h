// The criteria on an item's Finder attributes (label, kind, creator, file
// type): the tests of their rows in search/CriterionTests.cpp. Each reads the
// entry's Finder information, which the catalog loads only when asked, so a
// search that sets none of them never reads it.
#pragma once

#include <vector>

#include "platform/Files.h"
#include "platform/MacTypes.h"
#include "search/CriterionTests.h"

Boolean LabelIsSet();
Boolean LabelPasses(ItemUnderTest& item);
Boolean KindIsSet();
Boolean KindPasses(ItemUnderTest& item);
Boolean CreatorIsSet();
Boolean CreatorPasses(ItemUnderTest& item);
Boolean FileTypeIsSet();
Boolean FileTypePasses(ItemUnderTest& item);

// The names of the kinds (KindTerms) a file is of, in the terminology's order:
// those whose "is" condition holds. "document" is one when no other kind
// rules it out.
std::vector<const char*> KindNamesOf(ItemUnderTest& item);

// Whether the item's resource fork holds font resources ('POST', else 'FOND',
// else 'NFNT'); false when it has no readable fork.
Boolean HasFontResources(const FSSpec* spec);
