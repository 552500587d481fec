// Desktop-database comments, kept on Linux in the AppleDouble comment entry
// (a "._" or ".AppleDouble" sidecar, or Netatalk's metadata attribute).
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"
#include "platform/posix/Images.h"
#include "platform/posix/Metadata.h"

// Fails with nsvErr for an unknown volume; a null block returns paramErr without setting ioResult,
// as there is nowhere to store it.
OSErr PBDTGetPath(DTPBRec* pb) {
    if (pb == nullptr) return paramErr;
    if (!sw::posix::FindVolume(pb->ioVRefNum)) return pb->ioResult = nsvErr;
    // The sidecars live beside the items: the volume is the database.
    pb->ioDTRefNum = pb->ioVRefNum;
    return pb->ioResult = noErr;
}

OSErr PBDTGetCommentSync(DTPBRec* pb) {
    if (pb == nullptr) return paramErr;
    // Zeroed first so that every failure below reports no bytes copied.
    pb->ioDTActCount = 0;
    if (pb->ioNamePtr == nullptr || pb->ioDTReqCount < 0 ||
        (pb->ioDTReqCount > 0 && pb->ioDTBuffer == nullptr))
        return pb->ioResult = paramErr;
    FSSpec spec{};
    spec.vRefNum = pb->ioDTRefNum;
    spec.parID = pb->ioDirID;
    // A name longer than the spec's field is cut to fit rather than rejected, and the length byte
    // is rewritten to match.
    const std::size_t nameLength = std::min<std::size_t>(pb->ioNamePtr[0], sizeof spec.name - 1);
    std::memcpy(spec.name + 1, pb->ioNamePtr + 1, nameLength);
    spec.name[0] = static_cast<unsigned char>(nameLength);
    std::optional<std::string> text;
    // Image volumes answer from the image; other volumes open the entry and read the comment
    // stored beside it.
    if (sw::posix::images::IsImageVolume(spec.vRefNum)) {
        std::string comment;
        if (OSErr err = sw::posix::images::ImageClassicComment(spec, comment); err != noErr)
            return pb->ioResult = err;
        text = std::move(comment);
    } else {
        sw::posix::OpenedEntry entry;
        if (OSErr err = sw::posix::FSSpecToEntry(spec, entry); err != noErr)
            return pb->ioResult = err;
        sw::posix::EntryLocation at{entry.dirfd, entry.name, entry.isDirectory, true, true};
        text = sw::posix::ReadClassicComment(at);
    }
    // A missing comment and an empty one both report afpItemNotFound.
    if (!text || text->empty()) return pb->ioResult = afpItemNotFound;
    // The comment is cut to the request: a 300-byte comment with ioDTReqCount 255 copies 255 bytes
    // and sets ioDTActCount to 255.
    const std::size_t n = std::min<std::size_t>(text->size(), pb->ioDTReqCount);
    if (n > 0) std::memcpy(pb->ioDTBuffer, text->data(), n);
    pb->ioDTActCount = static_cast<SInt32>(n);
    return pb->ioResult = noErr;
}

// Does no writing; it only reports success.
OSErr PBDTFlushSync(DTPBRec* pb) {
    if (pb == nullptr) return paramErr;
    return pb->ioResult = noErr;
}
