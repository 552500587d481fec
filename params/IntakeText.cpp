/*
 * Builds Str255 texts for intake's summaries and alerts, with every write going through
 * AppendPText so that no text passes 255 bytes. Shows stop alerts, including variants that read
 * wantSilence from the global record, and turns Unicode into Mac OS Roman with "?" substitutes.
 */
#include "params/IntakeText.h"

#include <cstring>

#include "params/SearchParameters.h"
#include "platform/MacRoman.h"
#include "text/Alerts.h"
#include "text/TextUtils.h"

namespace sw::intake {

std::string_view PView(ConstStr255Param text) {
    return {reinterpret_cast<const char*>(text + 1), text[0]};
}

void SetPText(Str255 dst, std::string_view s) {
    dst[0] = 0;
    AppendPText(dst, s);
}

void AppendPText(Str255 dst, std::string_view s) {
    std::size_t room = 255 - dst[0];
    // With 250 bytes held, appending "hello world" copies only "hello", leaving the length at 255.
    std::size_t n = s.size() < room ? s.size() : room;
    if (n > 0) std::memcpy(dst + 1 + dst[0], s.data(), n);
    dst[0] = static_cast<unsigned char>(dst[0] + n);
}

void AppendNumber(Str255 dst, SInt32 n) {
    Str255 digits;
    NumToString(n, digits);
    AppendPString(digits, dst);
}

void ComposeAround(Str255 dst, std::string_view before, std::string_view value,
                   std::string_view after) {
    SetPText(dst, before);
    std::size_t used = dst[0] + after.size();
    // With before at 20 bytes, after at 30 and a 300-byte value, room is 205, so the value is cut
    // to 205 and the text ends at 255 with after whole. When before and after alone reach 255, the
    // value is dropped and AppendPText cuts after.
    std::size_t room = used < 255 ? 255 - used : 0;
    AppendPText(dst, value.substr(0, room));
    AppendPText(dst, after);
}

void ShowStopAlert(ConstStr255Param error, ConstStr255Param explanation) {
    StandardAlert(kAlertStopAlert, error, explanation, &alertParams, &alertItemHit);
}

void ShowStopAlertUnlessSilenced(ConstStr255Param error, ConstStr255Param explanation) {
    if (SearchParameters.wantSilence) return;
    ShowStopAlert(error, explanation);
}

void ShowCodeAlertUnlessSilenced(std::string_view error, std::string_view explanationPrefix,
                                 OSErr code, std::string_view explanationSuffix) {
    if (SearchParameters.wantSilence) return;
    Str255 errorText;
    Str255 explanation;
    SetPText(errorText, error);
    SetPText(explanation, explanationPrefix);
    AppendNumber(explanation, code);
    AppendPText(explanation, explanationSuffix);
    ShowStopAlert(errorText, explanation);
}

std::string RomanWithSubstitutes(std::u16string_view text) {
    std::string roman;
    if (Utf16ToMacRoman(text, &roman)) return roman;
    roman.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        // The loop runs only when the whole text failed to convert. A surrogate pair and the
        // combining marks after it form one unit, and each unit that cannot convert becomes a
        // single "?", so "a", U+1F600, "b" becomes "a?b".
        std::size_t end = i + 1;
        if (end < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[end] >= 0xDC00 &&
            text[end] <= 0xDFFF)
            ++end;
        while (end < text.size() && IsCombiningDiacritic(text[end])) ++end;
        std::string one;
        roman += Utf16ToMacRoman(text.substr(i, end - i), &one) ? one : "?";
        i = end;
    }
    return roman;
}

}  // namespace sw::intake
