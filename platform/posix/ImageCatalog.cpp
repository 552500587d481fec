// The catalog calls on an image's items: bulk reads straight from the
// catalog the reader holds (in catalog order), catalog information, and
// resource forks read through the image's extents.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/MacRoman.h"
#include "platform/posix/ImageTable.h"
#include "platform/posix/ResourceFork.h"

namespace sw::posix::images {
namespace {

// 16 MiB: the most either resource fork reader below will read.
constexpr std::size_t kMaxResourceFork = 16 << 20;

// A bulk-read position. It holds the image by shared_ptr, so the image outlives its removal from
// the table by Mount.
struct ImageIterator {
    std::shared_ptr<OpenImage> image;
    // Catalog ID of the folder being listed.
    std::uint32_t folder = 0;
    // Index into the folder's child list of the next item to return.
    std::size_t next = 0;
};

// gIterators holds every live image iterator, so image iterators can be told apart from the POSIX
// ones that share the FSIterator type.
std::mutex gIteratorsMutex;
std::unordered_set<const void*> gIterators;

// Seconds since 1904 go into the 48-bit UTCDateTime. For example, 0x100000005 gives highSeconds 1
// and lowSeconds 5. The high part is clamped at 0xFFFF.
UTCDateTime DateOf(std::int64_t seconds1904) {
    UTCDateTime d{};
    // Zero or negative seconds give an all-zero date; FillInfo reads a zero creation date as
    // unknown.
    if (seconds1904 <= 0) return d;
    const auto s = static_cast<std::uint64_t>(seconds1904);
    d.highSeconds = static_cast<UInt16>(std::min<std::uint64_t>(s >> 32, 0xFFFF));
    d.lowSeconds = static_cast<UInt32>(s);
    return d;
}

// The parts of an item's record that the fields asked for need.
unsigned PartsFor(FSCatalogInfoBitmap which) {
    // Asking only for node flags or names gives 0, so no record is read at all.
    unsigned parts = 0;
    if (which & kFSCatInfoFinderInfo) parts |= hfs::kFinderPart;
    if (which & (kFSCatInfoCreateDate | kFSCatInfoContentMod | kFSCatInfoAttrMod))
        parts |= hfs::kDatesPart;
    if (which & (kFSCatInfoDataSizes | kFSCatInfoRsrcSizes)) parts |= hfs::kForksPart;
    return parts;
}

// The fields of `parts` (all of them for a single item; a bulk read decodes
// only what its bitmap asks, from the records its batch read together).
void FillInfo(const OpenImage& image, const hfs::Item* item, FSCatalogInfo& info,
              unsigned parts = hfs::kAllParts, const hfs::Details* details = nullptr) {
    // Every field not set below stays zero, including the sizes of folders.
    std::memset(&info, 0, sizeof info);
    // A null item stands for the root, which is looked up by its ID; if even that is absent, only
    // the zeroed info is returned.
    if (item == nullptr) item = image.hfs->Find(hfs::kRootFolderID);
    if (item == nullptr) return;
    info.nodeFlags = item->isFolder ? kFSNodeIsDirectoryMask : 0;
    // Everything asked is read now: nothing lazy, no store to probe.
    info.lazy = nullptr;
    info.source = nullptr;
    // The Finder information is in the item; the rest in its record.
    if (parts & hfs::kFinderPart) {
        std::memcpy(info.finderInfo, item->finderInfo.data(), 16);
        std::memcpy(info.extFinderInfo, item->extFinderInfo.data(), 16);
    }
    if ((parts & (hfs::kDatesPart | hfs::kForksPart)) == 0) return;
    // Bulk reads pass details already read for the batch; a single item costs one record read
    // here.
    const hfs::Details d = details ? *details : image.hfs->Detail(*item, parts);
    info.createDate = DateOf(d.createDate);
    // createDateKnown lets callers tell a missing date apart from the epoch.
    info.createDateKnown = d.createDate != 0;
    info.contentModDate = DateOf(d.modifyDate);
    info.attributeModDate = DateOf(d.attributeModDate);
    if (!item->isFolder) {
        info.dataLogicalSize = d.data.logicalSize;
        info.dataPhysicalSize = d.data.physicalSize;
        info.rsrcLogicalSize = d.rsrc.logicalSize;
        info.rsrcPhysicalSize = d.rsrc.physicalSize;
    }
}

// The name is cut to 255 UTF-16 units, the capacity of HFSUniStr255.
void SetName(std::u16string_view name, HFSUniStr255& out) {
    out.length = static_cast<UInt16>(std::min<std::size_t>(name.size(), 255));
    std::copy_n(name.begin(), out.length, out.unicode);
}

}  // namespace

// whichInfo is not consulted: FillInfo runs with its default of all parts, so every field is
// always filled.
OSErr ImageGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap /*whichInfo*/,
                          FSCatalogInfo* catalogInfo, HFSUniStr255* outName, FSSpec* fsSpec,
                          FSRef* parentRef) {
    RefTarget t;
    if (OSErr err = UnpackImageRef(*ref, t); err != noErr) return err;
    if (catalogInfo) FillInfo(*t.image, t.item, *catalogInfo);
    if (outName) {
        // The root's name is the volume table's name, converted from UTF-8.
        if (t.item == nullptr) {
            std::u16string name;
            Utf8ToUtf16(t.image->volume.name, &name);
            SetName(name, *outName);
        } else {
            SetName(t.image->hfs->Name(*t.item), *outName);
        }
    }
    if (fsSpec) {
        // An error here is returned after catalogInfo and outName have already been written.
        if (OSErr err = ImageRefToSpec(*ref, *fsSpec); err != noErr) return err;
    }
    if (parentRef) {
        if (t.item == nullptr) {
            std::memset(parentRef, 0, sizeof *parentRef);  // a root has no parent
        } else {
            // An item directly in the root gets a root reference, because PackImageRef packs
            // nullptr as the root.
            const hfs::Item* parent = t.item->parentID == hfs::kRootFolderID
                                          ? nullptr
                                          : t.image->hfs->Find(t.item->parentID);
            PackImageRef(t.image->volume.vRefNum, parent, *parentRef);
        }
    }
    return noErr;
}

Boolean ImageRefIsDirectory(const FSRef* ref) {
    RefTarget t;
    return UnpackImageRef(*ref, t) == noErr && t.IsFolder();
}

bool IsImageIterator(FSIterator iterator) {
    std::lock_guard lock(gIteratorsMutex);
    return gIterators.count(iterator) != 0;
}

// Only a folder or the root can be listed; any other target returns errFSNotAFolder.
OSErr ImageOpenIterator(const FSRef* container, FSIterator* iterator) {
    RefTarget t;
    if (OSErr err = UnpackImageRef(*container, t); err != noErr) return err;
    if (!t.IsFolder()) return errFSNotAFolder;
    auto* it = new ImageIterator{t.image, t.id, 0};
    // Never dereferenced as the POSIX iterator: every call asks IsImageIterator first.
    *iterator = reinterpret_cast<FSIterator>(it);
    std::lock_guard lock(gIteratorsMutex);
    // ImageBulk and ImageCloseIterator accept the handle only once it is in the set.
    gIterators.insert(it);
    return noErr;
}

OSErr ImageCloseIterator(FSIterator iterator) {
    {
        std::lock_guard lock(gIteratorsMutex);
        // Erasing under the lock before deleting means a second close gets errFSIteratorNotFound
        // rather than freeing the object twice.
        if (gIterators.erase(iterator) == 0) return errFSIteratorNotFound;
    }
    // The delete happens outside the lock because the handle is already unreachable through
    // gIterators.
    delete reinterpret_cast<ImageIterator*>(iterator);
    return noErr;
}

// Each call asks for the child list again and resumes at it.next, so positions assume the list
// keeps its order between calls.
OSErr ImageBulk(FSIterator iterator, UInt32 maximumObjects, UInt32* actualObjects,
                FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos, FSRef* refs,
                FSSpec* specs, HFSUniStr255* names) {
    if (actualObjects) *actualObjects = 0;
    if (!IsImageIterator(iterator)) return errFSIteratorNotFound;
    // A zero count would make no progress, so it is refused with errFSBadItemCount.
    if (maximumObjects == 0) return errFSBadItemCount;
    auto& it = *reinterpret_cast<ImageIterator*>(iterator);
    const hfs::Volume::Entries entries = it.image->hfs->Children(it.folder);
    const unsigned parts = PartsFor(whichInfo);
    const FSVolumeRefNum vRefNum = it.image->volume.vRefNum;
    // At most 0xFFFF items are returned per call, whatever maximumObjects says.
    const UInt32 limit = std::min<UInt32>(maximumObjects, 0xFFFF);
    UInt32 count = 0;
    // Dates or sizes: the batch's records read together.
    const std::size_t batch = std::min<std::size_t>(limit, entries.size() - it.next);
    std::vector<hfs::Details> details;
    if (catalogInfos && batch > 0 && (parts & (hfs::kDatesPart | hfs::kForksPart)) != 0) {
        details.resize(batch);
        // details[k] belongs to entries[it.next + k], and the loop fills catalogInfos[count]
        // starting from that same index, so the two stay aligned.
        it.image->hfs->DetailRun(entries[it.next], batch, parts, details.data());
    }
    while (count < limit && it.next < entries.size()) {
        const hfs::Item* item = entries[it.next++];
        if (catalogInfos)
            FillInfo(*it.image, item, catalogInfos[count], parts,
                     details.empty() ? nullptr : &details[count]);
        if (refs) PackImageRef(vRefNum, item, refs[count]);
        if (specs) {
            FSRef ref;
            PackImageRef(vRefNum, item, ref);
            ImageRefToSpec(ref, specs[count]);
        }
        if (names) SetName(it.image->hfs->Name(*item), names[count]);
        ++count;
    }
    if (actualObjects) *actualObjects = count;
    // errFSNoMoreItems comes back together with the last items. Any later call returns it again
    // with zero items.
    return it.next >= entries.size() ? errFSNoMoreItems : noErr;
}

OSErr ImageResourceFork(const FSSpec& spec, std::vector<std::uint8_t>& fork) {
    FSRef ref;
    if (OSErr err = ImageSpecToRef(spec, ref); err != noErr) return err;
    RefTarget t;
    if (OSErr err = UnpackImageRef(ref, t); err != noErr) return err;
    fork.clear();
    // The root, folders and files with an empty resource fork return eofErr before anything is
    // read.
    if (t.item == nullptr || t.item->isFolder ||
        t.image->hfs->Detail(*t.item, hfs::kForksPart).rsrc.logicalSize == 0)
        return eofErr;
    std::string problem;
    // Reading stops at kMaxResourceFork; on failure the problem text is dropped and only ioErr is
    // returned.
    if (!t.image->hfs->ReadWholeFork(*t.item, true, kMaxResourceFork, &fork, &problem))
        return ioErr;
    return noErr;
}

// Finds the comment in the "Desktop" file's FCMT resources, keyed by the comment ID stored in the
// item's extended Finder information.
OSErr ImageClassicComment(const FSSpec& spec, std::string& comment) {
    comment.clear();
    FSRef ref;
    if (OSErr err = ImageSpecToRef(spec, ref); err != noErr) return err;
    RefTarget t;
    if (OSErr err = UnpackImageRef(ref, t); err != noErr) return err;
    if (t.item == nullptr) return afpItemNotFound;
    // The comment's ID: fdComment of a file's FXInfo, frComment of a
    // folder's DXInfo, both at byte 10.
    const hfs::Details d = t.image->hfs->Detail(*t.item, hfs::kFinderPart);
    // The ID is big-endian: bytes 0x01, 0x02 give 258.
    const auto id = static_cast<SInt16>(d.extFinderInfo[10] << 8 | d.extFinderInfo[11]);
    // An ID of 0 means the item has no comment.
    if (id == 0) return afpItemNotFound;
    OpenImage& image = *t.image;
    // The lock covers desktopRead and desktopFork. It stays held while the fork is parsed and
    // copied from below, so no second thread can fill the fork meanwhile.
    std::lock_guard lock(image.mutex);
    // The desktop file is read once per open image. A failed read still sets the flag, leaving an
    // empty fork that is never retried.
    if (!image.desktopRead) {
        image.desktopRead = true;
        // Only a file named "Desktop" directly in the root is consulted.
        const hfs::Item* desktop = image.hfs->Lookup(hfs::kRootFolderID, u"Desktop");
        std::string problem;
        if (desktop != nullptr && !desktop->isFolder &&
            !image.hfs->ReadWholeFork(*desktop, true, kMaxResourceFork, &image.desktopFork,
                                      &problem))
            image.desktopFork.clear();  // unreadable: no comments
    }
    ResourceForkMap map;
    // The fork is parsed on every call; a fork that does not parse means no comment.
    if (ResourceForkMap::Parse(image.desktopFork, map) != noErr) return afpItemNotFound;
    const ResourceInfo* fcmt = map.Find(FourCC("FCMT"), id);
    if (fcmt == nullptr || fcmt->dataLength == 0) return afpItemNotFound;
    // A Pascal string.
    const std::uint8_t* data = image.desktopFork.data() + fcmt->dataOffset;
    // Byte 0 is the length, bounded by the resource's own length less that byte. For example, a
    // length byte of 20 in a 12-byte resource yields 11 bytes.
    const std::size_t length = std::min<std::size_t>(data[0], fcmt->dataLength - 1);
    comment.assign(reinterpret_cast<const char*>(data) + 1, length);
    // An empty comment is reported as not found, the same as a missing one.
    return comment.empty() ? OSErr{afpItemNotFound} : OSErr{noErr};
}

}  // namespace sw::posix::images
