/*
 * Converts between Mac OS Roman bytes and Unicode text in UTF-8 and UTF-16. Decoding goes byte by
 * byte through kHigh. Encoding searches a copy of kHigh sorted by Unicode value, built once on
 * first use. Utf16ToMacRoman first maps unit by unit, folding a letter and one following mark
 * through ICU's pairwise composition, and if that fails it retries on the NFC form of the whole
 * text; UTF-8 input is first validated into UTF-16. BytesToUtf16Escaped and AppendUtf16AsBytes
 * form a separate pair: each invalid UTF-8 byte is carried as the unit 0xDC00 plus that byte, and
 * written back out as the raw byte.
 */
#include "platform/MacRoman.h"

#include <unicode/unorm2.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Bytes 0x80-0xFF. Written from the public Mac OS Roman mapping; the tests
// compare it with an independent decoder.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// One entry of the reverse table: a Unicode value from kHigh and the byte, 0x80 plus its index,
// that decodes to it.
struct ReversePair {
    char16_t unicode;
    unsigned char byte;
};

// kHigh sorted by Unicode value, for the reverse lookup.
const std::array<ReversePair, 128>& ReverseTable() {
    // Computed once, on the first call, by an immediately invoked lambda held in a function-local
    // static; later calls return the same table.
    static const std::array<ReversePair, 128> table = [] {
        std::array<ReversePair, 128> t{};
        for (std::size_t i = 0; i < 128; ++i) {
            t[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
        }
        // The sort by unicode is what lets UnicodeToMacRoman use lower_bound; after it, entries
        // are no longer in byte order.
        std::sort(t.begin(), t.end(),
                  [](const ReversePair& a, const ReversePair& b) { return a.unicode < b.unicode; });
        return t;
    }();
    return table;
}

// Writes the UTF-8 of `cp` at `out` (room for 4 bytes) and returns the end.
char* PutUtf8(char32_t cp, char* out) {
    // The number of bytes depends on the range of cp. For example, U+00E9 is below 0x800 and takes
    // two bytes: 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// High surrogates lie in 0xD800-0xDBFF and low ones in 0xDC00-0xDFFF. A high unit followed by a
// low unit encodes one code point above 0xFFFF.
bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Direct mapping, one UTF-16 unit per byte, composing a letter with one
// following mark on the way (the form D names from the catalog: "e" U+0301
// gives 0x8E without a full normalisation). false at the first unit that has
// no Mac OS Roman form (surrogates never have one).
bool MapDirect(std::u16string_view text, std::string* out) {
    // Clearing first, and again on failure, means a false return always leaves out empty.
    out->clear();
    out->reserve(text.size());
    // 0 means nothing has been written yet, so a mark at the start of the text has no base and
    // fails. A NUL byte also leaves previous at 0.
    char16_t previous = 0;  // the Unicode character of the last byte written
    for (char16_t u : text) {
        unsigned char byte = 0;
        // Surrogate units fall through here, because no table entry lies in the surrogate range.
        if (UnicodeToMacRoman(u, &byte)) {
            out->push_back(static_cast<char>(byte));
            previous = u;
            continue;
        }
        if (previous != 0 && IsCombiningDiacritic(u)) {
            UErrorCode status = U_ZERO_ERROR;
            const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
            // composePair gives a negative value when the two characters do not compose. -1 stands
            // in for that when the NFC instance could not be fetched, so the mark is then
            // rejected.
            UChar32 composed = U_SUCCESS(status) ? unorm2_composePair(nfc, previous, u) : -1;
            if (composed > 0 && UnicodeToMacRoman(static_cast<char32_t>(composed), &byte)) {
                // Overwrites the base's byte, so a letter plus its mark costs one output byte.
                // previous becomes the composed character, so a further mark can compose onto it.
                out->back() = static_cast<char>(byte);
                previous = static_cast<char16_t>(composed);
                continue;
            }
        }
        out->clear();
        return false;
    }
    return true;
}

}  // namespace

// Bytes below 0x80 decode to the same value; the rest index kHigh from 0.
char16_t MacRomanToUnicode(unsigned char byte) {
    return byte < 0x80 ? static_cast<char16_t>(byte) : kHigh[byte - 0x80];
}

bool UnicodeToMacRoman(char32_t character, unsigned char* byte) {
    if (character < 0x80) {
        *byte = static_cast<unsigned char>(character);
        return true;
    }
    // The table holds only char16_t values, so nothing above the BMP can match.
    if (character > 0xFFFF) return false;
    const auto& table = ReverseTable();
    // lower_bound returns the first entry not below the value. For a value absent from the table,
    // that is the next larger entry or end(), which the check that follows rejects.
    auto it =
        std::lower_bound(table.begin(), table.end(), static_cast<char16_t>(character),
                         [](const ReversePair& p, char16_t value) { return p.unicode < value; });
    if (it == table.end() || it->unicode != character) return false;
    *byte = it->byte;
    return true;
}

std::string MacRomanToUtf8(const unsigned char* bytes, std::size_t length) {
    // Each character takes at most 3 UTF-8 bytes, so 3 * length is an upper bound. For example, 4
    // high bytes reserve 12 and are trimmed to the bytes actually written.
    std::string out(3 * length, '\0');  // every Mac OS Roman character is in the BMP
    char* p = out.data();
    for (std::size_t i = 0; i < length; ++i) p = PutUtf8(MacRomanToUnicode(bytes[i]), p);
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

bool Utf16ToMacRoman(std::u16string_view text, std::string* out) {
    // Fast path: most text maps without normalisation.
    if (MapDirect(text, out)) return true;
    // Something did not map. Full composition still helps where the pairwise
    // step cannot (a singleton such as the ohm sign, marks out of canonical
    // order); try once more on the composed text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unpaired surrogates are rejected before ICU sees the text. A valid pair is stepped over
        // as one character.
        if (IsHighSurrogate(text[i])) {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) return false;
            ++i;
        } else if (IsLowSurrogate(text[i])) {
            return false;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    // out was already cleared by the failed MapDirect, so every false return here leaves it empty.
    if (U_FAILURE(status)) return false;
    const auto* src = reinterpret_cast<const UChar*>(text.data());
    auto srcLength = static_cast<int32_t>(text.size());
    std::u16string composed(text.size(), u'\0');  // composition never lengthens here
    int32_t length =
        unorm2_normalize(nfc, src, srcLength, reinterpret_cast<UChar*>(composed.data()),
                         static_cast<int32_t>(composed.size()), &status);
    // ICU reports the length it needs together with U_BUFFER_OVERFLOW_ERROR. status must be reset
    // before the second call, because ICU functions do nothing when they are entered with a
    // failure status.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        composed.assign(static_cast<std::size_t>(length), u'\0');
        length = unorm2_normalize(nfc, src, srcLength, reinterpret_cast<UChar*>(composed.data()),
                                  length, &status);
    }
    if (U_FAILURE(status)) return false;
    // Trims the buffer to the length ICU actually wrote.
    composed.resize(static_cast<std::size_t>(length));
    return MapDirect(composed, out);
}

bool Utf8ToMacRoman(std::string_view text, std::string* out) {
    // Cleared first so a UTF-8 decoding failure also leaves out empty.
    out->clear();
    std::u16string utf16;
    if (!Utf8ToUtf16(text, &utf16)) return false;
    return Utf16ToMacRoman(utf16, out);
}

bool Utf8ToUtf16(std::string_view text, std::u16string* out) {
    out->clear();
    out->reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out->push_back(b0);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        // The lead byte's high bits give the number of continuation bytes and its payload bits.
        // minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, and fails.
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, minimum = 0x10000;
        } else {
            out->clear();
            return false;
        }
        // At least extra bytes must follow position i. For example, a trailing E2 82 leaves 2
        // remaining with extra 2, so it fails.
        if (text.size() - i <= static_cast<std::size_t>(extra)) {
            out->clear();
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                out->clear();
                return false;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms, values above 0x10FFFF (F4 90 80 80 gives 0x110000), and encoded
        // surrogates.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out->clear();
            return false;
        }
        // Splits into a surrogate pair. For U+1F600, cp becomes 0xF600, giving high 0xD800+0x3D =
        // 0xD83D and low 0xDC00+0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool Utf16ToUtf8(std::u16string_view text, std::string* out) {
    out->assign(3 * text.size(), '\0');  // a pair of units takes at most 4 bytes
    char* p = out->data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high unit must be followed by a low one; a lone surrogate of either kind fails with
        // out cleared.
        if (IsHighSurrogate(text[i])) {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) {
                out->clear();
                return false;
            }
            // Reverses the split: for D83D DE00, 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(text[i])) {
            out->clear();
            return false;
        }
        p = PutUtf8(cp, p);
    }
    out->resize(static_cast<std::size_t>(p - out->data()));
    return true;
}

std::u16string BytesToUtf16Escaped(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        // Lead bytes C0, C1 and F5-FF are left with length 0, so they are always escaped.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2, cp = b0 & 0x1F, minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3, cp = b0 & 0x0F, minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4, cp = b0 & 0x07, minimum = 0x10000;
        }
        bool valid = length != 0 && i + length <= bytes.size();
        // Decoding stops at the first byte that is not a continuation byte.
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        valid = valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            // Only the lead byte is escaped and i advances by one, so the bytes after it are
            // examined again on their own. For example, "A\xFFB" becomes 'A', 0xDCFF, 'B'.
            out.push_back(static_cast<char16_t>(0xDC00 + b0));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

// Appends to out without touching what is already there. Returns true only if at least one escaped
// unit was written back as a raw byte.
bool AppendUtf16AsBytes(std::u16string_view text, std::string* out) {
    const std::size_t start = out->size();
    // 3 bytes per unit is an upper bound: a surrogate pair is two units and takes 4 bytes.
    out->resize(start + 3 * text.size());
    char* p = out->data() + start;
    bool raw = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {  // most of every path
            *p++ = static_cast<char>(unit);
            continue;
        }
        char32_t cp = unit;
        // A valid pair is combined before the escape test, so its low unit is never read as an
        // escaped byte.
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsEscapedByte(unit)) {
            *p++ = static_cast<char>(unit - 0xDC00);
            raw = true;
            continue;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // Any other lone surrogate is written as U+FFFD, which takes three bytes.
            cp = 0xFFFD;
        }
        p = PutUtf8(cp, p);
    }
    // Trims the spare bytes reserved above.
    out->resize(static_cast<std::size_t>(p - out->data()));
    return raw;
}
