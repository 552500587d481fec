// The built-in coercions (the table is in docs/apple-events.md) and the
// registry through which other layers add their own.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/AppleEvents.h"
#include "platform/MacRoman.h"
#include "platform/ae/AEInternal.h"

namespace {

// The lock is a function-local static, so it exists before the first install or lookup. It guards
// only the registry map: Coerce takes it just long enough to copy a handler pointer out.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

// The map holds at most one handler per (from, to) pair. Installing the same pair again replaces
// the earlier handler instead of adding a second one.
std::map<std::pair<DescType, DescType>, AECoercionProc>& Registry() {
    static std::map<std::pair<DescType, DescType>, AECoercionProc> handlers;
    return handlers;
}

// The pointer is copied out under the lock and returned, so the handler runs after the lock is
// released. It returns null unless this exact pair was installed; no wildcard matching is done
// here.
AECoercionProc FindHandler(DescType from, DescType to) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find({from, to});
    return it == Registry().end() ? nullptr : it->second;
}

constexpr DescType typeCString = FourCC("cstr");
constexpr DescType keyText = FourCC("ktxt");
constexpr DescType enumYes = FourCC("yes ");
constexpr DescType enumNo = FourCC("no  ");

// typeUInt32 counts as an integer type: ReadNumber widens it into SInt64, so 0xFFFFFFFF is read as
// 4294967295 and not as -1.
bool IsIntegerType(DescType t) {
    return t == typeSInt16 || t == typeSInt32 || t == typeSInt64 || t == typeUInt32;
}
bool IsFloatType(DescType t) {
    return t == typeIEEE64BitFloatingPoint || t == typeIEEE32BitFloatingPoint;
}
bool IsNumberType(DescType t) {
    return IsIntegerType(t) || IsFloatType(t);
}
bool IsCodeType(DescType t) {
    return t == typeEnumerated || t == typeType || t == typeKeyword || t == typeProperty ||
           t == typeApplSignature;
}
// These four are the only text types Coerce sends to ToText as targets. Styled, international and
// C-string text can be read as sources through RomanBytes, but they are never produced.
bool IsTextTarget(DescType t) {
    return t == typeChar || t == typeUnicodeText || t == typeUTF8Text || t == typePString;
}
// Types whose data has a fixed meaning here; a record is never retyped to one.
bool IsBuiltInScalarType(DescType t) {
    // The list includes typeAEList and typeAppleEvent, so a record that fails the built-ins is
    // never retyped to a list or an event.
    return IsNumberType(t) || IsCodeType(t) || IsTextTarget(t) || t == typeBoolean ||
           t == typeTrue || t == typeFalse || t == typeLongDateTime || t == typeFSRef ||
           t == typeFSS || t == typeAlias || t == typeIntlText || t == typeCString ||
           t == typeNull || t == typeAEList || t == typeAppleEvent;
}

// This is the byte width each number type must have. Every type that is neither 2 nor 8 bytes wide
// takes 4 (SInt32, UInt32, 32-bit float). ReadNumber rejects data of any other size.
std::size_t NumberSize(DescType t) {
    if (t == typeSInt16) return 2;
    if (t == typeSInt64 || t == typeIEEE64BitFloatingPoint) return 8;
    return 4;
}

// isFloat says which member holds the value; the other member keeps its default of zero.
struct Number {
    bool isFloat = false;
    SInt64 i = 0;
    double d = 0;
};

// The result is null for list, record and event storage, so every caller treats a container as not
// convertible.
const std::vector<unsigned char>* ScalarBytes(const AEDesc& desc) {
    if (!ae::IsKind(&desc, AEStorageKind::Scalar)) return nullptr;
    return &desc.dataHandle->bytes;
}

// memcpy avoids unaligned reads and reads in host byte order. Callers must have checked that the
// data is at least sizeof(T) bytes long.
template <typename T>
T Load(const std::vector<unsigned char>& bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// The data size must equal NumberSize for the type. For example, a typeSInt32 with 2 bytes fails,
// while a typeSInt16 with 2 bytes lands in `i`. Both float widths are stored as double in `d`.
bool ReadNumber(const AEDesc& desc, Number* n) {
    const auto* bytes = ScalarBytes(desc);
    DescType t = desc.descriptorType;
    if (bytes == nullptr || !IsNumberType(t) || bytes->size() != NumberSize(t)) return false;
    if (t == typeSInt16) {
        n->i = Load<SInt16>(*bytes);
    } else if (t == typeSInt32) {
        n->i = Load<SInt32>(*bytes);
    } else if (t == typeSInt64) {
        n->i = Load<SInt64>(*bytes);
    } else if (t == typeUInt32) {
        n->i = Load<UInt32>(*bytes);
    } else if (t == typeIEEE64BitFloatingPoint) {
        n->isFloat = true;
        n->d = Load<double>(*bytes);
    } else {
        n->isFloat = true;
        n->d = Load<float>(*bytes);
    }
    return true;
}

// The integer a number stands for exactly, if any.
bool ExactInteger(const Number& n, SInt64* out) {
    // An integer passes through unchanged. A float must be finite and whole, and must lie in
    // [-2^63, 2^63). So 3.0 gives 3, while 3.5, NaN and 1e19 fail.
    if (!n.isFloat) {
        *out = n.i;
        return true;
    }
    if (!std::isfinite(n.d) || n.d != std::trunc(n.d)) return false;
    // The upper bound is exclusive because 2^63 does not fit in SInt64. This keeps the cast that
    // follows within range.
    if (n.d < -9223372036854775808.0 || n.d >= 9223372036854775808.0) return false;
    *out = static_cast<SInt64>(n.d);
    return true;
}

// Integer targets need an exact integer and then a range check. For example, 70000 to SInt16
// fails, -1 to UInt32 fails, and 2.0 to SInt32 gives 2.
OSErr WriteNumber(const Number& n, DescType to, AEDesc* out) {
    if (IsIntegerType(to)) {
        SInt64 v = 0;
        if (!ExactInteger(n, &v)) return errAECoercionFail;
        if (to == typeSInt16) {
            if (v < INT16_MIN || v > INT16_MAX) return errAECoercionFail;
            auto x = static_cast<SInt16>(v);
            *out = ae::MakeScalar(to, &x, sizeof x);
        } else if (to == typeSInt32) {
            if (v < INT32_MIN || v > INT32_MAX) return errAECoercionFail;
            auto x = static_cast<SInt32>(v);
            *out = ae::MakeScalar(to, &x, sizeof x);
        } else if (to == typeUInt32) {
            if (v < 0 || v > static_cast<SInt64>(UINT32_MAX)) return errAECoercionFail;
            auto x = static_cast<UInt32>(v);
            *out = ae::MakeScalar(to, &x, sizeof x);
        } else {
            *out = ae::MakeScalar(to, &v, sizeof v);
        }
        return noErr;
    }
    // Float targets: an integer source must survive the trip through double. 2^53 + 1 rounds to
    // 2^53 on the way, so it fails instead of changing value.
    double d = n.d;
    if (!n.isFloat) {
        d = static_cast<double>(n.i);
        // The check for >= 2^63 comes first because INT64_MAX rounds up to 2^63 as a double, and
        // casting that back to SInt64 would be out of range.
        if (d >= 9223372036854775808.0 || static_cast<SInt64>(d) != n.i) return errAECoercionFail;
    }
    if (to == typeIEEE64BitFloatingPoint) {
        *out = ae::MakeScalar(to, &d, sizeof d);
        return noErr;
    }
    // The value must be exact as a float: 0.5 passes and 0.1 (as a double) fails. NaN is let
    // through on purpose, since NaN never compares equal to itself.
    auto f = static_cast<float>(d);
    if (!std::isnan(d) && static_cast<double>(f) != d) return errAECoercionFail;
    *out = ae::MakeScalar(to, &f, sizeof f);
    return noErr;
}

// to_chars with no precision gives the shortest text that reads back to the same value. A 32-bit
// float source is printed as a float, so 0.1f becomes "0.1" rather than the digits of its double
// widening. The output is ASCII, so it is valid Mac OS Roman.
std::string NumberText(const Number& n, DescType from) {
    char buffer[64];
    std::to_chars_result r;
    if (!n.isFloat) {
        r = std::to_chars(buffer, buffer + sizeof buffer, n.i);
    } else if (from == typeIEEE32BitFloatingPoint) {
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(n.d));
    } else {
        r = std::to_chars(buffer, buffer + sizeof buffer, n.d);
    }
    return std::string(buffer, r.ptr);
}

// Only space, tab, LF and CR are trimmed; other characters stay. A string of nothing but these
// becomes empty.
std::string TrimAscii(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The integer parse is tried first, so "42" stays an integer, while "42.0" and "1e3" become
// floats. An integer too large for SInt64, such as "99999999999999999999", fails the first parse
// and is taken as a double.
bool ParseNumberText(const std::string& raw, Number* n) {
    std::string s = TrimAscii(raw);
    if (s.empty()) return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    // This rejects a lone "+", a doubled plus and a lone "-" before from_chars sees them.
    if (first == last || *first == '+' || (*first == '-' && first + 1 == last)) return false;
    SInt64 i = 0;
    auto ri = std::from_chars(first, last, i);
    if (ri.ec == std::errc() && ri.ptr == last) {
        n->isFloat = false;
        n->i = i;
        return true;
    }
    double d = 0;
    // chars_format::general accepts both fixed and exponent forms. The whole trimmed text must be
    // consumed, or the parse fails.
    auto rd = std::from_chars(first, last, d, std::chars_format::general);
    if (rd.ec != std::errc() || rd.ptr != last) return false;
    n->isFloat = true;
    n->d = d;
    return true;
}

// `b` must already be lowercase ASCII; only the letters of `a` are lowered.
bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t k = 0; k < n; ++k) {
        char c = a[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[k]) return false;
    }
    return true;
}

// The Mac OS Roman bytes of a descriptor whose text is stored in Mac OS Roman.
bool RomanBytes(const AEDesc& desc, std::string* out) {
    // Styled text stored as a record is read through its 'ktxt' item. That item is refused when it
    // is styled text itself, so the recursion goes at most one level deep.
    if (ae::IsKind(&desc, AEStorageKind::Record) && desc.descriptorType == typeStyledText) {
        // Styled text as a record: the text is its 'ktxt' item.
        const AEItem* text = ae::FindKey(ae::Contents(desc).items, keyText);
        return text != nullptr && text->desc.descriptorType != typeStyledText &&
               RomanBytes(text->desc, out);
    }
    const auto* bytes = ScalarBytes(desc);
    if (bytes == nullptr) return false;
    const char* p = reinterpret_cast<const char*>(bytes->data());
    std::size_t n = bytes->size();
    // Each type has its own layout. For example, a PString {3,'a','b','c'} gives "abc", while a
    // length byte of 5 over 3 bytes of text fails.
    switch (desc.descriptorType) {
        case typeChar:
        case typeStyledText:
            out->assign(p, n);
            return true;
        case typeIntlText:  // script code and language code, then the text
            if (n < 4) return false;
            out->assign(p + 4, n - 4);
            return true;
        case typePString:
            if (n < 1 || static_cast<unsigned char>(p[0]) > n - 1) return false;
            out->assign(p + 1, static_cast<unsigned char>(p[0]));
            return true;
        case typeCString:
            // C-string text ends at the first NUL or at the end of the data, whichever comes
            // first.
            out->assign(p, strnlen(p, n));
            return true;
        default:
            return false;
    }
}

// Each byte maps to exactly one UTF-16 unit, so the length does not change.
std::u16string RomanToUtf16(const std::string& roman) {
    std::u16string text;
    text.reserve(roman.size());
    for (char c : roman) text.push_back(MacRomanToUnicode(static_cast<unsigned char>(c)));
    return text;
}

// When `roman` is given, it is the source's own Mac OS Roman bytes. Mac OS Roman targets then get
// those bytes without a round trip through UTF-16. typeUnicodeText is written as raw host-order
// units with no byte-order mark.
OSErr MakeText(const std::u16string& text, const std::string* roman, DescType to, AEDesc* out) {
    std::string bytes;
    if (to == typeUnicodeText) {
        *out = ae::MakeScalar(to, text.data(), text.size() * sizeof(char16_t));
        return noErr;
    }
    if (to == typeUTF8Text) {
        if (!Utf16ToUtf8(text, &bytes)) return errAECoercionFail;
        *out = ae::MakeScalar(to, bytes.data(), bytes.size());
        return noErr;
    }
    if (roman != nullptr) {
        bytes = *roman;
    } else if (!Utf16ToMacRoman(text, &bytes)) {
        return errAECoercionFail;  // a character with no Mac OS Roman form
    }
    if (to == typePString) {
        // A Pascal string's length must fit in its one leading byte, so text of 256 bytes or more
        // fails.
        if (bytes.size() > 255) return errAECoercionFail;
        bytes.insert(bytes.begin(), static_cast<char>(bytes.size()));
    }
    *out = ae::MakeScalar(to, bytes.data(), bytes.size());
    return noErr;
}

// Sources are tried in a fixed order: Roman-stored text, UTF-16 or UTF-8 text, numbers, a one-byte
// boolean, and four-byte codes. The first kind that reads successfully decides the result.
OSErr ToText(const AEDesc& desc, DescType to, AEDesc* out) {
    std::string roman;
    if (RomanBytes(desc, &roman)) return MakeText(RomanToUtf16(roman), &roman, to, out);
    std::u16string text;
    if (ae::DecodeText(desc, &text)) return MakeText(text, nullptr, to, out);
    Number n;
    if (ReadNumber(desc, &n)) {
        roman = NumberText(n, desc.descriptorType);
        return MakeText(RomanToUtf16(roman), &roman, to, out);
    }
    const auto* bytes = ScalarBytes(desc);
    if (bytes == nullptr) return errAECoercionFail;
    if (desc.descriptorType == typeBoolean && bytes->size() == 1) {
        roman = (*bytes)[0] != 0 ? "true" : "false";
        return MakeText(RomanToUtf16(roman), &roman, to, out);
    }
    // The code is loaded in host order and written out most significant byte first, four
    // characters in all.
    if (IsCodeType(desc.descriptorType) && bytes->size() == 4) {
        auto code = Load<UInt32>(*bytes);
        for (int shift = 24; shift >= 0; shift -= 8) {
            roman.push_back(static_cast<char>((code >> shift) & 0xFF));
        }
        return MakeText(RomanToUtf16(roman), &roman, to, out);
    }
    return errAECoercionFail;
}

// Number sources, in order: another number, text that parses as a number, a one-byte boolean,
// typeTrue/typeFalse, and a long date. A long date converts only to SInt64.
OSErr ToNumber(const AEDesc& desc, DescType to, AEDesc* out) {
    Number n;
    if (ReadNumber(desc, &n)) return WriteNumber(n, to, out);
    std::u16string text;
    std::string roman;
    if (ae::DecodeText(desc, &text)) {
        // The text must first have a Mac OS Roman form; surrounding ASCII whitespace is then
        // trimmed, so " 12 " becomes 12.
        if (!Utf16ToMacRoman(text, &roman) || !ParseNumberText(roman, &n)) {
            return errAECoercionFail;
        }
        return WriteNumber(n, to, out);
    }
    const auto* bytes = ScalarBytes(desc);
    if (bytes == nullptr) return errAECoercionFail;
    if (desc.descriptorType == typeBoolean && bytes->size() == 1) {
        n.i = (*bytes)[0] != 0 ? 1 : 0;
        return WriteNumber(n, to, out);
    }
    if (desc.descriptorType == typeTrue || desc.descriptorType == typeFalse) {
        n.i = desc.descriptorType == typeTrue ? 1 : 0;
        return WriteNumber(n, to, out);
    }
    // A date's 8 bytes are copied unchanged, so only a SInt64 target keeps their meaning.
    if (desc.descriptorType == typeLongDateTime && to == typeSInt64 && bytes->size() == 8) {
        *out = ae::MakeScalar(to, bytes->data(), 8);
        return noErr;
    }
    return errAECoercionFail;
}

// A value of -1 means undecided. A number converts only if it is exactly 0 or 1, so 1.0 is true
// and 2 fails. Text must be "true" or "false" in any ASCII case, so "yes" as text fails, while the
// code 'yes ' succeeds.
OSErr ToBoolean(const AEDesc& desc, AEDesc* out) {
    int value = -1;
    Number n;
    std::u16string text;
    std::string roman;
    const auto* bytes = ScalarBytes(desc);
    DescType t = desc.descriptorType;
    if (t == typeTrue || t == typeFalse) {
        value = t == typeTrue ? 1 : 0;
    } else if (ReadNumber(desc, &n)) {
        SInt64 v = 0;
        if (ExactInteger(n, &v) && (v == 0 || v == 1)) value = static_cast<int>(v);
    } else if (bytes != nullptr && IsCodeType(t) && bytes->size() == 4) {
        auto code = Load<UInt32>(*bytes);
        if (code == enumYes || code == typeTrue) value = 1;
        if (code == enumNo || code == typeFalse) value = 0;
    } else if (ae::DecodeText(desc, &text) && Utf16ToMacRoman(text, &roman)) {
        roman = TrimAscii(roman);
        if (EqualsIgnoringAsciiCase(roman, "true")) value = 1;
        if (EqualsIgnoringAsciiCase(roman, "false")) value = 0;
    }
    if (value < 0) return errAECoercionFail;
    Boolean b = static_cast<Boolean>(value);
    *out = ae::MakeScalar(typeBoolean, &b, 1);
    return noErr;
}

// Any of the five code types is retyped as long as its data is 4 bytes. Four Mac OS Roman
// characters of text also give a code, with the first character in the high byte: "abcd" becomes
// 0x61626364.
OSErr ToCode(const AEDesc& desc, DescType to, AEDesc* out) {
    const auto* bytes = ScalarBytes(desc);
    if (bytes != nullptr && IsCodeType(desc.descriptorType)) {
        if (bytes->size() != 4) return errAECoercionFail;
        *out = ae::MakeScalar(to, bytes->data(), 4);
        return noErr;
    }
    // Four characters of text name a code, as a script writes one in quotes.
    std::u16string text;
    std::string roman;
    if (ae::DecodeText(desc, &text) && Utf16ToMacRoman(text, &roman) && roman.size() == 4) {
        UInt32 code = 0;
        for (char c : roman) code = (code << 8) | static_cast<unsigned char>(c);
        *out = ae::MakeScalar(to, &code, 4);
        return noErr;
    }
    return errAECoercionFail;
}

// Only an 8-byte SInt64 becomes a date, with its bytes unchanged. This is the reverse of the date
// branch in ToNumber.
OSErr ToDate(const AEDesc& desc, AEDesc* out) {
    const auto* bytes = ScalarBytes(desc);
    if (bytes != nullptr && desc.descriptorType == typeSInt64 && bytes->size() == 8) {
        *out = ae::MakeScalar(typeLongDateTime, bytes->data(), 8);
        return noErr;
    }
    return errAECoercionFail;
}

}  // namespace

namespace ae {

// Coerce tries, in order: a clone for the same type or typeWildCard, a registered handler,
// wrapping in a one-item list, the built-in conversions, and finally retyping a record.
OSErr Coerce(const AEDesc& desc, DescType to, AEDesc* out) {
    *out = NullDesc();
    DescType from = desc.descriptorType;
    if (to == typeWildCard || to == from) {
        *out = Clone(desc);
        return noErr;
    }
    // This comes after the identity check: a descriptor with no data can still be cloned to its
    // own type, but nothing else.
    if (desc.dataHandle == nullptr) return errAECoercionFail;
    // A registered handler for the exact pair replaces every built-in rule, including the wrapping
    // into a list.
    if (AECoercionProc handler = FindHandler(from, to)) {
        OSErr err = handler(&desc, to, out);
        // On failure, whatever the handler wrote is released, so the caller owns nothing and sees
        // a null descriptor.
        if (err != noErr) {
            Release(out->dataHandle);
            *out = NullDesc();
        }
        return err;
    }
    // Any descriptor becomes a list holding one item, a clone of it, under a typeWildCard key.
    if (to == typeAEList) {
        AEDesc list = MakeContainer(typeAEList, AEStorageKind::List);
        list.dataHandle->contents->items.push_back({typeWildCard, Clone(desc)});
        *out = list;
        return noErr;
    }
    OSErr err = errAECoercionFail;
    if (IsTextTarget(to)) {
        err = ToText(desc, to, out);
    } else if (IsNumberType(to)) {
        err = ToNumber(desc, to, out);
    } else if (to == typeBoolean) {
        err = ToBoolean(desc, out);
    } else if (IsCodeType(to)) {
        err = ToCode(desc, to, out);
    } else if (to == typeLongDateTime) {
        err = ToDate(desc, out);
    }
    // The built-ins return only noErr or errAECoercionFail, so only a plain coercion failure goes
    // on to the record retype.
    if (err == noErr || err != errAECoercionFail) return err;
    // A record takes any type of no fixed meaning: that is how an object
    // specifier ('obj ') is made from a plain record.
    if (IsKind(&desc, AEStorageKind::Record) && !IsBuiltInScalarType(to)) {
        // For example, a record coerced to 'obj ' becomes a clone whose type is 'obj ', with its
        // items unchanged.
        AEDesc copy = Clone(desc);
        copy.descriptorType = to;
        *out = copy;
        return noErr;
    }
    return errAECoercionFail;
}

// DecodeText reads Roman-stored text first. It then reads host-order UTF-16, where a byte count
// that is not even fails and one leading U+FEFF is dropped. Last it reads UTF-8, dropping a
// leading EF BB BF. The function works alongside ToText, ToNumber, ToBoolean and ToCode.
bool DecodeText(const AEDesc& desc, std::u16string* text) {
    std::string roman;
    if (RomanBytes(desc, &roman)) {
        *text = RomanToUtf16(roman);
        return true;
    }
    const auto* bytes = ScalarBytes(desc);
    if (bytes == nullptr) return false;
    if (desc.descriptorType == typeUnicodeText) {
        if (bytes->size() % 2 != 0) return false;
        text->resize(bytes->size() / 2);
        if (!bytes->empty()) std::memcpy(text->data(), bytes->data(), bytes->size());
        if (!text->empty() && (*text)[0] == u'\xFEFF') text->erase(0, 1);
        return true;
    }
    if (desc.descriptorType == typeUTF8Text) {
        std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        return Utf8ToUtf16(view, text);
    }
    return false;
}

// Each UTF-16 unit must map on its own to exactly one byte. The first unit with no mapping returns
// false and leaves `roman` partly filled.
bool ExactRoman(const std::u16string& text, std::string* roman) {
    roman->clear();
    for (char16_t u : text) {
        unsigned char byte = 0;
        if (!UnicodeToMacRoman(u, &byte)) return false;
        roman->push_back(static_cast<char>(byte));
    }
    return true;
}

}  // namespace ae

// A null handler is refused with paramErr; otherwise an earlier handler for the same pair is
// replaced.
OSErr AEInstallCoercionHandler(DescType fromType, DescType toType, AECoercionProc handler) {
    if (handler == nullptr) return paramErr;
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry()[{fromType, toType}] = handler;
    return noErr;
}

// This returns errAEHandlerNotFound when no handler was installed for the pair.
OSErr AERemoveCoercionHandler(DescType fromType, DescType toType) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    return Registry().erase({fromType, toType}) > 0 ? noErr : errAEHandlerNotFound;
}
