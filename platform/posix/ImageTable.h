// The open images, shared by the image files of platform/posix.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hfs/HfsVolume.h"
#include "platform/posix/Images.h"

namespace sw::posix::images {

struct OpenImage {
    Volume volume;     // its entry in the volume table
    std::string file;  // canonical path of the image file
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t modifiedNs = 0;
    std::unique_ptr<hfs::Volume> hfs;
    // The "Desktop" file's resource fork, read on first need (under `mutex`).
    std::mutex mutex;
    bool desktopRead = false;
    std::vector<std::uint8_t> desktopFork;
};

// The open image at a canonical file path, opened now if need be. nullptr
// with *err noErr when the file holds no volume; else the reason.
std::shared_ptr<OpenImage> Mount(const std::string& file, OSErr* err);
std::shared_ptr<OpenImage> ImageOf(FSVolumeRefNum vRefNum);

struct RefTarget {
    std::shared_ptr<OpenImage> image;
    std::uint32_t id = 0;
    const hfs::Item* item = nullptr;  // nullptr: the root
    bool IsFolder() const;
};
OSErr UnpackImageRef(const FSRef& ref, RefTarget& out);
void PackImageRef(FSVolumeRefNum vRefNum, const hfs::Item* item, FSRef& ref);
std::string ItemPath(const OpenImage& image, const hfs::Item* item);
std::string SpecName(const OpenImage& image, const hfs::Item& item);
std::string PosixComponent(std::u16string_view catalogName);

}  // namespace sw::posix::images
