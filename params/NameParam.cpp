// The name criterion: one of twelve keywords, each a test, whose value is a
// string or a list of strings.

#include <string>
#include <string_view>

#include "params/Getters.h"
#include "params/Intake.h"
#include "params/IntakeText.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/MacRoman.h"
#include "text/TextUtils.h"

using namespace sw::intake;

namespace {

void ShowNameFormAlert() {
    Str255 error;
    Str255 explanation;
    SetPText(error, "The \"name\" parameter is not a string or an AppleScript list of strings.");
    SetPText(explanation,
             "Please supply a string or an AppleScript list of strings for the \"name\" "
             "parameter.");
    ShowStopAlertUnlessSilenced(error, explanation);
}

// A name that has no Mac OS Roman form is still a valid name to search for;
// only its summary is lossy. True, with `name` set, when item `index` is text.
bool UnicodeItemAsRoman(const AEDescList* list, long index, Str255 name) {
    AEKeyword keyword = 0;
    AEDesc item;
    AEInitializeDesc(&item);
    if (AEGetNthDesc(list, index, typeUnicodeText, &keyword, &item) != noErr) return false;
    const Size size = AEGetDescDataSize(&item);
    std::u16string text(static_cast<std::size_t>(size / 2), u'\0');
    const bool read = size < 2 || AEGetDescData(&item, text.data(), size / 2 * 2) == noErr;
    if (item.dataHandle != nullptr) AEDisposeDesc(&item);
    if (!read) return false;
    SetPText(name, RomanWithSubstitutes(text));
    return true;
}

}  // namespace

OSErr MyGetFilenameParam(const AppleEvent* event, AEDescList* nameList, SInt16* nameOp,
                         Str255 nameText) {
    *nameOp = kOpNone;
    nameText[0] = 0;
    // The record owns the list: one left from an earlier call is released, not lost.
    if (nameList->dataHandle != nullptr) AEDisposeDesc(nameList);
    AEInitializeDesc(nameList);

    // The name rows of the terminology, in their probing order.
    OSErr err = noErr;
    for (const ParameterTerm& name : ParameterTermsOf(kCriterionName)) {
        err = AEGetParamDesc(event, name.keyword, typeAEList, nameList);
        if (err != noErr) continue;
        if (nameList->descriptorType == typeAEList && nameList->dataHandle != nullptr) {
            *nameOp = name.op;
            SetPText(nameText, name.summary);
            break;
        }
        ShowNameFormAlert();
        if (nameList->dataHandle != nullptr) AEDisposeDesc(nameList);
        AEInitializeDesc(nameList);
    }
    if (*nameOp == kOpNone) return AbsentIsNoErr(err);

    long count = 0;
    err = AECountItems(nameList, &count);
    if (err != noErr) return err;
    for (long i = 1; i <= count; ++i) {
        AEKeyword keyword = 0;
        AEDesc item;
        AEInitializeDesc(&item);
        const OSErr getErr = AEGetNthDesc(nameList, i, typeChar, &keyword, &item);
        Str255 name;
        if (getErr == noErr) {
            if (TextDescToPString(&item, name) == noErr) {
                AppendPString(name, nameText);
                if (i < count) AppendPText(nameText, ", ");
            }
            if (item.dataHandle != nullptr) err = AEDisposeDesc(&item);
        } else if (UnicodeItemAsRoman(nameList, i, name)) {
            AppendPString(name, nameText);
            if (i < count) AppendPText(nameText, ", ");
            err = noErr;
        } else {
            err = getErr;
        }
    }
    return AbsentIsNoErr(err);
}
