#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/MacRoman.h"
#include "platform/Memory.h"
#include "search/SearchState.h"

namespace {

constexpr UniChar kSlash = '/';
constexpr UniChar kColon = ':';

bool IsPosixRoot(CFStringRef path) {
    return CFStringGetLength(path) == 1 && CFStringGetCharacterAtIndex(path, 0) == kSlash;
}

// Where an element goes: a list of the caller's, or the match sink.
struct ElementTarget {
    OSErr (*put)(void* target, DescType type, const void* data, Size size);
    void* target;
    OSErr operator()(DescType type, const void* data, Size size) const {
        return put(target, type, data, size);
    }
};

OSErr PutInList(void* list, DescType type, const void* data, Size size) {
    return AEPutPtr(static_cast<AEDescList*>(list), 0, type, data, size);
}

MatchSink matchSink{};

// A match goes to the sink when one is installed, else to the result list.
OSErr PutMatch(void* /*unused*/, DescType type, const void* data, Size size) {
    if (matchSink.take == nullptr) return AEPutPtr(&SearchState.resultList, 0, type, data, size);
    // A sink that can take no more (its output is gone) ends the search.
    if (!matchSink.take(matchSink.context, type, data, size)) SearchState.searchActive = false;
    return noErr;
}

constexpr ElementTarget kMatches{PutMatch, nullptr};

OSErr PutUnicodeText(const ElementTarget& put, const UniChar* chars, CFIndex length) {
    // 'utxt' in the host's byte order, as the event manager keeps it.
    return put(typeUnicodeText, chars, static_cast<Size>(length * sizeof(UniChar)));
}

OSErr PutExactText(const ElementTarget& put, CFStringRef text);

// Conversion buffer reused for every match: a walk may emit millions.
std::vector<char>& RomanBuffer() {
    static std::vector<char> buffer;
    return buffer;
}

// The Mac OS Roman bytes of currentRootPath, kept beside it as the walk
// enters and leaves folders, so that a match's path is the folder's bytes
// and the name's: the folder's part is not converted again for each match.
// `exactUnits` leading units are held (one byte each); a unit without an
// exact Roman byte ends them, and paths below it take the general way.
struct RomanPrefix {
    CFStringRef path = nullptr;  // the currentRootPath mirrored, or none
    CFIndex units = 0;           // its length when last seen
    CFIndex exactUnits = 0;
    std::string bytes;  // the Roman bytes of the exact units; a match's path past them
} prefix;

// The exact Roman byte of `unit`, or false.
inline bool ExactRoman(UniChar unit, char* byte) {
    if (unit < 0x80) {
        *byte = static_cast<char>(unit);
        return true;
    }
    unsigned char b = 0;
    if (!UnicodeToMacRoman(unit, &b) || MacRomanToUnicode(b) != unit) return false;
    *byte = static_cast<char>(b);
    return true;
}

// A match's path as 'TEXT' from the Roman prefix and the name, when both are
// exact; false (nothing appended) otherwise.
bool AppendPathFromPrefix(CFStringRef itemName, bool hfsStyle) {
    CFStringRef path = SearchState.currentRootPath;
    if (path == nullptr || path != prefix.path || prefix.exactUnits != prefix.units ||
        CFStringGetLength(path) != prefix.units)
        return false;
    const UniChar* units = CFStringGetCharactersPtr(itemName);
    const auto length = static_cast<std::size_t>(CFStringGetLength(itemName));
    const std::size_t folder = prefix.bytes.size();
    const bool separator = hfsStyle || !IsPosixRoot(path);
    const std::size_t size = folder + (separator ? 1 : 0) + length;
    std::vector<char>& buffer = RomanBuffer();
    if (buffer.size() < size) {
        try {
            buffer.resize(size + 256);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    char* out = buffer.data();
    std::memcpy(out, prefix.bytes.data(), folder);
    if (separator) out[folder] = static_cast<char>(hfsStyle ? kColon : kSlash);
    char* name = out + size - length;
    // A catalog name shows the POSIX ':' as '/'; the colon form keeps it.
    // (0xFFFF, the stand-in for "no unit to swap", has no Roman byte: a name
    // holding it leaves this way below.)
    const UniChar slash = hfsStyle ? 0xFFFF : kSlash;
    UniChar any = 0;
    for (std::size_t i = 0; i < length; ++i) {  // one pass for ASCII, which vectorises
        const UniChar unit = units[i];
        any |= unit;
        name[i] = static_cast<char>(unit == slash ? kColon : unit);
    }
    if (any >= 0x80) {
        for (std::size_t i = 0; i < length; ++i) {
            if (units[i] >= 0x80 && !ExactRoman(units[i], name + i)) return false;
        }
    }
    (void)PutMatch(nullptr, typeChar, out, static_cast<Size>(size));
    return true;
}

// The path is built on currentRootPath itself and cut back afterwards, which
// gives the same text as a copy without copying it for every match.
void AppendPath(CFStringRef itemName, bool hfsStyle) {
    if (AppendPathFromPrefix(itemName, hfsStyle)) return;
    CFMutableStringRef path = SearchState.currentRootPath;
    if (path == nullptr) return;
    const CFIndex before = CFStringGetLength(path);
    const CFIndex added = AppendPathComponent(path, itemName, hfsStyle);
    (void)PutExactText(kMatches, path);
    CFStringDelete(path, CFRangeMake(before, added));
}

bool GetSpec(const FSRef* ref, FSSpec* spec) {
    return FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr) == noErr;
}

void AppendAlias(const FSRef* ref) {
    FSSpec spec;
    if (!GetSpec(ref, &spec)) return;
    AliasHandle alias = nullptr;
    if (NewAlias(nullptr, &spec, &alias) != noErr || alias == nullptr) return;
    HLock(alias);
    (void)kMatches(typeAlias, *alias, GetHandleSize(alias));
    HUnlock(alias);
    DisposeHandle(alias);
}

void AppendSpec(const FSRef* ref) {
    FSSpec spec;
    if (!GetSpec(ref, &spec)) return;
    (void)kMatches(typeFSS, &spec, sizeof spec);
}

OSErr PutExactText(const ElementTarget& put, CFStringRef text) {
    const CFIndex length = CFStringGetLength(text);
    const UniChar* chars = CFStringGetCharactersPtr(text);
    if (chars == nullptr && length != 0) return paramErr;
    std::vector<char>& roman = RomanBuffer();
    if (roman.size() < static_cast<std::size_t>(length)) {
        try {
            roman.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            return PutUnicodeText(put, chars, length);  // needs no buffer of its own
        }
    }
    // Most paths are ASCII: one pass over the units decides it, and narrowing
    // them is a plain copy (both loops vectorise). Anything else (a
    // decomposed accent, which a Roman conversion would compose into another
    // name; Cyrillic; the private-use characters that stand for bytes of
    // names that are not UTF-8) goes as 'utxt' unless every unit has a Roman
    // byte that maps back to that same unit.
    UniChar any = 0;
    for (CFIndex i = 0; i < length; ++i) any |= chars[i];
    if (any < 0x80) {
        for (CFIndex i = 0; i < length; ++i)
            roman[static_cast<std::size_t>(i)] = static_cast<char>(chars[i]);
        return put(typeChar, roman.data(), static_cast<Size>(length));
    }
    for (CFIndex i = 0; i < length; ++i) {
        const UniChar unit = chars[i];
        unsigned char byte = 0;
        if (unit < 0x80) {
            byte = static_cast<unsigned char>(unit);
        } else if (!UnicodeToMacRoman(unit, &byte) || MacRomanToUnicode(byte) != unit) {
            return PutUnicodeText(put, chars, length);
        }
        roman[static_cast<std::size_t>(i)] = static_cast<char>(byte);
    }
    return put(typeChar, roman.data(), static_cast<Size>(length));
}

}  // namespace

MatchSink SetMatchSink(MatchSink sink) {
    const MatchSink previous = matchSink;
    matchSink = sink;
    return previous;
}

void MatchSinkRootBegins() {
    if (matchSink.rootBegins != nullptr && SearchState.currentRootPath != nullptr)
        matchSink.rootBegins(matchSink.context, SearchState.currentRootPath);
}

OSErr AppendExactText(AEDescList* list, CFStringRef text) {
    return PutExactText(ElementTarget{PutInList, list}, text);
}

void ResultPathChanged() {
    CFStringRef path = SearchState.currentRootPath;
    if (path != prefix.path) {  // another root, or none
        prefix.path = path;
        prefix.units = prefix.exactUnits = 0;
        prefix.bytes.clear();
    }
    if (path == nullptr) return;
    const CFIndex length = CFStringGetLength(path);
    if (length < prefix.exactUnits) {  // a folder left
        prefix.exactUnits = length;
        prefix.bytes.resize(static_cast<std::size_t>(length));
    } else if (length > prefix.units && prefix.exactUnits == prefix.units) {  // entered
        const UniChar* units = CFStringGetCharactersPtr(path);
        for (CFIndex i = prefix.units; i < length; ++i) {
            char byte;
            if (!ExactRoman(units[i], &byte)) break;
            prefix.bytes += byte;
            ++prefix.exactUnits;
        }
    }
    prefix.units = length;
}

void ResultPathEnded() {
    prefix.path = nullptr;
    prefix.units = prefix.exactUnits = 0;
    prefix.bytes.clear();
}

CFIndex AppendPathComponent(CFMutableStringRef path, CFStringRef name, Boolean hfsStyle) {
    const CFIndex before = CFStringGetLength(path);
    if (hfsStyle) {
        // Catalog names are already in colon form (a POSIX ':' reads '/').
        const UniChar colon = kColon;
        CFStringAppendCharacters(path, &colon, 1);
        CFStringAppend(path, name);
        return CFStringGetLength(path) - before;
    }
    if (!IsPosixRoot(path)) {
        const UniChar slash = kSlash;
        CFStringAppendCharacters(path, &slash, 1);
    }
    // A catalog name shows the POSIX ':' as '/'; a POSIX path needs it back,
    // or the path would name another item.
    const UniChar* chars = CFStringGetCharactersPtr(name);
    const CFIndex length = CFStringGetLength(name);
    CFIndex start = 0;
    for (CFIndex i = 0; i < length; ++i) {
        if (chars[i] != kSlash) continue;
        CFStringAppendCharacters(path, chars + start, i - start);
        const UniChar colon = kColon;
        CFStringAppendCharacters(path, &colon, 1);
        start = i + 1;
    }
    CFStringAppendCharacters(path, chars + start, length - start);
    return CFStringGetLength(path) - before;
}

void EmitResult(const FSRef* ref, CFStringRef itemName, ConstStr255Param romanName) {
    // `itemName` is the name as listed. A Roman copy made elsewhere may have
    // been made from another normalization form (composing a decomposed
    // accent), so every text is converted here, from the listed units.
    (void)romanName;
    switch (SearchParameters.resultType) {
        case kResultHFSPath:
            AppendPath(itemName, true);
            break;
        case kResultPOSIXPath:
            AppendPath(itemName, false);
            break;
        case kResultName:
            (void)PutExactText(kMatches, itemName);
            break;
        case kResultAlias:
            AppendAlias(ref);
            break;
        case kResultFileSpec:
            AppendSpec(ref);
            break;
        default:
            break;  // an unknown form: counted, nothing appended
    }
}
