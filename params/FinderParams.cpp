// The criteria on an item's Finder attributes: creator and file type lists,
// kind, and label, with the label table their names are compared with.

#include <cstring>
#include <string>
#include <string_view>

#include "params/Getters.h"
#include "params/Intake.h"
#include "params/IntakeText.h"
#include "params/Labels.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/Labels.h"
#include "text/TextUtils.h"

using namespace sw::intake;

// Names of the Finder label values 0 to 7, each cut to 31 bytes. Entry 0 is "None"; entries 1 to 7
// are the system's names, and an entry stays empty when GetLabel fails for it. LoadLabelTable
// fills the table, and the find handler calls it before reading parameters. LabelValueFromName
// matches against it, and MyGetLabelParam quotes from it.
Str31 labelTable[8];

namespace {

constexpr std::string_view kLabelError = "Invalid label name or index number.";
// Follows the quoted text in the explanation, so it must read as the end of a sentence that starts
// with the quote.
constexpr std::string_view kLabelClosing =
    " does not match any of the currently-defined system labels. You must specify a value "
    "between 0 and 7 or an existing system label name for the \"label\" parameter. Only items "
    "with no label will be returned as a result.";
constexpr std::string_view kLabelGeneral =
    "You must specify a value between 0 and 7 or an existing system label name for the "
    "\"label\" parameter. Only items with no label will be returned as a result.";

// The alert for a label that names nothing: the quoted text, cut so that the
// closing sentence always fits.
void ShowLabelAlert(std::string_view quoted) {
    Str255 error;
    Str255 explanation;
    SetPText(error, kLabelError);
    ComposeAround(explanation, "\"", quoted, kLabelClosing);
    ShowStopAlertUnlessSilenced(error, explanation);
}

// `words` "list" into a summary whose closing quote always fits.
void QuotedSummary(Str255 dst, std::string_view words, ConstStr255Param list) {
    ComposeAround(dst, std::string(words) + "\"", PView(list), "\"");
}

// MyGetCreatorsParam and MyGetFileTypesParam: the first of the criterion's
// two keywords that holds a list with data wins.
OSErr GetCodeListParam(const AppleEvent* event, TermCriterion criterion, const char* paramName,
                       Str255 codes, SInt16* op, Str255 summary) {
    codes[0] = 0;
    summary[0] = 0;
    *op = kOpNone;
    OSErr err = noErr;
    // The keywords are tried in order, and the first that yields a list with data wins. A wrong
    // form alerts and still tries the next keyword.
    for (const ParameterTerm& term : ParameterTermsOf(criterion)) {
        AEDesc desc;
        AEInitializeDesc(&desc);
        err = AEGetParamDesc(event, term.keyword, typeAEList, &desc);
        if (err != noErr) continue;
        // AEGetParamDesc may coerce a single value into a list, so only a result that is still not
        // a list, or that is empty, is refused.
        if (desc.descriptorType != typeAEList || desc.dataHandle == nullptr) {
            Str255 error;
            Str255 explanation;
            SetPText(error,
                     std::string("The \"") + paramName + "\" parameter is not a list of strings.");
            SetPText(explanation,
                     std::string("Please supply an AppleScript list of up to 63 four-character "
                                 "strings for the \"") +
                         paramName + "\" parameter.");
            ShowStopAlertUnlessSilenced(error, explanation);
            AEDisposeDesc(&desc);
            continue;
        }
        Str255 text;
        // A list whose items cannot be converted is skipped without an alert.
        if (TextListToPString(&desc, text) != noErr) {
            AEDisposeDesc(&desc);
            continue;
        }
        // Copies the length byte and the text, so `codes` holds the same Pascal string as `text`.
        std::memcpy(codes, text, static_cast<std::size_t>(text[0]) + 1);
        *op = term.op;
        QuotedSummary(summary, term.summary, text);
        return AEDisposeDesc(&desc);
    }
    return AbsentIsNoErr(err);
}

}  // namespace

OSErr MyGetCreatorsParam(const AppleEvent* event, Str255 creators, SInt16* creatorOp,
                         Str255 creatorText) {
    return GetCodeListParam(event, kCriterionCreator, "creators", creators, creatorOp, creatorText);
}

OSErr MyGetFileTypesParam(const AppleEvent* event, Str255 fileTypes, SInt16* fileTypeOp,
                          Str255 fileTypeText) {
    // The name shown in alerts is "filetype", not the criterion's other spelling.
    return GetCodeListParam(event, kCriterionFileType, "filetype", fileTypes, fileTypeOp,
                            fileTypeText);
}

OSErr MyGetFileKindParam(const AppleEvent* event, OSType* fileKind, SInt16* kindOp,
                         Str255 kindText) {
    *fileKind = 0;
    *kindOp = kOpNone;
    kindText[0] = 0;
    // "is" then "is not", each read when present: the later one wins.
    OSErr err = noErr;
    // Unlike the list getters, both terms are read. Operator and code are set only when at least 4
    // bytes are copied, so a shorter enumeration leaves the earlier term's values in place.
    for (const ParameterTerm& term : ParameterTermsOf(kCriterionKind)) {
        AEDesc desc;
        AEInitializeDesc(&desc);
        err = AEGetParamDesc(event, term.keyword, typeEnumerated, &desc);
        if (err != noErr) continue;
        OSType code = 0;
        if (AEGetDescDataSize(&desc) >= 4 && AEGetDescData(&desc, &code, sizeof code) == noErr) {
            *kindOp = term.op;
            *fileKind = code;
            SetPText(kindText, term.summary);
        }
        AEDisposeDesc(&desc);
    }
    // The kind's name is looked up from the final code, so it belongs to the last term taken. It
    // is appended after that term's summary.
    if (const EnumeratorTerm* kind = EnumeratorByCode(KindTerms(), *fileKind))
        AppendPText(kindText, kind->summary);
    return AbsentIsNoErr(err);
}

OSErr MyGetLabelParam(const AppleEvent* event, SInt32* label, SInt16* labelOp, Str255 labelText) {
    *label = 0;
    *labelOp = kOpNone;
    labelText[0] = 0;
    OSErr result = noErr;
    // "is" then "is not", always both: the later one wins.
    for (const ParameterTerm& term : ParameterTermsOf(kCriterionLabel)) {
        AEDesc desc;
        AEInitializeDesc(&desc);
        const OSErr err = AEGetParamDesc(event, term.keyword, typeWildCard, &desc);
        // Only errors other than absence, and only from the "is not" row, reach the result; a
        // failure reading the "is" row is dropped.
        if (term.op == kOpIsNot && err != noErr && err != errAEDescNotFound) result = err;
        if (err != noErr || desc.dataHandle == nullptr) {
            if (desc.dataHandle != nullptr) AEDisposeDesc(&desc);
            continue;
        }
        *labelOp = term.op;
        // A name goes through LabelValueFromName, which shows its own alert and returns 0 for text
        // that names nothing.
        if (desc.descriptorType == typeChar) {
            Str255 text;
            TextDescToPString(&desc, text);
            *label = LabelValueFromName(text);
        } else if (desc.descriptorType == typeSInt32 && AEGetDescDataSize(&desc) == 4) {
            SInt32 n = 0;
            AEGetDescData(&desc, &n, sizeof n);
            // The index is reversed against the Finder's value: index 1 gives 7, index 7 gives 1,
            // and 0 stays 0.
            if (n >= 0 && n <= 7) {
                // The scripting index runs the other way from the Finder's value.
                *label = n > 0 ? 8 - n : 0;
            } else {
                Str255 number;
                NumToString(n, number);
                ShowLabelAlert(PView(number));
                // As the alert says: only items with no label.
                *label = 0;
            }
        } else {
            // Any other type alerts but keeps the operator just set. `*label` keeps whatever an
            // earlier row left, which is 0 at first.
            Str255 error;
            Str255 explanation;
            SetPText(error, kLabelError);
            SetPText(explanation, kLabelGeneral);
            ShowStopAlertUnlessSilenced(error, explanation);
        }
        // The mask keeps the lookup inside the eight entries. The summary quotes the table's name
        // for the stored value; for example, index 1 is quoted as labelTable[7].
        ComposeAround(labelText, std::string(term.summary) + "\"", PView(labelTable[*label & 7]),
                      "\"");
        const OSErr disposeErr = AEDisposeDesc(&desc);
        if (disposeErr != noErr) result = disposeErr;
    }
    return result;
}

void LoadLabelTable() {
    std::memset(labelTable, 0, sizeof labelTable);
    SetPText(labelTable[0], "None");
    for (SInt16 i = 1; i <= 7; ++i) {
        Str255 name;
        RGBColor color;
        if (GetLabel(i, &color, name) != noErr) continue;
        // Str31 holds at most 31 bytes, so a longer system name is cut.
        const UInt8 n = name[0] < 31 ? name[0] : 31;
        std::memcpy(labelTable[i] + 1, name + 1, n);
        labelTable[i][0] = n;
    }
}

SInt16 LabelValueFromName(ConstStr255Param text) {
    SInt32 value = -1;
    // A digit string is taken as the Finder value itself, without the reversal applied to integer
    // indexes.
    if (IsDigitString(text)) {
        value = 0;
        if (text[0] > 0) StringToNum(text, &value);
    } else {
        // Names are compared ignoring case and diacritics. Since the loop does not stop at a
        // match, when two names are equal the higher value wins.
        for (SInt16 i = 1; i <= 7; ++i) {
            if (EqualString(text, labelTable[i], false, false)) value = i;
        }
    }
    // Numbers above 7 and names that match nothing alert and fall back to 0, the value with no
    // label.
    if (value < 0 || value > 7) {
        ShowLabelAlert(PView(text));
        value = 0;
    }
    return static_cast<SInt16>(value);
}
