#include "search/CriterionTests.h"

#include "params/SearchParameters.h"
#include "search/CommentTests.h"
#include "search/ComparisonTests.h"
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
    return NameTestPasses(item.Name());
}

// Size, dates, version: the walk asks for the dates and fork sizes only
// when these are set.
Boolean SizeIsSet() {
    return SearchParameters.sizeOp != kOpNone;
}
Boolean SizePasses(ItemUnderTest& item) {
    const FSCatalogInfo& info = *item.catalogInfo;
    return SizeTestPasses(info.dataLogicalSize + info.rsrcLogicalSize, SearchParameters.fileSize,
                          SearchParameters.sizeOp);
}
Boolean DateCreatedIsSet() {
    return SearchParameters.dateCreatedOp != kOpNone;
}
Boolean DateCreatedPasses(ItemUnderTest& item) {
    const SearchParametersRecord& p = SearchParameters;
    return CatalogDateTestPasses(item.catalogInfo->createDate, item.catalogInfo->createDateKnown,
                                 p.dateCreated, p.dateCreatedOp, DateFieldsOfRequest());
}
Boolean DateModifiedIsSet() {
    return SearchParameters.dateModifiedOp != kOpNone;
}
Boolean DateModifiedPasses(ItemUnderTest& item) {
    const SearchParametersRecord& p = SearchParameters;
    return CatalogDateTestPasses(item.catalogInfo->contentModDate, true, p.dateModified,
                                 p.dateModifiedOp, DateFieldsOfRequest());
}
// Either part passing is enough; a part not asked for counts as failed, and
// a part whose item cannot be named passes.
Boolean CommentsAreSet() {
    return SearchParameters.commentAOp != kOpNone || SearchParameters.commentBOp != kOpNone;
}
Boolean CommentPart(ItemUnderTest& item, ConstStr255Param criterion, SInt16 op,
                    OSErr (*read)(const FSSpec*, Str255)) {
    if (op == kOpNone) return false;
    FSSpec spec;
    if (FSGetCatalogInfo(item.ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr)
        return true;
    Str255 comment;
    (void)read(&spec, comment);  // a failure leaves it empty
    return CommentPartPasses(criterion, op, comment);
}
Boolean CommentsPass(ItemUnderTest& item) {
    const SearchParametersRecord& p = SearchParameters;
    return CommentPart(item, p.commentA, p.commentAOp, GetDesktopComment) ||
           CommentPart(item, p.commentB, p.commentBOp, GetFinderComment);
}

Boolean VersionIsSet() {
    return SearchParameters.versionOp != kOpNone;
}
Boolean VersionPasses(ItemUnderTest& item) {
    Str255 version;
    (void)GetVersionString(item.ref, version);  // a failure leaves it empty
    return VersionTestPasses(version, SearchParameters.version, SearchParameters.versionOp);
}

const CriterionTest kTests[] = {
    {"visibility", kCriterionVisibility, CriterionScope::kAllItems, VisibilityIsSet,
     VisibilityPasses},
    {"name", kCriterionName, CriterionScope::kAllItems, NameIsSet, NamePasses},
    {"label", kCriterionLabel, CriterionScope::kAllItems, LabelIsSet, LabelPasses},
    {"date created", kCriterionDateCreated, CriterionScope::kAllItems, DateCreatedIsSet,
     DateCreatedPasses},
    {"date modified", kCriterionDateModified, CriterionScope::kAllItems, DateModifiedIsSet,
     DateModifiedPasses},
    {"comments", kCriterionComments, CriterionScope::kAllItems, CommentsAreSet, CommentsPass},
    {"kind", kCriterionKind, CriterionScope::kFilesOnly, KindIsSet, KindPasses},
    {"size", kCriterionSize, CriterionScope::kFilesOnly, SizeIsSet, SizePasses},
    {"creator", kCriterionCreator, CriterionScope::kFilesOnly, CreatorIsSet, CreatorPasses},
    {"file type", kCriterionFileType, CriterionScope::kFilesOnly, FileTypeIsSet, FileTypePasses},
    {"version", kCriterionVersion, CriterionScope::kFilesOnly, VersionIsSet, VersionPasses},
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
