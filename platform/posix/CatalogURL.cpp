// File URLs made from catalog references: a POSIX path, the volume it lies on
// and whether it names a folder. Both path styles are derived from the POSIX
// path on demand.
#include <cstring>
#include <string>

#include "platform/CoreFoundation.h"
#include "platform/MacRoman.h"
#include "platform/cf/CFRuntime.h"
#include "platform/posix/CatalogInternal.h"
#include "platform/posix/Images.h"

struct OpaqueCFURL {
    CFRuntimeBase base;
    std::string path;         // POSIX, canonical, no trailing '/' except the root
    std::string volumeName;   // UTF-8
    std::size_t mountLength;  // bytes of `path` that are the volume's mount point
    bool isDirectory;
};

namespace {

void FinalizeURL(CFRuntimeBase* b) {
    delete reinterpret_cast<OpaqueCFURL*>(b);
}

CFStringRef MakeString(const std::u16string& s) {
    return CFStringCreateWithCharacters(kCFAllocatorDefault,
                                        reinterpret_cast<const UniChar*>(s.data()),
                                        static_cast<CFIndex>(s.size()));
}

}  // namespace

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* ref) {
    using namespace sw::posix;
    if (!ref) return nullptr;
    std::string path;
    if (FSRefToPosixPath(*ref, path) != noErr) return nullptr;
    std::optional<Volume> v = VolumeForPath(path);
    if (!v) return nullptr;
    auto* url = new OpaqueCFURL{};
    CFRuntimeInit(&url->base, FinalizeURL);
    url->path = std::move(path);
    url->volumeName = v->name;
    url->mountLength = v->mountPoint == "/" ? 0 : v->mountPoint.size();
    url->isDirectory = FSRefIsDirectory(ref);
    return url;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
    using namespace sw::posix;
    if (!url) return nullptr;
    if (style == kCFURLPOSIXPathStyle) return MakeString(BytesToUnicode(url->path, false));
    if (style != kCFURLHFSPathStyle) return nullptr;
    // Volume name, then ":" and the HFS form of each component (':' in a
    // POSIX name reads '/').
    std::u16string out;
    if (!Utf8ToUtf16(url->volumeName, &out)) out = BytesToUnicode(url->volumeName, false);
    std::string_view rest = std::string_view(url->path).substr(url->mountLength);
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        if (rest.empty()) break;
        const std::size_t slash = rest.find('/');
        out += u':';
        out += BytesToUnicode(rest.substr(0, slash), true);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash);
    }
    return MakeString(out);
}

Boolean CFURLHasDirectoryPath(CFURLRef url) {
    return url && url->isDirectory;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle style,
                                       Boolean isDirectory) {
    using namespace sw::posix;
    if (filePath == nullptr) return nullptr;
    std::u16string_view text(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(filePath)),
                             static_cast<std::size_t>(CFStringGetLength(filePath)));
    std::string path;
    if (style == kCFURLHFSPathStyle) {
        // A folder's path may end in ':'; it names the folder itself.
        if (text.size() > 1 && text.back() == u':' && text[text.size() - 2] != u':' &&
            text.find(u':') != text.size() - 1)
            text.remove_suffix(1);
        if (UnicodeHFSPathToPosixPath(text, path) != noErr) return nullptr;
    } else if (style == kCFURLPOSIXPathStyle) {
        path = UnicodeToBytes(reinterpret_cast<const UniChar*>(text.data()), text.size(), false);
        if (path.empty() || path.front() != '/') return nullptr;
        // IMAGE/ names an image's root: its slash stays.
        const bool imageRoot = path.find("//", 1) == std::string::npos &&
                               !sw::posix::images::ImageFilePart(path).empty();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (imageRoot) path += '/';
    } else {
        return nullptr;
    }
    std::optional<Volume> v = VolumeForPath(path);
    if (!v) return nullptr;
    auto* url = new OpaqueCFURL{};
    CFRuntimeInit(&url->base, FinalizeURL);
    url->path = std::move(path);
    url->volumeName = v->name;
    url->mountLength = v->mountPoint == "/" ? 0 : v->mountPoint.size();
    url->isDirectory = isDirectory;
    return url;
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
    if (url == nullptr || fsRef == nullptr) return false;
    return sw::posix::PosixPathToFSRef(url->path, *fsRef, nullptr) == noErr;
}
