// Disk images as volumes: the table of open images, their paths, FSRefs and
// FSSpecs. The catalog calls (iterators, catalog information, resource
// forks) are in ImageCatalog.cpp.
#include "platform/posix/Images.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/MacRoman.h"
#include "platform/posix/ImageTable.h"

namespace sw::posix::images {
namespace {

// gMutex guards gImages, gNextRefNum, gProblems and gLastProblem.
std::mutex gMutex;
std::vector<std::shared_ptr<OpenImage>> gImages;
// Image volumes count down from here, apart from the mounted volumes' numbers.
FSVolumeRefNum gNextRefNum = -16384;
// Every problem text is kept: FSResultText's words live for the process.
std::deque<std::string> gProblems;
// Points either at this literal or into gProblems. push_back on a deque leaves existing elements
// in place, so pointers handed out earlier remain valid.
const char* gLastProblem = "not a readable HFS or HFS+ volume";

// The case fold goes byte by byte, so only ASCII letters compare case-blind; UTF-8 sequences must
// match exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The volume's name as the table keeps it: UTF-8 with a Mac OS Roman form
// (characters without one become '_'), unique among the volumes.
std::string TableName(const std::u16string& hfsName, const std::vector<Volume>& mounted) {
    std::u16string kept;
    for (char16_t c : hfsName) {
        std::string one;
        // ':' separates colon-path components, so a colon inside a volume name becomes '/'.
        const char16_t unit = c == u':' ? u'/' : c;
        // Each unit is tested alone; one without a Mac OS Roman form becomes '_', so the
        // whole-string conversion below succeeds.
        kept += Utf16ToMacRoman(std::u16string_view(&unit, 1), &one) ? unit : u'_';
    }
    std::string roman;
    Utf16ToMacRoman(kept, &roman);
    // Roman text is one byte per character, so the 63-byte cut never splits a character.
    if (roman.size() > 63) roman.resize(63);
    if (roman.empty()) roman = "Untitled";
    const std::string base =
        MacRomanToUtf8(reinterpret_cast<const unsigned char*>(roman.data()), roman.size());
    // A name is taken if it is already used, ignoring ASCII case, by a mounted volume or by an
    // open image.
    auto taken = [&](const std::string& name) {
        for (const Volume& v : mounted)
            if (SameIgnoringAsciiCase(v.name, name)) return true;
        for (const auto& image : gImages)
            if (SameIgnoringAsciiCase(image->volume.name, name)) return true;
        return false;
    };
    std::string name = base;
    // Tries "Disk", then "Disk 2", "Disk 3" and so on until a free name turns up.
    for (int n = 2; taken(name); ++n) {
        std::string suffix(1, ' ');
        suffix += std::to_string(n);
        name = base;
        // The base is trimmed so that base and suffix together fit in 63 bytes. For example, a
        // 63-byte base with " 2" keeps 61 bytes.
        name.resize(std::min(name.size(), 63 - suffix.size()));
        name += suffix;
    }
    return name;
}

// Together with device, inode and size, the nanosecond modification time tells whether a cached
// image still matches its file.
std::int64_t ModificationNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

// A missing or non-regular file returns nullptr with noErr, which callers read as "not an image".
std::shared_ptr<OpenImage> Mount(const std::string& file, OSErr* err) {
    *err = noErr;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // Read before taking the images' lock: the volume table's lookups take
    // its own lock, then this one.
    const std::vector<Volume> mounted = ListVolumes();
    std::lock_guard lock(gMutex);
    // file is compared as a string, so callers pass a canonical path so that one image maps to a
    // single entry.
    for (auto it = gImages.begin(); it != gImages.end(); ++it) {
        OpenImage& image = **it;
        if (image.file != file) continue;
        if (image.dev == st.st_dev && image.ino == st.st_ino &&
            image.size == static_cast<std::uint64_t>(st.st_size) &&
            image.modifiedNs == ModificationNs(st))
            return *it;
        // Existing references carry the old vRefNum, which ImageOf no longer finds, so they unpack
        // to nsvErr. The reopened image receives a fresh number.
        gImages.erase(it);  // changed since: its references name nothing now
        break;
    }
    int openErr = 0;
    std::unique_ptr<hfs::Source> source = hfs::OpenFileSource(file, &openErr);
    if (!source) {
        *err = OSErrFromErrno(openErr);
        return nullptr;
    }
    // A file that does not look like a volume is not an error; callers treat it as an ordinary
    // file.
    if (!hfs::LooksLikeVolume(*source)) return nullptr;  // an ordinary file
    std::string problem;
    std::unique_ptr<hfs::Volume> volume = hfs::Volume::Open(std::move(source), &problem);
    if (!volume) {
        // FSResultText reports badMDBErr with this text, through LastImageProblem.
        gProblems.push_back("not a readable HFS or HFS+ volume: " + problem);
        gLastProblem = gProblems.back().c_str();
        *err = badMDBErr;
        return nullptr;
    }
    // Numbers are never reused, so the count stops at -32767.
    if (gNextRefNum <= -32767) {
        *err = nsvErr;  // out of volume numbers
        return nullptr;
    }
    auto image = std::make_shared<OpenImage>();
    image->file = file;
    image->dev = st.st_dev;
    image->ino = st.st_ino;
    image->size = static_cast<std::uint64_t>(st.st_size);
    image->modifiedNs = ModificationNs(st);
    // Post-decrement: the first image gets -16384, the next -16385.
    image->volume.vRefNum = gNextRefNum--;
    image->volume.name = TableName(volume->name(), mounted);
    // Inner paths are this mount point plus "/component", so items read as "a.img//Docs/Note", the
    // doubled slash that ImageFilePart looks for.
    image->volume.mountPoint = file + "/";
    image->volume.dev = st.st_dev;
    image->volume.rootIno = st.st_ino;
    image->volume.standIn = false;
    image->volume.forkPaths = false;
    image->volume.image = true;
    image->hfs = std::move(volume);
    // The entry stays until the file changes and Mount replaces it.
    gImages.push_back(image);
    return image;
}

std::shared_ptr<OpenImage> ImageOf(FSVolumeRefNum vRefNum) {
    std::lock_guard lock(gMutex);
    for (const auto& image : gImages)
        if (image->volume.vRefNum == vRefNum) return image;
    return nullptr;
}

const char* LastImageProblem() {
    std::lock_guard lock(gMutex);
    return gLastProblem;
}

bool IsImageVolume(FSVolumeRefNum vRefNum) {
    return ImageOf(vRefNum) != nullptr;
}

std::optional<Volume> FindImageVolume(FSVolumeRefNum vRefNum) {
    if (auto image = ImageOf(vRefNum)) return image->volume;
    return std::nullopt;
}

// An exact match wins over a case-blind one.
std::optional<Volume> FindImageVolumeByName(std::string_view name) {
    std::lock_guard lock(gMutex);
    for (const auto& image : gImages)
        if (image->volume.name == name) return image->volume;
    for (const auto& image : gImages)
        if (SameIgnoringAsciiCase(image->volume.name, name)) return image->volume;
    return std::nullopt;
}

std::optional<Volume> ImageVolumeForPath(std::string_view path) {
    std::lock_guard lock(gMutex);
    for (const auto& image : gImages) {
        const std::string& m = image->volume.mountPoint;  // "IMAGE/"
        // Matches "a.img/" itself, or "a.img//x" where a '/' follows the mount point; "a.img/x"
        // does not match.
        if (path == m || (path.size() > m.size() && path.starts_with(m) && path[m.size()] == '/'))
            return image->volume;
    }
    return std::nullopt;
}

// --- Names and references ------------------------------------------------------

std::string PosixComponent(std::u16string_view catalogName) {
    return UnicodeToPosixName(reinterpret_cast<const UniChar*>(catalogName.data()),
                              catalogName.size());
}

// Layout: byte 0 the magic, byte 1 the folder flag, bytes 2–3 vRefNum, 4–7 the item ID, 8–11 the
// parent ID, all in native byte order. A null item or the root ID packs the root.
void PackImageRef(FSVolumeRefNum vRefNum, const hfs::Item* item, FSRef& ref) {
    std::memset(ref.hidden, 0, sizeof ref.hidden);
    ref.hidden[0] = kImageRefMagic;
    const bool root = item == nullptr || item->id == hfs::kRootFolderID;
    ref.hidden[1] = root || item->isFolder ? 0x01 : 0x00;
    const std::uint32_t id = root ? hfs::kRootFolderID : item->id;
    const std::uint32_t parent = root ? hfs::kRootParentID : item->parentID;
    std::memcpy(ref.hidden + 2, &vRefNum, 2);
    std::memcpy(ref.hidden + 4, &id, 4);
    std::memcpy(ref.hidden + 8, &parent, 4);
}

// Only the magic, vRefNum and ID are read back; the item is found again by ID each time.
OSErr UnpackImageRef(const FSRef& ref, RefTarget& out) {
    if (ref.hidden[0] != kImageRefMagic) return errFSBadFSRef;
    FSVolumeRefNum vRefNum;
    std::memcpy(&vRefNum, ref.hidden + 2, 2);
    std::memcpy(&out.id, ref.hidden + 4, 4);
    out.image = ImageOf(vRefNum);
    if (!out.image) return nsvErr;
    out.item = out.id == hfs::kRootFolderID ? nullptr : out.image->hfs->Find(out.id);
    // An ID the catalog no longer holds returns fnfErr; a volume no longer open returned nsvErr
    // above.
    if (out.id != hfs::kRootFolderID && out.item == nullptr) return fnfErr;
    return noErr;
}

bool RefTarget::IsFolder() const {
    return item == nullptr || item->isFolder;
}

std::string ItemPath(const OpenImage& image, const hfs::Item* item) {
    std::string path = image.volume.mountPoint;
    std::vector<const hfs::Item*> chain;
    // The root, or an item whose chain cannot be built, gives just the mount point.
    if (item == nullptr || !image.hfs->PathOf(item->id, &chain)) return path;
    for (const hfs::Item* step : chain) {
        path += '/';
        path += PosixComponent(image.hfs->Name(*step));
    }
    return path;
}

// The FSSpec name: the Mac OS Roman name, or when it has none (or is longer
// than 63 bytes) a Roman prefix, '#' and the catalog node ID in hex.
std::string SpecName(const OpenImage& image, const hfs::Item& item) {
    // Plain HFS stores Roman names, which are used as they are; ImageRefToSpec later cuts them to
    // 63 bytes.
    if (image.hfs->format() == hfs::Format::kHFS) return std::string(image.hfs->RomanName(item));
    std::string roman;
    const std::u16string_view name = image.hfs->Name(item);
    // The whole name must convert and fit in 63 bytes to be used unchanged.
    if (Utf16ToMacRoman(name, &roman) && roman.size() <= 63) return roman;
    char hex[16];
    // For example, ID 300 gives "#12C". The prefix is cut to 63 minus that length, so the result
    // stays within 63 bytes.
    std::snprintf(hex, sizeof hex, "#%X", item.id);
    std::string prefix;
    for (char16_t c : name) {
        std::string one;
        prefix += Utf16ToMacRoman(std::u16string_view(&c, 1), &one) ? one : "_";
    }
    prefix.resize(std::min(prefix.size(), 63 - std::strlen(hex)));
    return prefix + hex;
}

namespace {

// Inverse of SpecName, in three tries: a Roman comparison against each child, then a catalog
// lookup with the Roman bytes mapped to Unicode, then a trailing "#hex" naming a child by ID.
const hfs::Item* FindByRomanName(const OpenImage& image, std::uint32_t folder,
                                 std::string_view roman) {
    const hfs::Volume& v = *image.hfs;
    const hfs::Volume::Entries entries = v.Children(folder);
    if (v.format() == hfs::Format::kHFS) {
        for (const hfs::Item* item : entries)
            if (v.RomanName(*item) == roman) return item;
    } else {
        // Mac OS Roman composes: the stored, decomposed name compares as Roman.
        for (const hfs::Item* item : entries) {
            std::string itemRoman;
            if (Utf16ToMacRoman(v.Name(*item), &itemRoman) && itemRoman == roman) return item;
        }
    }
    std::u16string unicode;
    for (unsigned char c : roman) unicode.push_back(MacRomanToUnicode(c));
    // Catches names whose catalog form the Roman comparisons above did not match.
    if (const hfs::Item* item = v.Lookup(folder, unicode)) return item;
    const std::size_t hash = roman.rfind('#');
    if (hash != std::string_view::npos && hash + 1 < roman.size()) {
        char* end = nullptr;
        const std::string digits(roman.substr(hash + 1));
        const unsigned long id = std::strtoul(digits.c_str(), &end, 16);
        // Every character after '#' must be a hex digit: "Report#12C" finds ID 300, while
        // "Report#12G" finds nothing.
        if (end && *end == '\0') {
            const hfs::Item* item = v.Find(static_cast<std::uint32_t>(id));
            // The ID must belong to a child of this folder, so a "#hex" name cannot reach an item
            // elsewhere on the volume.
            if (item && item->parentID == folder) return item;
        }
    }
    return nullptr;
}

}  // namespace

// --- Paths ---------------------------------------------------------------------------

std::string ImageFilePart(std::string_view path) {
    // The search for "//" starts at index 1 so a leading "//" is not taken for the separator.
    // "a.img//Docs" gives "a.img", and "a.img/" gives "a.img".
    std::string_view file;
    const std::size_t doubled = path.find("//", 1);
    if (doubled != std::string_view::npos) {
        file = path.substr(0, doubled);
    } else if (path.size() > 1 && path.back() == '/') {
        file = path.substr(0, path.size() - 1);
    } else {
        return {};
    }
    struct stat st {};
    const std::string f(file);
    // The part before the separator must name an existing regular file; otherwise the result is
    // empty.
    if (f.empty() || ::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return f;
}

// Answering mounts the image as a side effect.
bool IsImageFile(const std::string& canonicalPath) {
    OSErr err = noErr;
    return Mount(canonicalPath, &err) != nullptr;
}

// nullopt means the path is not inside an image and should be handled as an ordinary path; a value
// is the outcome for an image path.
std::optional<OSErr> ImagePathToRef(std::string_view path, bool wholeFileIsRoot, FSRef& ref,
                                    bool* isDirectory) {
    std::string file = ImageFilePart(path);
    std::string_view inner;
    if (!file.empty()) {
        const std::size_t doubled = path.find("//", 1);
        inner = doubled == std::string_view::npos ? std::string_view() : path.substr(doubled + 2);
    } else if (wholeFileIsRoot && !path.empty()) {
        struct stat st {};
        file.assign(path);
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Canonical, so that different spellings of one image share the same table entry in Mount.
    char* canonical = ::realpath(file.c_str(), nullptr);
    if (!canonical) return std::nullopt;
    file = canonical;
    std::free(canonical);
    OSErr err = noErr;
    std::shared_ptr<OpenImage> image = Mount(file, &err);
    if (!image) {
        // A file with no volume is left to the ordinary path code; any other failure is returned
        // as-is.
        if (err == noErr) return std::nullopt;  // a file that holds no volume
        return err;
    }
    const hfs::Item* item = nullptr;
    std::uint32_t folder = hfs::kRootFolderID;
    // Empty components from repeated slashes are skipped.
    while (!inner.empty()) {
        const std::size_t slash = inner.find('/');
        const std::string_view component = inner.substr(0, slash);
        // last is also true when only slashes follow, so in "Docs/" the component "Docs" is the
        // last one.
        const bool last = slash == std::string_view::npos ||
                          inner.find_first_not_of('/', slash) == std::string_view::npos;
        if (!component.empty()) {
            // Walking through a file returns dirNFErr.
            if (item != nullptr && !item->isFolder) return OSErr{dirNFErr};
            item = image->hfs->Lookup(folder, PosixNameToUnicode(component));
            // A missing final component returns fnfErr; a missing folder on the way returns
            // dirNFErr.
            if (item == nullptr) return OSErr{last ? fnfErr : dirNFErr};
            folder = item->id;
        }
        if (slash == std::string_view::npos) break;
        inner.remove_prefix(slash + 1);
    }
    // An empty inner path leaves item null, which packs the root.
    PackImageRef(image->volume.vRefNum, item, ref);
    if (isDirectory) *isDirectory = item == nullptr || item->isFolder;
    return OSErr{noErr};
}

OSErr ImageRefToPath(const FSRef& ref, std::string& path) {
    RefTarget t;
    if (OSErr err = UnpackImageRef(ref, t); err != noErr) return err;
    path = ItemPath(*t.image, t.item);
    return noErr;
}

OSErr ImageRefToSpec(const FSRef& ref, FSSpec& spec) {
    RefTarget t;
    if (OSErr err = UnpackImageRef(ref, t); err != noErr) return err;
    std::memset(&spec, 0, sizeof spec);
    spec.vRefNum = t.image->volume.vRefNum;
    std::string name;
    if (t.item == nullptr) {
        // The root is named by its volume name, with the root's parent ID.
        spec.parID = kRootParentDirID;
        Utf8ToMacRoman(t.image->volume.name, &name);
    } else {
        spec.parID = static_cast<SInt32>(t.item->parentID);
        name = SpecName(*t.image, *t.item);
    }
    // The FSSpec name is a Pascal string of at most 63 bytes.
    name.resize(std::min<std::size_t>(name.size(), 63));
    spec.name[0] = static_cast<unsigned char>(name.size());
    std::memcpy(spec.name + 1, name.data(), name.size());
    return noErr;
}

namespace {

// The folder an FSSpec's parent ID names, or nullptr (the root gives root).
bool FolderOfSpec(const OpenImage& image, SInt32 parID, const hfs::Item** folder) {
    // The root folder's ID gives a null folder, which stands for the root.
    if (parID == static_cast<SInt32>(hfs::kRootFolderID)) {
        *folder = nullptr;
        return true;
    }
    const hfs::Item* item = image.hfs->Find(static_cast<std::uint32_t>(parID));
    if (item == nullptr || !item->isFolder) return false;
    *folder = item;
    return true;
}

}  // namespace

OSErr ImageSpecToRef(const FSSpec& spec, FSRef& ref) {
    std::shared_ptr<OpenImage> image = ImageOf(spec.vRefNum);
    if (!image) return nsvErr;
    // A spec whose parID is the root's parent names the root itself; its name is ignored.
    if (spec.parID == kRootParentDirID) {
        PackImageRef(spec.vRefNum, nullptr, ref);
        return noErr;
    }
    const hfs::Item* folder = nullptr;
    if (!FolderOfSpec(*image, spec.parID, &folder)) return dirNFErr;
    const std::string_view roman(reinterpret_cast<const char*>(spec.name + 1),
                                 std::min<std::size_t>(spec.name[0], 63));
    // An empty name names the parent folder itself.
    if (roman.empty()) {
        PackImageRef(spec.vRefNum, folder, ref);
        return noErr;
    }
    const hfs::Item* item = FindByRomanName(*image, static_cast<std::uint32_t>(spec.parID), roman);
    if (item == nullptr) return fnfErr;
    PackImageRef(spec.vRefNum, item, ref);
    return noErr;
}

OSErr ImageSpecToPath(const FSSpec& spec, std::string& path) {
    FSRef ref;
    const OSErr err = ImageSpecToRef(spec, ref);
    if (err == noErr) return ImageRefToPath(ref, path);
    // Only fnfErr falls back; a missing volume or folder is returned as it is.
    if (err != fnfErr) return err;
    // A missing item in an existing folder is named all the same.
    std::shared_ptr<OpenImage> image = ImageOf(spec.vRefNum);
    const hfs::Item* folder = nullptr;
    if (!image || !FolderOfSpec(*image, spec.parID, &folder)) return dirNFErr;
    path = ItemPath(*image, folder);
    std::u16string name;
    // The name bytes are decoded one Roman byte per character, up to 63 of them.
    for (int i = 1; i <= spec.name[0] && i <= 63; ++i)
        name.push_back(MacRomanToUnicode(spec.name[i]));
    path += '/';
    path += PosixComponent(name);
    return noErr;
}

// An empty component climbs one level. After the first missing component, every later one is kept
// as text, and climbing removes those first. ["Docs","New","","Old"] finds Docs, keeps New, drops
// it on the climb, then looks up Old inside Docs.
OSErr ImageColonPathToPath(const Volume& volume, const std::vector<std::u16string>& components,
                           std::string& path) {
    std::shared_ptr<OpenImage> image = ImageOf(volume.vRefNum);
    if (!image) return nsvErr;
    const hfs::Item* at = nullptr;  // the root
    std::vector<std::u16string> missing;
    for (const std::u16string& component : components) {
        if (component.empty()) {  // "::" climbs, never above the volume
            if (!missing.empty())
                missing.pop_back();
            else if (at != nullptr)
                at = image->hfs->Find(at->parentID);
            continue;
        }
        // No lookup happens once something is missing or the current item is a file; the component
        // is kept as text instead.
        const hfs::Item* next =
            missing.empty() && (at == nullptr || at->isFolder)
                ? image->hfs->Lookup(at ? at->id : hfs::kRootFolderID, component)
                : nullptr;
        if (next)
            at = next;
        else
            missing.push_back(component);
    }
    // Found items give the catalog path; the missing names follow it as POSIX components.
    path = ItemPath(*image, at);
    for (const std::u16string& name : missing) {
        path += '/';
        path += PosixComponent(name);
    }
    return noErr;
}

}  // namespace sw::posix::images
