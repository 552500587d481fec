/*
 * Runs the find command's parameter getters in the order of kSteps and stops at the first one that
 * fails, after a single stop alert naming it. Each step is a captureless lambda that binds one
 * getter to its fields of the global SearchParameters record, so every getter writes into the one
 * record that the handler reads afterwards. The table's order is also the order in which option
 * words reach withText and withoutText.
 */
#include "params/Intake.h"

#include <cstring>

#include "params/Getters.h"
#include "params/IntakeText.h"
#include "params/SearchParameters.h"

using namespace sw::intake;

namespace {

SearchParametersRecord& P() {
    return SearchParameters;
}

// One step of intake: a getter with the record fields it receives, or the
// driver's own option words (which cannot fail).
struct IntakeStep {
    const char* getterName;  // nullptr for the driver's own step
    const char* errorText;   // first line of the alert when the getter fails
    // Returns 0 to let intake go on. Any other code stops MyGetAllParameters and becomes its
    // result.
    OSErr (*run)(const AppleEvent* event);
};

// Alert titles: the steps up to the files-and-folders words use kEncountered, and the later option
// steps use kDriverError.
constexpr const char* kEncountered = "Seekwright encountered an error:";
constexpr const char* kDriverError = "MyGetAllParameters Error";

// The driver's words for files and folders, always both, in this order.
OSErr AppendFilesAndFoldersWords(const AppleEvent*) {
    // Runs after both the files and folders getters, so it sees their final flags. With wantFiles
    // true and wantFolders false, withText gains " files" and withoutText gains " folders", each
    // cut at 255 bytes.
    AppendPText(P().wantFiles ? P().withText : P().withoutText, " files");
    AppendPText(P().wantFolders ? P().withText : P().withoutText, " folders");
    return noErr;
}

// The order is part of the contract: withText and withoutText list the option
// words in call order, and silence comes last so that intake's own alerts are
// always shown. A criterion getter is one more row, between the result type
// and the match limit.
constexpr IntakeStep kSteps[] = {
    {"MyGetSearchLocationsParam", kEncountered,
     [](const AppleEvent* e) {
         // Because it captures nothing, each lambda converts to the plain function pointer run,
         // which lets the table be constexpr.
         return MyGetSearchLocationsParam(e, &P().searchDisks, &P().searchFolders);
     }},
    {"MyGetResultTypeParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetResultTypeParam(e, &P().resultType, P().resultTypeText);
     }},
    {"MyGetFilenameParam", kEncountered,
     [](const AppleEvent* e) {
         // The getter releases nameList before filling it, so the field must hold a null
         // descriptor or a list when intake starts.
         return MyGetFilenameParam(e, &P().nameList, &P().nameOp, P().nameText);
     }},
    {"MyGetCreatorsParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetCreatorsParam(e, P().creators, &P().creatorOp, P().creatorText);
     }},
    {"MyGetFileTypesParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetFileTypesParam(e, P().fileTypes, &P().fileTypeOp, P().fileTypeText);
     }},
    {"MyGetFileSizeParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetFileSizeParam(e, &P().fileSize, &P().sizeOp, P().sizeText);
     }},
    {"MyGetFileKindParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetFileKindParam(e, &P().fileKind, &P().kindOp, P().kindText);
     }},
    {"MyGetLabelParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetLabelParam(e, &P().label, &P().labelOp, P().labelText);
     }},
    {"MyGetDateCreatedParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetDateCreatedParam(e, &P().dateCreated, &P().dateCreatedOp, P().dateCreatedText);
     }},
    {"MyGetDateModifiedParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetDateModifiedParam(e, &P().dateModified, &P().dateModifiedOp,
                                       P().dateModifiedText);
     }},
    {"MyGetCommentsParam", kEncountered,
     [](const AppleEvent* e) {
         // The three trailing pointers are passed here, so the X comment criterion is also kept as
         // Unicode and commentANotRoman is set.
         return MyGetCommentsParam(e, P().commentA, &P().commentAOp, P().commentAText, P().commentB,
                                   &P().commentBOp, P().commentBText, P().commentBUnicode,
                                   &P().commentBUnicodeLength, &P().commentANotRoman);
     }},
    {"MyGetVersionParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetVersionParam(e, P().version, &P().versionOp, P().versionText);
     }},
    {"MyGetMaxMatchesParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetMaxMatchesParam(e, &P().maxMatches, P().maxMatchesText);
     }},
    {"MyGetWantInvisiblesParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetWantInvisiblesParam(e, &P().wantInvisibles, P().withText, P().withoutText);
     }},
    {"MyGetWantSubfoldersParam", kEncountered,
     [](const AppleEvent* e) {
         return MyGetWantSubfoldersParam(e, &P().wantSubfolders, P().withText, P().withoutText);
     }},
    {"MyGetWantFilesParam", kEncountered,
     [](const AppleEvent* e) { return MyGetWantFilesParam(e, &P().wantFiles); }},
    {"MyGetWantFoldersParam", kEncountered,
     [](const AppleEvent* e) { return MyGetWantFoldersParam(e, &P().wantFolders); }},
    {nullptr, nullptr, AppendFilesAndFoldersWords},
    {"MyGetWantDisplayParam", kDriverError,
     [](const AppleEvent* e) {
         return MyGetWantDisplayParam(e, &P().wantDisplay, P().withText, P().withoutText);
     }},
    {"MyGetWantResultsParam", kDriverError,
     [](const AppleEvent* e) {
         return MyGetWantResultsParam(e, &P().wantResults, P().withText, P().withoutText);
     }},
    {"MyGetWantDateFieldsParams", kDriverError,
     [](const AppleEvent* e) {
         // Only the 'year' switch's failure comes back, so a bad value in another date switch does
         // not stop intake.
         return MyGetWantDateFieldsParams(
             e, &P().wantSeconds, &P().wantMinutes, &P().wantHours, &P().wantTime, &P().wantDays,
             &P().wantMonths, &P().wantYears, &P().wantDate, P().withText, P().withoutText);
     }},
    {"MyGetWantHiddenParam", kDriverError,
     [](const AppleEvent* e) {
         return MyGetWantHiddenParam(e, &P().leaveOutHidden, P().withText, P().withoutText);
     }},
    {"MyGetPruneInvisibleParam", kDriverError,
     [](const AppleEvent* e) {
         return MyGetPruneInvisibleParam(e, &P().pruneInvisible, P().withText, P().withoutText);
     }},
    {"MyGetWantSilenceParam", kDriverError,
     [](const AppleEvent* e) { return MyGetWantSilenceParam(e, &P().wantSilence, P().withText); }},
};

// Shown whatever wantSilence holds: the caller must learn that intake stopped.
void ReportGetterFailure(const IntakeStep& step, OSErr err) {
    Str255 error;
    Str255 explanation;
    SetPText(error, step.errorText);
    // For a label getter failing with -50, the explanation reads "MyGetAllParameters() ->
    // MyGetLabelParam() returned error: -50". The driver's own step has a nullptr getterName, but
    // it always returns noErr, so it never reaches here.
    SetPText(explanation, "MyGetAllParameters() -> ");
    AppendPText(explanation, step.getterName);
    AppendPText(explanation, "() returned error: ");
    AppendNumber(explanation, err);
    ShowStopAlert(error, explanation);
}

}  // namespace

OSErr MyGetAllParameters(const AppleEvent* event) {
    // Steps after a failing one never run, so their fields keep whatever they held before intake.
    for (const IntakeStep& step : kSteps) {
        OSErr err = step.run(event);
        if (err != noErr) {
            ReportGetterFailure(step, err);
            return err;
        }
    }
    return noErr;
}

OSErr TextDescToPString(const AEDesc* desc, Str255 text) {
    text[0] = 0;
    if (desc->descriptorType != typeChar) return errAEWrongDataType;
    if (desc->dataHandle == nullptr) return errAENotAEDesc;
    Size n = AEGetDescDataSize(desc);
    // A 300-byte text keeps its first 255 bytes with length 255. An empty text returns 0 with
    // length 0 and copies nothing.
    if (n > 255) n = 255;
    if (n > 0) {
        OSErr err = AEGetDescData(desc, text + 1, n);
        if (err != noErr) return err;
        text[0] = static_cast<unsigned char>(n);
    }
    return noErr;
}

OSErr TextListToPString(const AEDesc* desc, Str255 text) {
    text[0] = 0;
    if (desc->descriptorType != typeAEList) return errAEWrongDataType;
    if (desc->dataHandle == nullptr) return errAENotAEDesc;
    long count = 0;
    OSErr err = AECountItems(desc, &count);
    // Returns AECountItems' code when counting fails, or 0 with an empty text when the list has no
    // items.
    if (count <= 0) return err;
    for (long i = 1; i <= count; ++i) {
        unsigned char item[256];
        AEKeyword keyword = 0;
        DescType type = 0;
        Size size = 0;
        // The buffer receives at most 256 bytes, while size reports the item's full length. The
        // room test below therefore also keeps a longer item from being copied past what was read.
        err = AEGetNthPtr(desc, i, typeWildCard, &keyword, &type, item, sizeof item, &size);
        if (err != noErr) return err;
        // Strictly less than the room left, so the text stays within 254 bytes
        // and a list of four-character codes holds whole codes only.
        if (type == typeChar && size > 0 && size < 255 - text[0]) {
            // With 250 bytes held, a 4-byte code passes (4 < 5) and brings the text to 254. The
            // next code fails (4 < 1) and is skipped, which is why the 64th code of a list of
            // codes is always dropped.
            std::memcpy(text + 1 + text[0], item, static_cast<std::size_t>(size));
            text[0] = static_cast<unsigned char>(text[0] + size);
        }
    }
    // err is 0 here, because every failed item read has already returned.
    return err;
}

Boolean IsDigitString(ConstStr255Param text) {
    // Tests bytes one by one, so a sign, a space or a decimal point fails the text: neither "-5"
    // nor "5 " is a digit string.
    for (int i = 1; i <= text[0]; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}
