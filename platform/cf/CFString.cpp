/*
 * Implements CoreFoundation-style strings on UTF-16 storage: each object holds a std::u16string
 * and an optional maximum length, which every append honours through AppendBounded. Creation
 * decodes Mac OS Roman or UTF-8 into units (Decode), and output encodes back to those (Encode).
 * Comparison and search take an ASCII fast path; otherwise MapText maps both sides one code point
 * at a time with ICU (decomposition, mark removal, case folding) and compares the mapped units.
 * Search keeps a table from mapped positions back to source indices, so a found range is reported
 * in the caller's units. CFSTR interns literals in a map that lives for the whole process, guarded
 * by a mutex.
 */
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CoreFoundation.h"
#include "platform/MacRoman.h"
#include "platform/cf/CFStringInternal.h"

namespace {

// This is the finalizer NewString registers with the runtime; it deletes the whole string object.
void FinalizeString(CFRuntimeBase* base) {
    delete reinterpret_cast<OpaqueCFString*>(base);
}

// A maxLength of zero or less means unbounded and is stored as 0.
OpaqueCFString* NewString(std::u16string chars, CFIndex maxLength = 0) {
    auto* s = new OpaqueCFString{};
    CFRuntimeInit(&s->base, FinalizeString);
    s->chars = std::move(chars);
    s->maxLength = maxLength > 0 ? maxLength : 0;
    return s;
}

// A null string reads as empty, so every getter built on this accepts null.
const std::u16string& Chars(CFStringRef s) {
    static const std::u16string empty;
    return s != nullptr ? s->chars : empty;
}

// True when `part` lies inside the units of `s` (an append from itself).
bool Overlaps(const OpaqueCFString* s, const char16_t* part) {
    // std::less gives a total order even on pointers into unrelated objects, where the built-in <
    // is unspecified.
    const std::less<const char16_t*> before;
    const char16_t* begin = s->chars.data();
    return !before(part, begin) && before(part, begin + s->chars.size());
}

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

char16_t AsciiLower(char16_t u) {
    return (u >= 'A' && u <= 'Z') ? static_cast<char16_t>(u + 32) : u;
}

// The part of `range` that lies inside a string of `length` units.
CFRange Clamp(CFRange range, CFIndex length) {
    // For a string of length 8: {5, 10} becomes {5, 3}, {-2, 4} becomes {0, 4}, and {12, 1}
    // becomes {8, 0}.
    CFIndex start = std::clamp<CFIndex>(range.location, 0, length);
    CFIndex count = std::clamp<CFIndex>(range.length, 0, length - start);
    return {start, count};
}

// Text in one of the encodings we read, as UTF-16; false when it does not decode.
bool Decode(std::string_view bytes, CFStringEncoding encoding, std::u16string* out) {
    // Every encoding other than Mac OS Roman and UTF-8 returns false; Mac OS Roman always
    // succeeds.
    if (encoding == kCFStringEncodingMacRoman) {
        out->clear();
        out->reserve(bytes.size());
        for (char c : bytes) out->push_back(MacRomanToUnicode(static_cast<unsigned char>(c)));
        return true;
    }
    if (encoding == kCFStringEncodingUTF8) return Utf8ToUtf16(bytes, out);
    return false;
}

// Text as bytes in `encoding`; false when a character has no form there.
bool Encode(std::u16string_view text, CFStringEncoding encoding, std::string* out) {
    // ASCII bytes are the same in both encodings. Any other encoding still returns false, though
    // `out` has already been assigned.
    if (IsAsciiText(text)) {  // the common case: no table, no composition
        out->assign(text.begin(), text.end());
        return encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingUTF8;
    }
    if (encoding == kCFStringEncodingMacRoman) return Utf16ToMacRoman(text, out);
    if (encoding == kCFStringEncodingUTF8) return Utf16ToUtf8(text, out);
    return false;
}

// Appends `extra` to `s`, cut at the string's maximum length (never inside a
// surrogate pair).
void AppendBounded(OpaqueCFString* s, std::u16string_view extra) {
    // For example, with maxLength 5, 3 units held and 4 offered, 2 are kept. If the second kept
    // unit is a high surrogate, only 1 is kept.
    if (s->maxLength > 0) {
        auto room = static_cast<std::size_t>(
            std::max<CFIndex>(0, s->maxLength - static_cast<CFIndex>(s->chars.size())));
        if (extra.size() > room) {
            extra = extra.substr(0, room);
            if (!extra.empty() && IsHighSurrogate(extra.back())) extra.remove_suffix(1);
        }
    }
    s->chars.append(extra);
}

// --- Comparison -----------------------------------------------------------------
//
// Strings are compared as given (the caller normalises them first). Each code
// point is mapped on its own: kCFCompareNonliteral decomposes it (form D),
// kCFCompareDiacriticInsensitive decomposes it and drops its non-spacing
// marks, kCFCompareCaseInsensitive applies Unicode full case folding (ß and
// "ss" are then equal). An ASCII code point is only lowered.

const UNormalizer2* Nfd() {
    UErrorCode status = U_ZERO_ERROR;
    // The static is set on the first call only. If ICU returns null, AppendMapped skips
    // decomposition.
    static const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    return nfd;
}

// `unit` holds one code point of 1 or 2 units. The mapped units are appended to `out`.
void AppendMapped(const UChar* unit, int32_t units, CFOptionFlags options, std::u16string* out) {
    // ASCII has nothing to decompose and no marks, so at most it is lowered.
    if (units == 1 && unit[0] < 0x80) {
        char16_t u = unit[0];
        out->push_back((options & kCFCompareCaseInsensitive) ? AsciiLower(u) : u);
        return;
    }
    CFOptionFlags mapping = options & (kCFCompareCaseInsensitive | kCFCompareNonliteral |
                                       kCFCompareDiacriticInsensitive);
    if (mapping == 0) {
        out->append(reinterpret_cast<const char16_t*>(unit), static_cast<std::size_t>(units));
        return;
    }
    // A single-unit code point that case folding would not change is copied, saving the ICU calls.
    if (mapping == kCFCompareCaseInsensitive && units == 1 &&
        !u_hasBinaryProperty(unit[0], UCHAR_CHANGES_WHEN_CASEFOLDED)) {
        out->push_back(unit[0]);  // most marks and caseless letters: no folding call
        return;
    }
    // The working buffer holds 64 units and the decomposition 32. When a call fails, for example
    // because its output would not fit, the buffer keeps the earlier form of the code point.
    UChar buffer[64];
    int32_t length = units;
    std::memcpy(buffer, unit, sizeof(UChar) * static_cast<std::size_t>(units));
    if ((options & (kCFCompareNonliteral | kCFCompareDiacriticInsensitive)) && Nfd() != nullptr) {
        UChar decomposed[32];
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = unorm2_normalize(Nfd(), buffer, length, decomposed, 32, &status);
        if (U_SUCCESS(status)) {
            std::memcpy(buffer, decomposed, sizeof(UChar) * static_cast<std::size_t>(n));
            length = n;
        }
    }
    // Only non-spacing marks are dropped, whole code point by whole code point: é decomposes to e
    // + U+0301 and leaves "e".
    if (options & kCFCompareDiacriticInsensitive) {
        int32_t kept = 0;
        for (int32_t i = 0; i < length;) {
            UChar32 c;
            int32_t start = i;
            U16_NEXT(buffer, i, length, c);
            if (u_charType(c) == U_NON_SPACING_MARK) continue;
            for (int32_t k = start; k < i; ++k) buffer[kept++] = buffer[k];
        }
        length = kept;
    }
    // Full folding can lengthen the text: ß folds to "ss".
    if (options & kCFCompareCaseInsensitive) {
        UChar folded[64];
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = u_strFoldCase(folded, 64, buffer, length, U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status)) {
            std::memcpy(buffer, folded, sizeof(UChar) * static_cast<std::size_t>(n));
            length = n;
        }
    }
    out->append(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(length));
}

// `source` with each code point mapped as `options` say. With `sourceAt`:
// for every mapped position that begins a source code point, that code
// point's index in the source plus `offset` (-1 elsewhere); the entry after
// the last position holds the source's end.
std::u16string MapText(std::u16string_view source, CFOptionFlags options,
                       std::vector<CFIndex>* sourceAt = nullptr, CFIndex offset = 0) {
    std::u16string out;
    out.reserve(source.size());
    if (sourceAt != nullptr) {
        sourceAt->reserve(source.size() + 1);
        sourceAt->assign(1, -1);
    }
    const auto* units = reinterpret_cast<const UChar*>(source.data());
    auto length = static_cast<int32_t>(source.size());
    // For example, source "é" at offset 10 under kCFCompareNonliteral maps to "e" + U+0301 with
    // sourceAt [10, -1, 11]. The middle entry is -1 because U+0301 is in the middle of one source
    // code point.
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U16_NEXT(units, i, length, c);
        (void)c;
        // The first code point whose output lands at a mapped position claims it. A code point
        // that maps to nothing passes its index on to the position where the next output lands.
        if (sourceAt != nullptr && (*sourceAt)[out.size()] < 0) {
            (*sourceAt)[out.size()] = offset + start;
        }
        AppendMapped(units + start, i - start, options, &out);
        if (sourceAt != nullptr) sourceAt->resize(out.size() + 1, -1);
    }
    // The entry after the last position always ends up holding the source's end.
    if (sourceAt != nullptr && sourceAt->back() < 0) sourceAt->back() = offset + length;
    return out;
}

// Whether the code point at `index` continues the character before it
// (a combining mark and the like).
bool ExtendsCharacter(const std::u16string& text, CFIndex index) {
    if (index < 0 || index >= static_cast<CFIndex>(text.size())) return false;
    UChar32 c;
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    auto at = static_cast<int32_t>(index);
    // U16_GET reads the whole code point even when `index` is on a trailing surrogate.
    U16_GET(units, 0, at, static_cast<int32_t>(text.size()), c);
    return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0;
}

CFComparisonResult CompareUnits(std::u16string_view a, std::u16string_view b) {
    // The order is by UTF-16 code unit, not by code point or by any locale.
    int r = a.compare(b);
    return r < 0 ? kCFCompareLessThan : (r > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo);
}

// The caller must ensure `at + pattern.size()` is at most `text.size()`.
bool AsciiEqualAt(std::u16string_view text, std::size_t at, std::u16string_view pattern,
                  bool caseInsensitive) {
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        char16_t x = text[at + k];
        char16_t y = pattern[k];
        if (caseInsensitive) {
            x = AsciiLower(x);
            y = AsciiLower(y);
        }
        if (x != y) return false;
    }
    return true;
}

// Position of `pattern` in `text`, honouring backwards and anchored; npos when absent.
std::size_t SearchAscii(std::u16string_view text, std::u16string_view pattern,
                        CFOptionFlags options) {
    if (pattern.size() > text.size()) return std::u16string_view::npos;
    bool ci = (options & kCFCompareCaseInsensitive) != 0;
    // `last` is the final start position. Text of 5 units and a pattern of 2 give starts 0 to 3.
    std::size_t last = text.size() - pattern.size();
    if (options & kCFCompareBackwards) {
        if (options & kCFCompareAnchored) {
            return AsciiEqualAt(text, last, pattern, ci) ? last : std::u16string_view::npos;
        }
        // Counting down with the decrement in the test reaches 0 without the unsigned index
        // wrapping.
        for (std::size_t p = last + 1; p-- > 0;) {
            if (AsciiEqualAt(text, p, pattern, ci)) return p;
        }
        return std::u16string_view::npos;
    }
    if (options & kCFCompareAnchored) {
        return AsciiEqualAt(text, 0, pattern, ci) ? 0 : std::u16string_view::npos;
    }
    for (std::size_t p = 0; p <= last; ++p) {
        if (AsciiEqualAt(text, p, pattern, ci)) return p;
    }
    return std::u16string_view::npos;
}

std::map<std::string, OpaqueCFString*, std::less<>>& Literals() {
    // The map is allocated and never destroyed, so interned strings stay valid even during static
    // destruction.
    static auto* literals = new std::map<std::string, OpaqueCFString*, std::less<>>();
    return *literals;
}

}  // namespace

CFMutableStringRef CFStringMakeFromUtf16(std::u16string chars) {
    return NewString(std::move(chars));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    // A negative count, or null characters with a positive count, gives null. Zero characters give
    // an empty string.
    if (numChars < 0 || (chars == nullptr && numChars > 0)) return nullptr;
    std::u16string text;
    if (numChars > 0) text.assign(reinterpret_cast<const char16_t*>(chars), numChars);
    return NewString(std::move(text));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (cStr == nullptr) return nullptr;
    std::u16string text;
    // Bytes are read up to the NUL. An unsupported encoding or invalid UTF-8 gives null.
    if (!Decode(cStr, encoding, &text)) return nullptr;
    return NewString(std::move(text));
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param pStr,
                                           CFStringEncoding encoding) {
    if (pStr == nullptr) return nullptr;
    std::u16string text;
    // The first byte gives the count of bytes that follow it.
    if (!Decode(std::string_view(reinterpret_cast<const char*>(pStr + 1), pStr[0]), encoding,
                &text)) {
        return nullptr;
    }
    return NewString(std::move(text));
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex maxLength) {
    return NewString({}, maxLength);
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex maxLength,
                                             CFStringRef string) {
    if (string == nullptr) return nullptr;
    OpaqueCFString* copy = NewString({}, maxLength);
    // The copy goes through AppendBounded, so a source longer than maxLength is cut.
    AppendBounded(copy, string->chars);
    return copy;
}

CFIndex CFStringGetLength(CFStringRef string) {
    return static_cast<CFIndex>(Chars(string).size());
}

UniChar CFStringGetCharacterAtIndex(CFStringRef string, CFIndex index) {
    const auto& chars = Chars(string);
    // An index out of range, including any index on a null string, returns 0.
    if (index < 0 || index >= static_cast<CFIndex>(chars.size())) return 0;
    return chars[static_cast<std::size_t>(index)];
}

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer) {
    if (buffer == nullptr) return;
    const auto& chars = Chars(string);
    CFRange r = Clamp(range, static_cast<CFIndex>(chars.size()));
    // `buffer` must hold the clamped length, which may be shorter than `range.length`.
    std::copy_n(chars.begin() + r.location, r.length, buffer);
}

const UniChar* CFStringGetCharactersPtr(CFStringRef string) {
    // The pointer is into the string's own storage and is valid while the string is unchanged. A
    // null string gives a static empty string.
    return reinterpret_cast<const UniChar*>(Chars(string).c_str());
}

void CFStringAppend(CFMutableStringRef string, CFStringRef appended) {
    if (string == nullptr || appended == nullptr) return;
    if (string == appended) {
        // Appending a string to itself appends a copy of its old contents.
        const std::u16string copy = appended->chars;  // growing would move the source
        AppendBounded(string, copy);
        return;
    }
    AppendBounded(string, appended->chars);
}

void CFStringAppendCString(CFMutableStringRef string, const char* cStr, CFStringEncoding encoding) {
    if (string == nullptr || cStr == nullptr) return;
    std::u16string text;
    // An undecodable C string appends nothing.
    if (Decode(cStr, encoding, &text)) AppendBounded(string, text);
}

void CFStringAppendCharacters(CFMutableStringRef string, const UniChar* chars, CFIndex numChars) {
    if (string == nullptr || chars == nullptr || numChars <= 0) return;
    const std::u16string_view extra(reinterpret_cast<const char16_t*>(chars),
                                    static_cast<std::size_t>(numChars));
    // When the characters come from this string's own storage, they are copied before the append.
    if (Overlaps(string, extra.data())) {
        const std::u16string copy(extra);  // growing would move the source
        AppendBounded(string, copy);
        return;
    }
    AppendBounded(string, extra);
}

void CFStringDelete(CFMutableStringRef string, CFRange range) {
    if (string == nullptr) return;
    // The range is clamped first, so an oversized range deletes only to the end.
    CFRange r = Clamp(range, static_cast<CFIndex>(string->chars.size()));
    string->chars.erase(r.location, r.length);
}

void CFStringNormalize(CFMutableStringRef string, CFStringNormalizationForm form) {
    // A string already in the requested form is left untouched after the quick check, without a
    // copy.
    if (string == nullptr || IsAsciiText(string->chars)) return;  // ASCII is in every form
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = nullptr;
    switch (form) {
        case kCFStringNormalizationFormD:
            normalizer = unorm2_getNFDInstance(&status);
            break;
        case kCFStringNormalizationFormKD:
            normalizer = unorm2_getNFKDInstance(&status);
            break;
        case kCFStringNormalizationFormC:
            normalizer = unorm2_getNFCInstance(&status);
            break;
        case kCFStringNormalizationFormKC:
            normalizer = unorm2_getNFKCInstance(&status);
            break;
        default:
            return;
    }
    if (U_FAILURE(status) || normalizer == nullptr) return;
    const auto* src = reinterpret_cast<const UChar*>(string->chars.data());
    auto srcLength = static_cast<int32_t>(string->chars.size());
    if (unorm2_quickCheck(normalizer, src, srcLength, &status) == UNORM_YES && U_SUCCESS(status)) {
        return;
    }
    status = U_ZERO_ERROR;
    // Reused: names are normalised once per entry of a walk.
    static thread_local std::u16string out;
    // Three units out per unit in, plus 8, is the first guess. On overflow ICU reports the needed
    // length in n, and the second call uses exactly that.
    out.resize(string->chars.size() * 3 + 8);
    int32_t n = unorm2_normalize(normalizer, src, srcLength, reinterpret_cast<UChar*>(out.data()),
                                 static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(n), u'\0');
        n = unorm2_normalize(normalizer, src, srcLength, reinterpret_cast<UChar*>(out.data()), n,
                             &status);
    }
    if (U_FAILURE(status)) return;  // left as it was rather than damaged
    string->chars.assign(out.data(), static_cast<std::size_t>(n));
}

CFComparisonResult CFStringCompareWithOptions(CFStringRef a, CFStringRef b, CFRange rangeToCompare,
                                              CFOptionFlags options) {
    // Only `a` is cut to the range; `b` is always compared whole.
    const auto& whole = Chars(a);
    CFRange r = Clamp(rangeToCompare, static_cast<CFIndex>(whole.size()));
    std::u16string_view left(whole.data() + r.location, static_cast<std::size_t>(r.length));
    std::u16string_view right(Chars(b));
    if (IsAsciiText(left) && IsAsciiText(right)) {
        // Case-insensitive ASCII lowers both sides, and a shorter prefix sorts first: "abc"
        // against "ABD" is less, and "ab" against "ABC" is less.
        if (!(options & kCFCompareCaseInsensitive)) return CompareUnits(left, right);
        std::size_t n = std::min(left.size(), right.size());
        for (std::size_t i = 0; i < n; ++i) {
            char16_t x = AsciiLower(left[i]);
            char16_t y = AsciiLower(right[i]);
            if (x != y) return x < y ? kCFCompareLessThan : kCFCompareGreaterThan;
        }
        if (left.size() == right.size()) return kCFCompareEqualTo;
        return left.size() < right.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    // Mapping first makes, for example, "Straße" and "STRASSE" equal under
    // kCFCompareCaseInsensitive.
    return CompareUnits(MapText(left, options), MapText(right, options));
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options) {
    return CFStringCompareWithOptions(a, b, CFRangeMake(0, CFStringGetLength(a)), options);
}

Boolean CFStringFindWithOptions(CFStringRef string, CFStringRef find, CFRange rangeToSearch,
                                CFOptionFlags options, CFRange* result) {
    // The result is written before any return, so every failure reports {kCFNotFound, 0}.
    if (result != nullptr) *result = CFRangeMake(kCFNotFound, 0);
    const auto& whole = Chars(string);
    std::u16string_view pattern(Chars(find));
    if (pattern.empty()) return false;
    CFRange r = Clamp(rangeToSearch, static_cast<CFIndex>(whole.size()));
    std::u16string_view text(whole.data() + r.location, static_cast<std::size_t>(r.length));

    if (IsAsciiText(text) && IsAsciiText(pattern)) {
        // For ASCII the mapped and source positions are the same, so the range only needs the
        // offset of the searched range added.
        std::size_t at = SearchAscii(text, pattern, options);
        if (at == std::u16string_view::npos) return false;
        if (result != nullptr) {
            *result = CFRangeMake(r.location + static_cast<CFIndex>(at),
                                  static_cast<CFIndex>(pattern.size()));
        }
        return true;
    }

    // General case: search the mapped text; a match must begin and end on
    // source code point boundaries, so that it maps back to a source range.
    std::vector<CFIndex> sourceAt;
    // Passing r.location means every index in sourceAt is already an index into `whole`.
    const std::u16string mapped = MapText(text, options, &sourceAt, r.location);
    const std::u16string needle = MapText(pattern, options);
    // The needle can map to nothing, for example a pattern of only marks under
    // kCFCompareDiacriticInsensitive.
    if (needle.empty() || needle.size() > mapped.size()) return false;
    std::size_t last = mapped.size() - needle.size();
    // A match may not stop before a combining mark: "cafe" is not in
    // "cafe" + U+0301 while diacritics count. When they do not, the match
    // takes the marks in.
    bool foldMarks = (options & kCFCompareDiacriticInsensitive) != 0;
    // The end is -1 when the match stops in the middle of one code point's mapping. For example,
    // finding "cafe" in "cafe" + U+0301 with kCFCompareDiacriticInsensitive gives {0, 5}; without
    // that flag it finds nothing.
    auto endOf = [&](std::size_t p) -> CFIndex {
        CFIndex end = sourceAt[p + needle.size()];
        if (end < 0) return -1;
        while (ExtendsCharacter(whole, end)) {
            if (!foldMarks) return -1;
            end += U16_IS_LEAD(whole[static_cast<std::size_t>(end)]) ? 2 : 1;
        }
        return end;
    };
    auto matchesAt = [&](std::size_t p) {
        // A match must start at a position claimed by a source code point, equal the needle unit
        // for unit, and have a valid end.
        return sourceAt[p] >= 0 &&
               std::u16string_view(mapped).compare(p, needle.size(), needle) == 0 && endOf(p) >= 0;
    };
    std::size_t found = std::u16string::npos;
    if (options & kCFCompareBackwards) {
        if (options & kCFCompareAnchored) {
            // Anchored backwards accepts only a match that ends at the end of the mapped text.
            if (matchesAt(last)) found = last;
        } else {
            for (std::size_t p = last + 1; p-- > 0;) {
                if (matchesAt(p)) {
                    found = p;
                    break;
                }
            }
        }
    } else if (options & kCFCompareAnchored) {
        if (matchesAt(0)) found = 0;
    } else {
        for (std::size_t p = 0; p <= last; ++p) {
            if (matchesAt(p)) {
                found = p;
                break;
            }
        }
    }
    if (found == std::u16string::npos) return false;
    if (result != nullptr) {
        CFIndex begin = sourceAt[found];
        // The end is kept within the string's length when the range is built.
        CFIndex end = std::min<CFIndex>(endOf(found), static_cast<CFIndex>(whole.size()));
        *result = CFRangeMake(begin, end - begin);
    }
    return true;
}

// The result is always written; a miss gives a location of kCFNotFound.
CFRange CFStringFind(CFStringRef string, CFStringRef find, CFOptionFlags options) {
    CFRange result;
    CFStringFindWithOptions(string, find, CFRangeMake(0, CFStringGetLength(string)), options,
                            &result);
    return result;
}

Boolean CFStringGetPascalString(CFStringRef string, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding) {
    if (buffer == nullptr || bufferSize < 1) return false;
    buffer[0] = 0;  // a failed conversion leaves an empty string, never stale bytes
    std::string bytes;
    if (string == nullptr || !Encode(string->chars, encoding, &bytes)) return false;
    // A leading length byte limits a Pascal string to 255 bytes; a bufferSize of 10 holds up to 9.
    // Text that does not fit returns false and leaves the length byte at 0.
    CFIndex room = std::min<CFIndex>(bufferSize - 1, 255);
    if (static_cast<CFIndex>(bytes.size()) > room) return false;
    std::memcpy(buffer + 1, bytes.data(), bytes.size());
    buffer[0] = static_cast<unsigned char>(bytes.size());
    return true;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    if (buffer == nullptr || bufferSize < 1) return false;
    buffer[0] = '\0';
    std::string bytes;
    if (string == nullptr || !Encode(string->chars, encoding, &bytes)) return false;
    // Room is needed for the terminating NUL: a bufferSize of 4 holds 3 bytes.
    if (static_cast<CFIndex>(bytes.size()) >= bufferSize) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef, CFStringEncoding) {
    // Strings are kept as UTF-16 only; callers fall back to CFStringGetCString.
    return nullptr;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    // A negative length, or any encoding not listed below, gives kCFNotFound.
    if (length < 0) return kCFNotFound;
    switch (encoding) {
        case kCFStringEncodingMacRoman:
            return length;  // one byte per unit at most: composing only shortens
        case kCFStringEncodingUTF8:
            return length * 3;  // a surrogate pair (2 units) takes 4 bytes
        case kCFStringEncodingUnicode:
            return length * 2;
        default:
            return kCFNotFound;
    }
}

// The same text always returns the same object, and that object is never released. A null literal
// is treated as "". Bytes that are not valid UTF-8 are read as Mac OS Roman.
CFStringRef CFSTR(const char* asciiLiteral) {
    if (asciiLiteral == nullptr) asciiLiteral = "";
    static std::mutex mutex;
    // The lookup and the insert happen under one lock, so two threads interning the same text get
    // a single object.
    std::lock_guard<std::mutex> lock(mutex);
    auto& literals = Literals();
    std::string_view key(asciiLiteral);
    if (auto it = literals.find(key); it != literals.end()) return it->second;
    std::u16string text;
    if (!Utf8ToUtf16(key, &text)) Decode(key, kCFStringEncodingMacRoman, &text);
    auto* s = new OpaqueCFString{};
    CFRuntimeInit(&s->base, nullptr);  // lives for the process
    s->chars = std::move(text);
    s->maxLength = 0;
    literals.emplace(std::string(key), s);
    return s;
}
