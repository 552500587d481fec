/*
 * Reads the two kinds of item comment and judges them against a criterion. The desktop-database
 * comment is read directly into a Str255. The Finder comment is asked of the Finder with a Get
 * Data event built on MakeItemSpecifier and sent with FinderCommentIdle as the wait; the reply is
 * read as a Pascal string, as text, or as UTF-16. CommentPartPasses and UnicodeCommentPartPasses
 * then apply contains or does-not-contain, the second after folding case and diacritics on form-D
 * text.
 */
#include "search/CommentTests.h"

#include <cstring>
#include <vector>

#include "params/SearchParameters.h"
#include "platform/CoreFoundation.h"
#include "search/TextMatch.h"

OSErr GetDesktopComment(const FSSpec* spec, Str255 comment) {
    // The length byte is cleared first, so every early return leaves an empty comment.
    comment[0] = 0;
    if (spec == nullptr) return paramErr;
    DTPBRec pb{};
    pb.ioVRefNum = spec->vRefNum;
    // PBDTGetPath fills in the volume's desktop-database reference that the comment read below
    // uses; if it fails, its error is returned and nothing is read.
    if (OSErr err = PBDTGetPath(&pb); err != noErr) return err;
    pb.ioNamePtr = const_cast<StringPtr>(spec->name);
    pb.ioDirID = spec->parID;
    pb.ioDTBuffer = reinterpret_cast<Ptr>(comment + 1);
    // The text goes after the length byte, at most 255 bytes, and the length is written only when
    // the read succeeds.
    pb.ioDTReqCount = 255;
    const OSErr err = PBDTGetCommentSync(&pb);
    comment[0] = err == noErr ? static_cast<unsigned char>(pb.ioDTActCount) : 0;
    (void)PBDTFlushSync(&pb);
    return err;
}

OSErr MakeItemSpecifier(const FSSpec* spec, AEDesc* objSpec) {
    AEInitializeDesc(objSpec);
    if (spec == nullptr) return paramErr;
    FSRef ref;
    // Any failure to turn the spec into a URL or path is reported as coreFoundationUnknownErr, not
    // as the underlying error.
    if (FSpMakeFSRef(spec, &ref) != noErr) return coreFoundationUnknownErr;
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    if (url == nullptr) return coreFoundationUnknownErr;
    const Boolean isFolder = CFURLHasDirectoryPath(url);
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
    CFRelease(url);
    if (path == nullptr) return coreFoundationUnknownErr;
    const CFIndex length = CFStringGetLength(path);
    // One extra unit is reserved for a folder, so a folder path such as Disk:Docs becomes
    // Disk:Docs: in the specifier.
    std::vector<UniChar> chars(static_cast<std::size_t>(length) + (isFolder ? 1 : 0));
    CFStringGetCharacters(path, CFRange{0, length}, chars.data());
    CFRelease(path);
    if (isFolder) chars.back() = u':';
    AEDesc name;
    OSErr err = AECreateDesc(typeUnicodeText, chars.data(),
                             static_cast<Size>(chars.size() * sizeof(UniChar)), &name);
    if (err != noErr) return err;
    AEDesc container;
    // A null container makes the specifier name the item from the application's top level.
    AEInitializeDesc(&container);
    err =
        CreateObjSpecifier(isFolder ? cFolder : cFile, &container, formName, &name, false, objSpec);
    AEDisposeDesc(&name);
    return err;
}

Boolean FinderCommentIdle(void*, long* sleepTime, void** mouseRgn) {
    *sleepTime = 30;
    *mouseRgn = nullptr;
    return false;
}

namespace {

// One exchange with the Finder. The reply's error number, else the read of
// its direct parameter as `readType` (the whole Str255 for 'pstr', the body
// for 'TEXT').
OSErr SendAndRead(const AppleEvent* event, DescType readType, Str255 comment) {
    AppleEvent reply;
    AEInitializeDesc(&reply);
    OSErr err = AESend(event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut,
                       FinderCommentIdle, nullptr);
    if (err != noErr) return err;
    // A reply without an error number, or one whose error number cannot be read, counts as
    // success.
    SInt16 replyErr = 0;
    if (reply.dataHandle != nullptr) {
        DescType actual;
        Size size;
        if (AEGetParamPtr(&reply, keyErrorNumber, typeSInt16, &actual, &replyErr, sizeof replyErr,
                          &size) != noErr)
            replyErr = 0;
    }
    err = replyErr;
    if (err == noErr && reply.dataHandle != nullptr) {
        DescType actual;
        Size size = 0;
        if (readType == typePString) {
            // As 'pstr', the reply fills the whole 256-byte Str255, length byte included.
            err = AEGetParamPtr(&reply, keyDirectObject, typePString, &actual, comment, 256, &size);
            if (err != noErr) comment[0] = 0;
        } else {
            err =
                AEGetParamPtr(&reply, keyDirectObject, typeChar, &actual, comment + 1, 255, &size);
            // The actual size reports the full text even when only 255 bytes fit, so a 300-byte
            // comment gives errAECoercionFail and an empty result.
            if (err == noErr && size >= 256) err = errAECoercionFail;
            comment[0] = err == noErr ? static_cast<unsigned char>(size) : 0;
        }
    }
    AEDisposeDesc(&reply);
    return err;
}

// The Get Data event for the item's comment property, addressed to the Finder.
OSErr MakeCommentEvent(const FSSpec* spec, AppleEvent* event) {
    AEInitializeDesc(event);
    AEDesc item;
    OSErr err = MakeItemSpecifier(spec, &item);
    if (err != noErr) return err;
    const OSType finder = kFinderSignature;
    err =
        AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeApplSignature, &finder, sizeof finder,
                          kAutoGenerateReturnID, kAnyTransactionID, event,
                          "'----':obj {form:prop,want:type(prop),seld:type(comt),from:(@)}", &item);
    AEDisposeDesc(&item);
    return err;
}

}  // namespace

OSErr GetFinderComment(const FSSpec* spec, Str255 comment) {
    comment[0] = 0;
    AppleEvent event;
    OSErr err = MakeCommentEvent(spec, &event);
    if (err != noErr) return err;
    err = SendAndRead(&event, typePString, comment);
    // When the reply cannot be coerced to a Pascal string, the same event is sent again and read
    // as text.
    if (err == errAECoercionFail) err = SendAndRead(&event, typeChar, comment);
    AEDisposeDesc(&event);
    return err;
}

Boolean CommentPartPasses(ConstStr255Param criterion, SInt16 op, ConstStr255Param comment) {
    // With an empty criterion, found means the comment is empty, so contains then asks for no
    // comment.
    const bool found =
        criterion[0] > 0 ? FindFoldedText(criterion, comment, 0) > 0 : comment[0] == 0;
    if (op == kOpContains) return found;
    if (op == kOpNotContains) return !found;
    return true;
}

OSErr GetFinderCommentUnicode(const FSSpec* spec, std::u16string* comment) {
    comment->clear();
    AppleEvent event;
    OSErr err = MakeCommentEvent(spec, &event);
    if (err != noErr) return err;
    AppleEvent reply;
    AEInitializeDesc(&reply);
    err = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut, FinderCommentIdle,
                 nullptr);
    AEDisposeDesc(&event);
    if (err != noErr) return err;
    SInt16 replyErr = 0;
    DescType actual;
    Size size = 0;
    if (reply.dataHandle != nullptr && AEGetParamPtr(&reply, keyErrorNumber, typeSInt16, &actual,
                                                     &replyErr, sizeof replyErr, &size) != noErr)
        replyErr = 0;
    err = replyErr;
    if (err == noErr && reply.dataHandle != nullptr) {
        AEDesc text;
        AEInitializeDesc(&text);
        err = AEGetParamDesc(&reply, keyDirectObject, typeUnicodeText, &text);
        if (err == noErr) {
            // The byte count is halved, so an odd trailing byte is dropped; 600 bytes give 300
            // units, over the limit, and the comment stays empty.
            const std::size_t units = static_cast<std::size_t>(AEGetDescDataSize(&text)) / 2;
            if (units > 255) {
                err = errAECoercionFail;
            } else {
                comment->resize(units);
                err = AEGetDescData(&text, comment->data(), static_cast<Size>(units * 2));
                if (err != noErr) comment->clear();
            }
            AEDisposeDesc(&text);
        }
    }
    AEDisposeDesc(&reply);
    return err;
}

namespace {

// A Core Foundation string of the text in normalization form D.
CFMutableStringRef FormD(std::u16string_view text) {
    CFStringRef plain = CFStringCreateWithCharacters(kCFAllocatorDefault,
                                                     reinterpret_cast<const UniChar*>(text.data()),
                                                     static_cast<CFIndex>(text.size()));
    CFMutableStringRef decomposed = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, plain);
    CFRelease(plain);
    CFStringNormalize(decomposed, kCFStringNormalizationFormD);
    return decomposed;
}

}  // namespace

Boolean UnicodeCommentPartPasses(std::u16string_view criterion, SInt16 op,
                                 std::u16string_view comment) {
    // Two empty texts count as a match. If only one is empty, found stays false without building
    // any string.
    bool found = criterion.empty() && comment.empty();
    // Most items have no comment: nothing to normalize, nothing is found in it.
    if (!criterion.empty() && !comment.empty()) {
        CFMutableStringRef needle = FormD(criterion);
        CFMutableStringRef haystack = FormD(comment);
        // Both sides are in form D, so é in the comment is e plus a combining accent, and the
        // diacritic-insensitive search finds e in it.
        found = CFStringFindWithOptions(
            haystack, needle, CFRangeMake(0, CFStringGetLength(haystack)),
            kCFCompareCaseInsensitive | kCFCompareDiacriticInsensitive, nullptr);
        CFRelease(needle);
        CFRelease(haystack);
    }
    if (op == kOpContains) return found;
    if (op == kOpNotContains) return !found;
    return true;
}
