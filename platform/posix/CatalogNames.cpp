// FSSpec names and the lookups that find a name in a folder.
#include "platform/posix/CatalogNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/CoreFoundation.h"
#include "platform/MacRoman.h"
#include "platform/posix/CatalogIterator.h"
#include "platform/posix/CatalogListing.h"

namespace sw::posix {
namespace catalog {
namespace {

// Folders read again to find one name in them (counted for tests).
std::size_t gDirectoryRereads = 0;

std::u16string FormD(std::u16string_view text) {
    CFMutableStringRef s = CFStringCreateMutable(kCFAllocatorDefault, 0);
    if (s == nullptr) return std::u16string(text);
    CFStringAppendCharacters(s, reinterpret_cast<const UniChar*>(text.data()),
                             static_cast<CFIndex>(text.size()));
    CFStringNormalize(s, kCFStringNormalizationFormD);
    std::u16string out(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(s)),
                       static_cast<std::size_t>(CFStringGetLength(s)));
    CFRelease(s);
    return out;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The one entry of `dirfd` whose Unicode name equals `wanted` once both are
// in normalization form D; nullopt when none does, or when several do (then
// only the exact spelling names an item, and the caller keeps it).
std::optional<std::string> FindNameByFormD(int dirfd, const std::u16string& wanted) {
    Fd dup(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dup.get() < 0) return std::nullopt;
    ++gDirectoryRereads;
    std::string names;
    std::vector<RawEntry> entries;
    if (ReadWholeDirectory(dup.get(), names, entries) != 0) return std::nullopt;
    const std::u16string wantedD = FormD(wanted);
    std::optional<std::string> match;
    for (const RawEntry& e : entries) {
        const std::string_view name = std::string_view(names).substr(e.nameOffset, e.nameLength);
        const std::u16string u = PosixNameToUnicode(name);
        // ASCII is its own form D: no normalisation for the common names.
        if ((IsAscii(name) ? u : FormD(u)) != wantedD) continue;
        if (match) return std::nullopt;  // ambiguous
        match = std::string(name);
    }
    return match;
}

// The POSIX name in folder `dirPath` that an FSSpec or colon-path name
// denotes: the literal name when it exists; else the item a mangled name
// carries the inode of; else the one entry whose name is the same text in
// another normalization form (Mac OS Roman text composes accents, names on
// disk may be decomposed); else the literal name (the item may not exist yet).
// Steps 2 and 3 of the lookup, for a literal name that is missing from
// folder `dirfd`: a mangled name's inode (in the folder's live listing when
// `dirID` has one), then the one entry with the same text in form D.
std::string ResolveMissingSpecName(int dirfd, FSVolumeRefNum vRefNum, SInt32 dirID,
                                   std::string_view roman, const std::u16string& u,
                                   std::string literal) {
    const std::optional<std::uint64_t> ino = MangledInode(roman);
    // Plain ASCII has no other normalization form worth a folder scan.
    if (!ino && IsAscii(roman)) return literal;
    if (ino) {
        if (dirID != 0) {
            if (auto found = NameInLiveListing(vRefNum, dirID, *ino, roman)) return *found;
        }
        if (dirfd < 0) return literal;
        if (auto found = FindNameByInode(dirfd, *ino, roman)) return *found;
    }
    if (dirfd >= 0 && !IsAscii(roman)) {
        if (auto found = FindNameByFormD(dirfd, u)) return *found;
    }
    return literal;
}

}  // namespace

std::string SpecNameFor(std::string_view posixName, std::uint64_t ino) {
    const std::u16string u = PosixNameToUnicode(posixName);
    std::string roman;
    if (Utf16ToMacRoman(u, &roman) && roman.size() <= 63) {
        const std::u16string back = RomanToUnicode(roman);
        if (UnicodeToPosixName(reinterpret_cast<const UniChar*>(back.data()), back.size()) ==
            posixName) {
            return roman;
        }
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "#%llX", static_cast<unsigned long long>(ino));
    std::string prefix;
    for (char16_t c : u) {
        std::string one;
        prefix += Utf16ToMacRoman(std::u16string_view(&c, 1), &one) ? one : std::string("_");
    }
    const std::size_t room = 63 - std::strlen(suffix);
    if (prefix.size() > room) prefix.resize(room);
    return prefix + suffix;
}

std::optional<std::uint64_t> MangledInode(std::string_view roman) {
    const std::size_t hash = roman.rfind('#');
    if (hash == std::string_view::npos || hash + 1 >= roman.size() || roman.size() - hash > 17) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (char c : roman.substr(hash + 1)) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    return v;
}

std::optional<std::string> FindNameByInode(int dirfd, std::uint64_t ino,
                                           std::string_view specName) {
    Fd dup(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dup.get() < 0) return std::nullopt;
    ++gDirectoryRereads;
    std::string names;
    std::vector<RawEntry> entries;
    if (ReadWholeDirectory(dup.get(), names, entries) != 0) return std::nullopt;
    for (const RawEntry& e : entries) {
        if (e.ino != ino) continue;
        std::string name = names.substr(e.nameOffset, e.nameLength);
        if (specName.empty() || SpecNameFor(name, ino) == specName) return name;
    }
    return std::nullopt;
}

std::string ResolveSpecName(const std::string& dirPath, std::string_view roman) {
    const std::u16string u = RomanToUnicode(roman);
    std::string literal = UnicodeToPosixName(reinterpret_cast<const UniChar*>(u.data()), u.size());
    struct stat st {};
    if (::lstat(JoinPath(dirPath, literal).c_str(), &st) == 0) return literal;
    if (!MangledInode(roman) && IsAscii(roman)) return literal;
    Fd dir(::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return ResolveMissingSpecName(dir.get(), 0, 0, roman, u, std::move(literal));
}

std::string ResolveSpecNameIn(FSVolumeRefNum vRefNum, SInt32 dirID, int dirfd,
                              std::string_view roman) {
    const std::u16string u = RomanToUnicode(roman);
    std::string literal = UnicodeToPosixName(reinterpret_cast<const UniChar*>(u.data()), u.size());
    struct stat st {};
    if (::fstatat(dirfd, literal.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return literal;
    return ResolveMissingSpecName(dirfd, vRefNum, dirID, roman, u, std::move(literal));
}

void SetPascal(unsigned char* dst, std::size_t capacity, std::string_view s) {
    const std::size_t n = std::min(s.size(), capacity - 1);
    dst[0] = static_cast<unsigned char>(n);
    std::memcpy(dst + 1, s.data(), n);
}

void SetVolumeRootSpec(const Volume& v, FSSpec& spec) {
    std::memset(&spec, 0, sizeof spec);
    spec.vRefNum = v.vRefNum;
    spec.parID = kRootParentDirID;
    std::string roman;
    Utf8ToMacRoman(v.name, &roman);  // volume names always have a Roman form
    SetPascal(spec.name, sizeof spec.name, roman);
}

void SetSpec(FSVolumeRefNum vRefNum, SInt32 parentID, std::string_view posixName, std::uint64_t ino,
             FSSpec& spec) {
    std::memset(&spec, 0, sizeof spec);
    spec.vRefNum = vRefNum;
    spec.parID = parentID;
    SetPascal(spec.name, sizeof spec.name, SpecNameFor(posixName, ino));
}

}  // namespace catalog

std::size_t DirectoryRereadsForTesting() {
    return catalog::gDirectoryRereads;
}

}  // namespace sw::posix
