// The Finder responder: the comment property of an item named by HFS path.
#include <string>
#include <vector>

#include "platform/Finder.h"
#include "platform/MacRoman.h"
#include "platform/posix/CatalogInternal.h"
#include "platform/posix/Metadata.h"

namespace {

// The type code in a key of an object specifier ('type' or 'enum').
bool KeyCode(const AEDesc& record, AEKeyword key, OSType* code) {
    // The size check rejects a key whose datum came back shorter than four bytes, which would
    // leave part of *code unset.
    DescType actual;
    Size size = 0;
    return AEGetKeyPtr(&record, key, typeType, &actual, code, sizeof *code, &size) == noErr &&
           size == sizeof *code;
}

// "Volume:dir:name" (":" after a folder) as Unicode to the POSIX path, by
// the rules every colon path follows.
bool PosixPathOfHFSPath(const std::u16string& hfs, bool folder, std::string& path) {
    std::u16string_view rest = hfs;
    // Drops the colon that marks a folder, so "Disk:Docs:" becomes "Disk:Docs". "Disk:" is kept
    // because its only colon is the last one and it names the volume root. "Disk:Docs::" is kept
    // because a doubled colon climbs a level.
    if (folder && rest.size() > 1 && rest.back() == u':' && rest[rest.size() - 2] != u':' &&
        rest.find(u':') != rest.size() - 1)
        rest.remove_suffix(1);
    return sw::posix::UnicodeHFSPathToPosixPath(rest, path) == noErr;
}

// Handles only a property specifier for pComment whose container is a file or folder named by
// formName. Any other form or property returns errAEEventNotHandled so another handler can try it.
// A container that cannot be resolved to an existing item of the same kind returns
// errAENoSuchObject.
OSErr CommentOf(const AEDesc& direct, std::u16string& comment) {
    OSType form = 0, property = 0;
    if (!KeyCode(direct, keyAEKeyForm, &form) || form != formPropertyID ||
        !KeyCode(direct, keyAEKeyData, &property) || property != pComment)
        return errAEEventNotHandled;
    // Both descriptors are initialized before use so they can be disposed of even when the calls
    // below never fill them.
    AEDesc item;
    AEInitializeDesc(&item);
    if (AEGetKeyDesc(&direct, keyAEContainer, typeWildCard, &item) != noErr)
        return errAENoSuchObject;
    OSType itemClass = 0, itemForm = 0;
    std::u16string name;
    AEDesc nameDesc;
    AEInitializeDesc(&nameDesc);
    const bool named = KeyCode(item, keyAEDesiredClass, &itemClass) &&
                       KeyCode(item, keyAEKeyForm, &itemForm) && itemForm == formName &&
                       AEGetKeyDesc(&item, keyAEKeyData, typeUnicodeText, &nameDesc) == noErr;
    if (named) {
        // The data size is in bytes; halving it gives UTF-16 units, and an odd trailing byte is
        // dropped.
        name.resize(static_cast<std::size_t>(AEGetDescDataSize(&nameDesc)) / 2);
        AEGetDescData(&nameDesc, name.data(), static_cast<Size>(name.size() * 2));
        // A leading byte order mark would otherwise become part of the volume name.
        if (!name.empty() && name.front() == u'\xFEFF') name.erase(0, 1);
    }
    // Both descriptors are released here, before any of the returns below, so no later failure
    // leaves them allocated.
    AEDisposeDesc(&nameDesc);
    AEDisposeDesc(&item);
    if (!named || (itemClass != cFolder && itemClass != cFile)) return errAENoSuchObject;
    const bool folder = itemClass == cFolder;
    std::string path;
    if (!PosixPathOfHFSPath(name, folder, path)) return errAENoSuchObject;
    FSRef ref;
    bool isDirectory = false;
    // The class asked for must match what the file system finds, so cFile naming a directory
    // fails, and so does the reverse.
    if (sw::posix::PosixPathToFSRef(path, ref, &isDirectory) != noErr || isDirectory != folder)
        return errAENoSuchObject;
    sw::posix::OpenedEntry entry;
    if (sw::posix::FSRefToEntry(ref, entry) != noErr) return errAENoSuchObject;
    sw::posix::EntryLocation at{entry.dirfd, entry.name, entry.isDirectory, true, true};
    // An item with no stored comment yields an empty string and noErr, not an error.
    comment = sw::posix::ReadFinderComment(at).value_or(std::u16string());
    return noErr;
}

}  // namespace

// Answers only core-suite get-data events; any other event returns errAEEventNotHandled.
OSErr FinderRespond(const AppleEvent* event, AppleEvent* reply) {
    OSType eventClass = 0, eventID = 0;
    DescType actual;
    Size size;
    if (AEGetAttributePtr(event, keyEventClassAttr, typeType, &actual, &eventClass,
                          sizeof eventClass, &size) != noErr ||
        AEGetAttributePtr(event, keyEventIDAttr, typeType, &actual, &eventID, sizeof eventID,
                          &size) != noErr ||
        eventClass != kAECoreSuite || eventID != kAEGetData)
        return errAEEventNotHandled;
    AEDesc direct;
    AEInitializeDesc(&direct);
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct) != noErr)
        return errAENoSuchObject;
    std::u16string comment;
    const OSErr err = CommentOf(direct, comment);
    AEDisposeDesc(&direct);
    if (err != noErr) return err;
    // When no reply is wanted (null, or no data handle), the lookup still runs and its error is
    // still reported, but nothing is stored.
    if (reply == nullptr || reply->dataHandle == nullptr) return noErr;
    // The comment goes back as UTF-16 without a byte order mark; its byte length is twice its unit
    // count.
    return AEPutParamPtr(reply, keyDirectObject, typeUnicodeText, comment.data(),
                         static_cast<Size>(comment.size() * sizeof(char16_t)));
}

// FinderCommentIsSurelyEmpty compares against this registration to learn whether this responder is
// the one answering.
OSErr InstallFinderResponder() {
    return AERegisterTarget(kFinderSignature, FinderRespond);
}

namespace {

// The reference constant is ignored; this only adapts the handler signature to FinderRespond.
OSErr FinderGetDataHandler(const AppleEvent* event, AppleEvent* reply, long) {
    return FinderRespond(event, reply);
}

}  // namespace

// Routes event dispatch by class and ID to the same code as the registered target.
OSErr InstallFinderEventHandler() {
    return AEInstallEventHandler(kAECoreSuite, kAEGetData, FinderGetDataHandler, 0, false);
}

Boolean FinderCommentIsSurelyEmpty(FSCatalogInfo* info) {
    // Another answerer (a test's, or one installed by a client) may answer
    // from elsewhere.
    if (AERegisteredTarget(kFinderSignature) != FinderRespond) return false;
    // With this responder answering, a comment can only come from stored metadata, so an item
    // whose stores lack kFSStoreFinderComment has none.
    return (FSCatalogInfoMetadataStores(info) & kFSStoreFinderComment) == 0;
}
