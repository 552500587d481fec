// Disk images searched as volumes: a regular file holding an HFS or HFS+
// volume, named as a folder, is a volume of its own (platform/hfs reads it).
// Its items have FSRefs, FSSpecs, colon paths ("Old Disk:Folder:Notes") and
// POSIX paths of the form IMAGE//Folder/Notes: the image file's path, "//",
// then the catalog names joined by '/' (a '/' inside a name written ':', as
// for any POSIX path here). The image's root is IMAGE/ (one slash), and a
// folder argument naming the image file itself means that root.
//
// An image is opened when first named and stays open for the life of the
// process; it is read again when the file changes (size, time or inode).
// Private to platform/posix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/posix/CatalogInternal.h"

namespace sw::posix::images {

inline constexpr UInt8 kImageRefMagic = 0xC8;

inline bool IsImageRef(const FSRef* ref) {
    return ref != nullptr && ref->hidden[0] == kImageRefMagic;
}
bool IsImageVolume(FSVolumeRefNum vRefNum);

// Volumes of open images, for the volume table's lookups (never listed by
// index: an image is searched only where it is named).
std::optional<Volume> FindImageVolume(FSVolumeRefNum vRefNum);
std::optional<Volume> FindImageVolumeByName(std::string_view name);
std::optional<Volume> ImageVolumeForPath(std::string_view absolutePath);

// The file of an absolute path of the image form: "F/" or "F//a/b" where F
// is a regular file. Empty when the path has neither form.
std::string ImageFilePart(std::string_view path);

// Resolves an image path (IMAGE/, IMAGE//a/b; with `wholeFileIsRoot` also
// IMAGE) to its item. nullopt when the path is not one of these forms on a
// file holding a volume (it is then an ordinary path); else the result code:
// fnfErr / dirNFErr for a name missing in the image, badMDBErr for an image
// that cannot be read (FSResultText then tells why).
std::optional<OSErr> ImagePathToRef(std::string_view path, bool wholeFileIsRoot, FSRef& ref,
                                    bool* isDirectory);
// True when `path` names a regular file that holds a volume this reader opens.
bool IsImageFile(const std::string& canonicalPath);

OSErr ImageRefToPath(const FSRef& ref, std::string& path);
OSErr ImageRefToSpec(const FSRef& ref, FSSpec& spec);
OSErr ImageSpecToRef(const FSSpec& spec, FSRef& ref);
OSErr ImageSpecToPath(const FSSpec& spec, std::string& path);
// A colon path's components after the volume name (each a catalog name in
// Unicode; "" climbs, as "::" does) to the image's POSIX path.
OSErr ImageColonPathToPath(const Volume& volume, const std::vector<std::u16string>& components,
                           std::string& path);
OSErr ImageGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo,
                          FSCatalogInfo* catalogInfo, HFSUniStr255* outName, FSSpec* fsSpec,
                          FSRef* parentRef);
Boolean ImageRefIsDirectory(const FSRef* ref);

// Iterators over an image's folders: FSIterator values that the POSIX
// catalog never made, told apart by this set.
bool IsImageIterator(FSIterator iterator);
OSErr ImageOpenIterator(const FSRef* container, FSIterator* iterator);
OSErr ImageCloseIterator(FSIterator iterator);
OSErr ImageBulk(FSIterator iterator, UInt32 maximumObjects, UInt32* actualObjects,
                FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos, FSRef* refs,
                FSSpec* specs, HFSUniStr255* names);

// The resource fork of the item an FSSpec of an image names (at most 16 MB).
OSErr ImageResourceFork(const FSSpec& spec, std::vector<std::uint8_t>& fork);

// The classic comment of the item an FSSpec of an image names, in Mac OS
// Roman: the 'FCMT' resource of the volume's "Desktop" file (the Finder's
// database before System 7) whose ID the item's extended Finder information
// names. afpItemNotFound when there is none; the "Desktop DB" of System 7 and
// later is not read.
OSErr ImageClassicComment(const FSSpec& spec, std::string& comment);

// Why the last image that could not be read failed, for FSResultText.
const char* LastImageProblem();

}  // namespace sw::posix::images
