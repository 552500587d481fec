// The comment criteria: six keywords fill two independent criteria, one on
// the desktop-database ("classic") comment and one on the Finder ("X")
// comment. Every keyword present is applied, a later one overwriting what an
// earlier one set.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "params/Getters.h"
#include "params/Intake.h"
#include "params/IntakeText.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/MacRoman.h"

using namespace sw::intake;

namespace {

// The criterion's rows in table order: "comments" (both criteria) contain,
// do not contain; classic contain, do not contain; X contain, do not contain.
constexpr std::size_t kRowCount = 6;
enum class Sets : UInt8 { kBoth, kClassic, kFinder };

Sets SetsOfRow(std::size_t index) {
    return index < 2 ? Sets::kBoth : index < 4 ? Sets::kClassic : Sets::kFinder;
}

const char* AlertName(Sets sets) {
    switch (sets) {
        case Sets::kBoth:
            return "comments";
        case Sets::kClassic:
            return "classic comments";
        case Sets::kFinder:
            break;
    }
    return "X comments";
}

void CopyPString(Str255 dst, ConstStr255Param src) {
    std::memcpy(dst, src, static_cast<std::size_t>(src[0]) + 1);
}

// `words` "text", the closing quote always kept.
void QuotedSummary(Str255 dst, std::string_view words, ConstStr255Param text) {
    ComposeAround(dst, std::string(words) + "\"", PView(text), "\"");
}

constexpr std::size_t kUnicodeUnits = 255;

// Mac OS Roman text as Unicode.
std::u16string UnicodeOfRoman(ConstStr255Param text) {
    std::u16string unicode;
    for (unsigned char c : PView(text)) unicode.push_back(MacRomanToUnicode(c));
    return unicode;
}

// The keyword's text as Unicode ('utxt'), for a criterion that Mac OS Roman
// cannot write: `unicode` cut at 255 units (never inside a
// surrogate pair), `text` its Roman form with substitutes.
OSErr UnicodeCriterion(const AppleEvent* event, AEKeyword keyword, Str255 text,
                       std::u16string* unicode) {
    AEDesc desc;
    AEInitializeDesc(&desc);
    OSErr err = AEGetParamDesc(event, keyword, typeUnicodeText, &desc);
    if (err != noErr) return err;
    unicode->assign(static_cast<std::size_t>(AEGetDescDataSize(&desc)) / 2, u'\0');
    err = AEGetDescData(&desc, unicode->data(), static_cast<Size>(unicode->size() * 2));
    AEDisposeDesc(&desc);
    if (err != noErr) return err;
    if (!unicode->empty() && unicode->front() == u'\xFEFF') unicode->erase(0, 1);
    if (unicode->size() > kUnicodeUnits) {
        std::size_t cut = kUnicodeUnits;
        if ((*unicode)[cut] >= 0xDC00 && (*unicode)[cut] <= 0xDFFF) --cut;
        unicode->resize(cut);
    }
    SetPText(text, RomanWithSubstitutes(*unicode));
    return noErr;
}

}  // namespace

OSErr MyGetCommentsParam(const AppleEvent* event, Str255 commentA, SInt16* commentAOp,
                         Str255 commentAText, Str255 commentB, SInt16* commentBOp,
                         Str255 commentBText, UniChar* commentBUnicode,
                         UInt16* commentBUnicodeLength, Boolean* commentANotRoman) {
    commentA[0] = 0;
    commentB[0] = 0;
    commentAText[0] = 0;
    commentBText[0] = 0;
    *commentAOp = kOpNone;
    *commentBOp = kOpNone;
    if (commentBUnicodeLength != nullptr) *commentBUnicodeLength = 0;
    if (commentANotRoman != nullptr) *commentANotRoman = false;
    const std::span<const ParameterTerm> rows = ParameterTermsOf(kCriterionComments);
    if (rows.size() != kRowCount) return paramErr;

    const auto apply = [&](const ParameterTerm& term, Sets sets, ConstStr255Param text,
                           const std::u16string& unicode, bool notRoman) {
        if (sets != Sets::kFinder) {
            CopyPString(commentA, text);
            *commentAOp = term.op;
            QuotedSummary(commentAText, term.summary, text);
            if (commentANotRoman != nullptr) *commentANotRoman = notRoman;
        }
        if (sets != Sets::kClassic) {
            CopyPString(commentB, text);
            *commentBOp = term.op;
            if (commentBUnicode != nullptr && commentBUnicodeLength != nullptr) {
                std::copy(unicode.begin(), unicode.end(), commentBUnicode);
                *commentBUnicodeLength = static_cast<UInt16>(unicode.size());
            }
            // "comments contain" is summarised once, in the classic summary;
            // "comments do not contain" names both parts, the X part in the
            // words of "X comments do not contain".
            if (sets == Sets::kFinder)
                QuotedSummary(commentBText, term.summary, text);
            else if (term.op == kOpNotContains)
                QuotedSummary(commentBText, rows[kRowCount - 1].summary, text);
            else
                commentBText[0] = 0;
        }
    };

    OSErr err = noErr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParameterTerm& term = rows[i];
        const Sets sets = SetsOfRow(i);
        Str255 text;
        AEDesc desc;
        AEInitializeDesc(&desc);
        err = AEGetParamDesc(event, term.keyword, typeChar, &desc);
        if (err == errAECoercionFail) {
            // Text Mac OS Roman cannot write is still a criterion: the Finder
            // comment is Unicode and is compared with it; a classic comment,
            // being Roman, never contains it.
            std::u16string unicode;
            err = UnicodeCriterion(event, term.keyword, text, &unicode);
            if (err == noErr) apply(term, sets, text, unicode, true);
            continue;
        }
        if (err != noErr) continue;
        if (desc.descriptorType != typeChar || desc.dataHandle == nullptr) {
            Str255 error;
            Str255 explanation;
            SetPText(error, std::string("The \"") + AlertName(sets) +
                                "\" parameter is not a text string.");
            SetPText(explanation, "Please supply a quoted text string for \"comment\" parameter.");
            ShowStopAlertUnlessSilenced(error, explanation);
            if (desc.dataHandle != nullptr) AEDisposeDesc(&desc);
            continue;
        }
        err = TextDescToPString(&desc, text);
        if (err != noErr) {
            AEDisposeDesc(&desc);
            continue;
        }
        apply(term, sets, text, UnicodeOfRoman(text), false);
        err = AEDisposeDesc(&desc);
    }
    return AbsentIsNoErr(err);
}
