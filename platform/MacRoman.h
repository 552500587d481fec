// Mac OS Roman <-> Unicode. Pure C++ (no system headers): text/ and every
// other layer may include it. The table is the modern public mapping: 0xDB is
// the euro sign (U+20AC) and 0xF0 the Apple logo (U+F8FF); 0x00-0x7F are ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The Unicode character of one Mac OS Roman byte (every byte has one).
char16_t MacRomanToUnicode(unsigned char byte);

// The Mac OS Roman byte of one precomposed Unicode character; false when Mac
// OS Roman has no such character. Decomposed sequences are not composed here.
bool UnicodeToMacRoman(char32_t character, unsigned char* byte);

// Mac OS Roman bytes as UTF-8 (never fails).
std::string MacRomanToUtf8(const unsigned char* bytes, std::size_t length);

// UTF-16 text as Mac OS Roman bytes. The text is composed first (Unicode form
// C), so "e" + U+0301 gives 0x8E like U+00E9 does. false, with `out` left
// empty, when any character has no Mac OS Roman form: nothing is replaced by
// a substitute. An unpaired surrogate also fails.
bool Utf16ToMacRoman(std::u16string_view text, std::string* out);

// UTF-8 text as Mac OS Roman bytes, like Utf16ToMacRoman. false for malformed
// UTF-8 as well.
bool Utf8ToMacRoman(std::string_view text, std::string* out);

// Strict UTF-8 <-> UTF-16 (no overlong forms, no encoded surrogates, nothing
// beyond U+10FFFF; unpaired surrogates do not encode). false on malformed input.
bool Utf8ToUtf16(std::string_view text, std::u16string* out);
bool Utf16ToUtf8(std::u16string_view text, std::string* out);

// Bytes that may not be UTF-8 (a POSIX name, a word typed in a terminal) as
// UTF-16: valid UTF-8 is decoded, and each byte that is not part of valid
// UTF-8 becomes the lone low surrogate U+DC00 + byte (U+DC80..U+DCFF). Valid
// UTF-8 never gives a lone surrogate, so no character of a name is taken for
// an escaped byte, and AppendUtf16AsBytes gives the bytes back exactly.
std::u16string BytesToUtf16Escaped(std::string_view bytes);

// Whether `unit`, standing alone (not after a high surrogate), is an escaped byte.
inline bool IsEscapedByte(char16_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// UTF-16 as bytes to print: UTF-8, except that a lone U+DC80..U+DCFF (an
// escaped byte, BytesToUtf16Escaped) becomes that byte again, so that a
// printed path is the path on disk; any other unpaired surrogate becomes
// U+FFFD. Appends to `out`. Returns whether any such byte was written (the
// result is then not UTF-8).
bool AppendUtf16AsBytes(std::u16string_view text, std::string* out);

// --- Small text tests shared by every layer ----------------------------------------
// Every unit below 0x80. No early exit: the loop vectorises, and most texts are ASCII.
inline bool IsAsciiText(std::u16string_view text) {
    char16_t any = 0;
    for (char16_t u : text) any |= u;
    return any < 0x80;
}
// The same for bytes, eight at a time.
inline bool IsAsciiText(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    }
    return true;
}
// A combining diacritical mark (U+0300..U+036F), what a Latin name in form D
// has beyond ASCII: it extends the character before it, and case folding
// never turns it into ASCII (U+0345 folds to a Greek letter).
inline bool IsCombiningDiacritic(char32_t u) {
    return u >= 0x0300 && u <= 0x036F;
}
