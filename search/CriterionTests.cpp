#include "search/CriterionTests.h"

#include "params/SearchParameters.h"
#include "search/FinderTests.h"
#include "search/NameTest.h"

namespace {

// Only a Finder flag makes an item invisible; a leading "." in the name does not.
Boolean VisibilityIsSet() {
    return !SearchParameters.wantInvisibles;
}
Boolean VisibilityPasses(ItemUnderTest& item) {
    return (FSCatalogInfoFinderFlags(item.catalogInfo) & kIsInvisible) == 0;
}

Boolean NameIsSet() {
    return SearchParameters.nameOp != kOpNone;
}
Boolean NamePasses(ItemUnderTest& item) {
    return NameTestPasses(item.name);
}

const CriterionTest kTests[] = {
    {"visibility", kCriterionVisibility, CriterionScope::kAllItems, VisibilityIsSet,
     VisibilityPasses},
    {"name", kCriterionName, CriterionScope::kAllItems, NameIsSet, NamePasses},
    {"label", kCriterionLabel, CriterionScope::kAllItems, LabelIsSet, LabelPasses},
    {"kind", kCriterionKind, CriterionScope::kFilesOnly, KindIsSet, KindPasses},
    {"creator", kCriterionCreator, CriterionScope::kFilesOnly, CreatorIsSet, CreatorPasses},
    {"file type", kCriterionFileType, CriterionScope::kFilesOnly, FileTypeIsSet, FileTypePasses},
};

}  // namespace

std::span<const CriterionTest> CriterionTests() {
    return kTests;
}

Boolean CriterionIsTested(AEKeyword keyword) {
    const ParameterTerm* term = ParameterTermByKeyword(keyword);
    if (term == nullptr || term->criteria == kFeedsNoCriterion) return false;
    for (const CriterionTest& test : kTests) {
        if ((test.criterion & term->criteria) != 0) return true;
    }
    return false;
}
