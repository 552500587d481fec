// The single place where system errors become result codes, so that every
// catalog call reports the same condition the same way.
#include <cerrno>
#include <cstring>

#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"
#include "platform/posix/Images.h"

namespace sw::posix {

OSErr OSErrFromErrno(int err) {
    switch (err) {
        case 0:
            return noErr;
        case ENOENT:
        case ELOOP:  // a path that loops names nothing reachable
            return fnfErr;
        case ENOTDIR:
            return errFSNotAFolder;
        case EACCES:
        case EPERM:
            return afpAccessDenied;
        case ENAMETOOLONG:
            return bdNamErr;
        case EMFILE:
        case ENFILE:
            return tmfoErr;
        case ENOMEM:
            return memFullErr;
        case EROFS:
            return wPrErr;
        case EEXIST:
        case ENOTEMPTY:
            return dupFNErr;
        case EBUSY:
        case ETXTBSY:
            return fBsyErr;
        case EINVAL:
        case EBADF:
            return paramErr;
        case ENODEV:
        case ENXIO:
        case ESTALE:
            return nsvErr;
        default:
            return ioErr;
    }
}

}  // namespace sw::posix

namespace {

// The system error a result code stands for: the first errno that
// OSErrFromErrno maps to it, so that the words are those of the usual cause.
int ErrnoOf(OSErr result) {
    switch (result) {
        case fnfErr:
        case dirNFErr:
            return ENOENT;
        case errFSNotAFolder:
            return ENOTDIR;
        case afpAccessDenied:
        case permErr:
            return EACCES;
        case bdNamErr:
            return ENAMETOOLONG;
        case tmfoErr:
            return EMFILE;
        case memFullErr:
            return ENOMEM;
        case wPrErr:
            return EROFS;
        case dupFNErr:
            return EEXIST;
        case fBsyErr:
            return EBUSY;
        case paramErr:
            return EINVAL;
        case ioErr:
            return EIO;
        default:
            return 0;
    }
}

}  // namespace

const char* FSResultText(OSErr result) {
    // nsvErr stands for ENODEV, ENXIO and ESTALE alike, and for a volume
    // that is not in the table at all: none of their texts fits them all.
    if (result == nsvErr) return "No such volume";
    if (result == badMDBErr) return sw::posix::images::LastImageProblem();
    const int err = ErrnoOf(result);
    // The C library's English description: the same words as GNU tools print
    // in the C locale, and safe to keep (strerror's buffer is not).
    const char* text = err != 0 ? strerrordesc_np(err) : nullptr;
    return text != nullptr ? text : "error";
}
