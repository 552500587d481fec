/*
 * Reads one item's catalog entry once, asking for every field the record needs, and derives the
 * rest from it: the label's index and name, and for files only the type, creator, sizes and kinds.
 * The kinds come from KindNamesOf on a form-D copy of the name. The two comments are read last,
 * from the same FSSpec.
 */
#include "search/ItemMetadata.h"

#include "platform/CoreFoundation.h"
#include "platform/Finder.h"
#include "platform/Labels.h"
#include "search/CommentTests.h"
#include "search/CriterionTests.h"
#include "search/FinderTests.h"

OSErr ReadItemMetadata(const FSRef* ref, ItemMetadata* metadata) {
    *metadata = ItemMetadata{};
    FSCatalogInfo info{};
    HFSUniStr255 name{};
    FSSpec spec{};
    const FSCatalogInfoBitmap fields = kFSCatInfoNodeFlags | kFSCatInfoFinderInfo |
                                       kFSCatInfoCreateDate | kFSCatInfoContentMod |
                                       kFSCatInfoDataSizes | kFSCatInfoRsrcSizes;
    // On failure the record stays as reset above, all zero.
    OSErr err = FSGetCatalogInfo(ref, fields, &info, &name, &spec, nullptr);
    if (err != noErr) return err;
    ItemMetadata& m = *metadata;
    m.isFolder = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
    m.finderFlags = FSCatalogInfoFinderFlags(&info);
    const SInt16 labelValue = static_cast<SInt16>((m.finderFlags & kColor) >> 1);
    // The label bits read reversed: labelValue 1 gives index 7, labelValue 7 gives index 1, and 0
    // stays 0.
    m.labelIndex = labelValue == 0 ? 0 : static_cast<SInt16>(8 - labelValue);
    if (labelValue != 0) {
        RGBColor color;
        if (GetLabel(labelValue, &color, m.labelName) != noErr) m.labelName[0] = 0;
    }
    m.createDate = info.createDate;
    m.createDateKnown = info.createDateKnown;
    m.modificationDate = info.contentModDate;
    if (!m.isFolder) {
        m.fileType = FSCatalogInfoFileType(&info);
        m.creator = FSCatalogInfoCreator(&info);
        m.dataSize = info.dataLogicalSize;
        m.resourceSize = info.rsrcLogicalSize;
        // The kind rules judge the name as the name test does, in form D.
        CFMutableStringRef formD = CFStringCreateMutable(kCFAllocatorDefault, 0);
        // Without a string the kinds stay empty.
        if (formD != nullptr) {
            CFStringAppendCharacters(formD, name.unicode, name.length <= 255 ? name.length : 255);
            CFStringNormalize(formD, kCFStringNormalizationFormD);
            ItemUnderTest item{&info, ref, formD, false};
            m.kinds = KindNamesOf(item);
            CFRelease(formD);
        }
    }
    (void)InstallFinderResponder();  // the Finder comment is asked of it; once is enough
    (void)GetDesktopComment(&spec, m.classicComment);  // a failure leaves it empty
    (void)GetFinderComment(&spec, m.finderComment);
    // Once the catalog read succeeds, the result is always noErr.
    return noErr;
}
