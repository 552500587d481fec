// The comment criteria: six keywords fill two independent criteria, one on
// the desktop-database ("classic") comment and one on the Finder ("X")
// comment. Every keyword present is applied, a later one overwriting what an
// earlier one set.

#include <cstring>
#include <string>
#include <string_view>

#include "params/Getters.h"
#include "params/Intake.h"
#include "params/IntakeText.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"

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

}  // namespace

OSErr MyGetCommentsParam(const AppleEvent* event, Str255 commentA, SInt16* commentAOp,
                         Str255 commentAText, Str255 commentB, SInt16* commentBOp,
                         Str255 commentBText) {
    commentA[0] = 0;
    commentB[0] = 0;
    commentAText[0] = 0;
    commentBText[0] = 0;
    *commentAOp = kOpNone;
    *commentBOp = kOpNone;
    const std::span<const ParameterTerm> rows = ParameterTermsOf(kCriterionComments);
    if (rows.size() != kRowCount) return paramErr;
    OSErr err = noErr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParameterTerm& term = rows[i];
        const Sets sets = SetsOfRow(i);
        AEDesc desc;
        AEInitializeDesc(&desc);
        err = AEGetParamDesc(event, term.keyword, typeChar, &desc);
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
        Str255 text;
        err = TextDescToPString(&desc, text);
        if (err != noErr) {
            AEDisposeDesc(&desc);
            continue;
        }
        if (sets != Sets::kFinder) {
            CopyPString(commentA, text);
            *commentAOp = term.op;
            QuotedSummary(commentAText, term.summary, text);
        }
        if (sets != Sets::kClassic) {
            CopyPString(commentB, text);
            *commentBOp = term.op;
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
        err = AEDisposeDesc(&desc);
    }
    return AbsentIsNoErr(err);
}
