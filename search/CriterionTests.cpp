#include "search/CriterionTests.h"

#include "params/SearchParameters.h"
#include "platform/Finder.h"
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
// The size is data plus resource fork. A fork only adds, so a data fork
// that alone decides the test spares reading the fork: too large for "less
// than" or "is", large enough for "greater than". The data sizes whose fork
// can change the outcome are those at most *atMost; false when none are.
Boolean ForkMattersAtMost(SInt16 op, SInt32 bound, UInt64* atMost) {
    const UInt64 limit = static_cast<UInt64>(static_cast<SInt64>(bound));
    switch (op) {
        case kOpLessThan:
            if (limit == 0) return false;
            *atMost = limit - 1;
            return true;
        case kOpGreaterThan:
        case kOpIs:
            *atMost = limit;
            return true;
        default:
            return false;
    }
}
Boolean SizePasses(ItemUnderTest& item) {
    const SearchParametersRecord& p = SearchParameters;
    const UInt64 data = item.catalogInfo->dataLogicalSize;
    UInt64 atMost = 0;
    if (!ForkMattersAtMost(p.sizeOp, p.fileSize, &atMost) || data > atMost)
        return SizeTestPasses(data, p.fileSize, p.sizeOp);
    return SizeTestPasses(data + FSCatalogInfoRsrcSize(item.catalogInfo), p.fileSize, p.sizeOp);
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
// The classic part. When no desktop-database store shows for the entry, its
// comment is known to be empty without naming the item and reading it.
Boolean CommentPart(ItemUnderTest& item, ConstStr255Param criterion, SInt16 op,
                    OSErr (*read)(const FSSpec*, Str255)) {
    if (op == kOpNone) return false;
    if ((FSCatalogInfoMetadataStores(item.catalogInfo) & kFSStoreDesktopComment) == 0) {
        const Str255 none = {0};
        return CommentPartPasses(criterion, op, none);
    }
    FSSpec spec;
    if (FSGetCatalogInfo(item.ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr)
        return true;
    Str255 comment;
    (void)read(&spec, comment);  // a failure leaves it empty
    return CommentPartPasses(criterion, op, comment);
}
// The Finder comment is Unicode on Linux: it is compared in Unicode with the
// criterion as the caller gave it, not through Mac OS Roman.
Boolean FinderCommentPart(ItemUnderTest& item) {
    const SearchParametersRecord& p = SearchParameters;
    if (p.commentBOp == kOpNone) return false;
    const std::u16string_view criterion(reinterpret_cast<const char16_t*>(p.commentBUnicode),
                                        p.commentBUnicodeLength);
    // No Finder-comment store shows and our own responder answers: the
    // comment is empty, and no event need be built to learn it.
    if (FinderCommentIsSurelyEmpty(item.catalogInfo))
        return UnicodeCommentPartPasses(criterion, p.commentBOp, std::u16string());
    FSSpec spec;
    if (FSGetCatalogInfo(item.ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr)
        return true;
    std::u16string comment;
    (void)GetFinderCommentUnicode(&spec, &comment);  // a failure leaves it empty
    return UnicodeCommentPartPasses(criterion, p.commentBOp, comment);
}
// A classic criterion with characters Mac OS Roman lacks is in no classic
// comment (they are Roman): "contains" fails and "does not contain" passes
// without reading it.
Boolean ClassicCommentPart(ItemUnderTest& item) {
    const SearchParametersRecord& p = SearchParameters;
    if (p.commentANotRoman && p.commentAOp != kOpNone) return p.commentAOp == kOpNotContains;
    return CommentPart(item, p.commentA, p.commentAOp, GetDesktopComment);
}
Boolean CommentsPass(ItemUnderTest& item) {
    return ClassicCommentPart(item) || FinderCommentPart(item);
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

// The files SizePasses reads the fork size of are those whose data size is at
// most the returned bound; false when it reads none, or when a row before it
// that reads no metadata store (name, dates) may reject the entry first.
Boolean SizeReadsForkAtMost(UInt64* atMost) {
    if (NameIsSet() || DateCreatedIsSet() || DateModifiedIsSet()) return false;
    return ForkMattersAtMost(SearchParameters.sizeOp, SearchParameters.fileSize, atMost);
}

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
