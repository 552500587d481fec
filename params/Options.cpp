// The output and yes/no option getters.

#include <cstdint>

#include "params/Getters.h"
#include "params/Intake.h"
#include "params/IntakeText.h"
#include "params/Terminology.h"

using namespace sw::intake;

namespace {

// When a yes/no getter adds its word to the option lists.
enum class WordWhen {
    // Selects the branch of GetYesNo. Getters whose option never adds a word may pass null strings
    // for the lists it would write to.
    kNever,         // the driver places the word itself
    kWhenRead,      // only when the parameter was read
    kAlways,        // after the fetch, by the flag's final value, read or not
    kWhenReadTrue,  // only when read and true; never to withoutText
};

// The option's word is its terminology row's summary.
struct YesNoOption {
    // Also finds the terminology row whose summary is the option's word.
    AEKeyword keyword;
    // The flag's value before the fetch. It stays when the parameter is absent or carries no data
    // byte.
    Boolean defaultValue;
    WordWhen when;
};

// Only invisibles, files and hidden default to on. Files and folders never add a word, so their
// getters pass null strings. Silence writes only to withText, so it passes no withoutText.
constexpr YesNoOption kInvisibles{keyWantInvisibles, true, WordWhen::kWhenRead};
// Subfolders always adds its word, so an absent parameter still puts the word into withoutText by
// its default of false.
constexpr YesNoOption kSubfolders{keyWantSubfolders, false, WordWhen::kAlways};
constexpr YesNoOption kFiles{keyWantFiles, true, WordWhen::kNever};
constexpr YesNoOption kFolders{keyWantFolders, false, WordWhen::kNever};
constexpr YesNoOption kDisplay{keyWantDisplay, false, WordWhen::kWhenRead};
constexpr YesNoOption kResults{keyWantResults, false, WordWhen::kWhenRead};
constexpr YesNoOption kSilence{keyWantSilence, false, WordWhen::kWhenReadTrue};
constexpr YesNoOption kHidden{keyWantHidden, true, WordWhen::kWhenRead};
constexpr YesNoOption kPruneInvisible{keyPruneInvisible, false, WordWhen::kWhenRead};

// The words of a row of the terminology.
const char* WordsOf(AEKeyword keyword) {
    // Gives an empty string when the row or its summary is missing, so appending the word adds
    // nothing.
    const ParameterTerm* term = ParameterTermByKeyword(keyword);
    return term != nullptr && term->summary != nullptr ? term->summary : "";
}

// Reads one 'bool' parameter into *flag. `read` tells whether a value was
// copied. Returns the fetch's or the disposal's code, absent as 0.
OSErr ReadBoolean(const AppleEvent* event, AEKeyword keyword, Boolean* flag, bool* read) {
    *read = false;
    AEDesc desc;
    AEInitializeDesc(&desc);
    OSErr err = AEGetParamDesc(event, keyword, typeBoolean, &desc);
    // *flag is written only after a byte was copied, so a missing or empty parameter leaves the
    // caller's default in place.
    if (err == noErr && desc.dataHandle != nullptr) {
        Boolean value = 0;
        if (AEGetDescDataSize(&desc) >= 1 && AEGetDescData(&desc, &value, 1) == noErr) {
            *flag = value;
            *read = true;
        }
    }
    // The code of a successful fetch is replaced by the disposal's code.
    if (desc.dataHandle != nullptr) err = AEDisposeDesc(&desc);
    return AbsentIsNoErr(err);
}

// A true flag sends the word to withText, a false one to withoutText.
void AppendOptionWord(const char* word, Boolean on, Str255 withText, Str255 withoutText) {
    AppendPText(on ? withText : withoutText, word);
}

// The default is stored first, so ReadBoolean only overwrites it when a value was read. The result
// is ReadBoolean's code whatever the word handling did.
OSErr GetYesNo(const AppleEvent* event, const YesNoOption& option, Boolean* flag, Str255 withText,
               Str255 withoutText) {
    *flag = option.defaultValue;
    bool read = false;
    OSErr err = ReadBoolean(event, option.keyword, flag, &read);
    const char* word = WordsOf(option.keyword);
    switch (option.when) {
        case WordWhen::kNever:
            break;
        case WordWhen::kWhenRead:
            if (read) AppendOptionWord(word, *flag, withText, withoutText);
            break;
        case WordWhen::kAlways:
            AppendOptionWord(word, *flag, withText, withoutText);
            break;
        case WordWhen::kWhenReadTrue:
            // Given as false, silence adds no word anywhere.
            if (read && *flag) AppendPText(withText, word);
            break;
    }
    return err;
}

// A digit string (IsDigitString passed) as a number; values beyond the 32-bit
// range are held at its top, which is as good as no limit.
SInt32 DigitsToLimit(ConstStr255Param digits) {
    // The 64-bit sum is checked after each digit, so it never passes the 32-bit top by more than
    // one digit. For example, "12" gives 1 and then 12, and "3000000000" passes the top at its
    // tenth digit and yields 2147483647.
    std::int64_t value = 0;
    for (int i = 1; i <= digits[0]; ++i) {
        value = value * 10 + (digits[i] - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<SInt32>(value);
}

}  // namespace

// An absent parameter keeps the HFS path default and shows it. A code outside the result form
// table is still kept, but adds no form word after the row's words.
OSErr MyGetResultTypeParam(const AppleEvent* event, OSType* resultType, Str255 resultTypeText) {
    *resultType = kResultHFSPath;
    SetPText(resultTypeText, WordsOf(keyResultType));
    AEDesc desc;
    AEInitializeDesc(&desc);
    OSErr err = AEGetParamDesc(event, keyResultType, typeEnumerated, &desc);
    // Data shorter than four bytes leaves the default code.
    if (err == noErr && AEGetDescDataSize(&desc) >= 4) {
        OSType code = 0;
        if (AEGetDescData(&desc, &code, sizeof code) == noErr) *resultType = code;
    }
    if (const EnumeratorTerm* form = EnumeratorByCode(ResultFormTerms(), *resultType))
        AppendPText(resultTypeText, form->summary);
    if (desc.dataHandle != nullptr) err = AEDisposeDesc(&desc);
    return AbsentIsNoErr(err);
}

OSErr MyGetMaxMatchesParam(const AppleEvent* event, SInt32* maxMatches, Str255 maxMatchesText) {
    *maxMatches = -1;
    maxMatchesText[0] = 0;
    AEDesc desc;
    AEInitializeDesc(&desc);
    OSErr err = AEGetParamDesc(event, keyMaxMatches, typeChar, &desc);
    if (err == noErr) {
        Str255 text;
        bool isNumber = false;
        // A descriptor that is not typeChar, or holds no data, leaves isNumber false. That path
        // shows the alert and keeps -1.
        if (desc.descriptorType == typeChar && desc.dataHandle != nullptr) {
            TextDescToPString(&desc, text);
            err = AEDisposeDesc(&desc);
            isNumber = IsDigitString(text);
        }
        if (isNumber) {
            *maxMatches = DigitsToLimit(text);
            // The summary shows the digits as typed. For "99999999999", the text keeps every digit
            // while the limit is held at the 32-bit top.
            ComposeAround(maxMatchesText, WordsOf(keyMaxMatches), PView(text), " matches");
        } else {
            Str255 error;
            Str255 explanation;
            SetPText(error, "The \"maximum matches\" parameter is not a number.");
            SetPText(explanation, "Please supply number for the \"maximum matches\" parameter.");
            ShowStopAlertUnlessSilenced(error, explanation);
        }
    }
    // Only the text "0" can reach zero, since the other paths leave -1 or a positive number. It is
    // raised to 1 after the alert.
    if (*maxMatches == 0) {
        Str255 error;
        Str255 explanation;
        SetPText(error, "The \"maximum matches\" parameter is 0.");
        SetPText(explanation,
                 "If \"maximum matches\" is 0, you will get no results. I will use the lowest "
                 "allowed value of 1 instead.");
        ShowStopAlertUnlessSilenced(error, explanation);
        *maxMatches = 1;
    }
    // Releases the descriptor when the typeChar branch did not.
    if (desc.dataHandle != nullptr) err = AEDisposeDesc(&desc);
    return AbsentIsNoErr(err);
}

OSErr MyGetWantInvisiblesParam(const AppleEvent* event, Boolean* wantInvisibles, Str255 withText,
                               Str255 withoutText) {
    return GetYesNo(event, kInvisibles, wantInvisibles, withText, withoutText);
}

OSErr MyGetWantSubfoldersParam(const AppleEvent* event, Boolean* wantSubfolders, Str255 withText,
                               Str255 withoutText) {
    return GetYesNo(event, kSubfolders, wantSubfolders, withText, withoutText);
}

OSErr MyGetWantFilesParam(const AppleEvent* event, Boolean* wantFiles) {
    return GetYesNo(event, kFiles, wantFiles, nullptr, nullptr);
}

OSErr MyGetWantFoldersParam(const AppleEvent* event, Boolean* wantFolders) {
    return GetYesNo(event, kFolders, wantFolders, nullptr, nullptr);
}

OSErr MyGetWantDisplayParam(const AppleEvent* event, Boolean* wantDisplay, Str255 withText,
                            Str255 withoutText) {
    return GetYesNo(event, kDisplay, wantDisplay, withText, withoutText);
}

OSErr MyGetWantResultsParam(const AppleEvent* event, Boolean* wantResults, Str255 withText,
                            Str255 withoutText) {
    return GetYesNo(event, kResults, wantResults, withText, withoutText);
}

OSErr MyGetWantHiddenParam(const AppleEvent* event, Boolean* leaveOutHidden, Str255 withText,
                           Str255 withoutText) {
    // The words follow the parameter as given ("hidden" true goes to withText). Only the output
    // flag is inverted.
    Boolean wantHidden = true;
    const OSErr err = GetYesNo(event, kHidden, &wantHidden, withText, withoutText);
    *leaveOutHidden = !wantHidden;
    return err;
}

OSErr MyGetPruneInvisibleParam(const AppleEvent* event, Boolean* pruneInvisible, Str255 withText,
                               Str255 withoutText) {
    return GetYesNo(event, kPruneInvisible, pruneInvisible, withText, withoutText);
}

// Time parts default off and date parts on. Each switch that is given overrides its own flag.
OSErr MyGetWantDateFieldsParams(const AppleEvent* event, Boolean* wantSeconds, Boolean* wantMinutes,
                                Boolean* wantHours, Boolean* wantTime, Boolean* wantDays,
                                Boolean* wantMonths, Boolean* wantYears, Boolean* wantDate,
                                Str255 withText, Str255 withoutText) {
    *wantSeconds = *wantMinutes = *wantHours = *wantTime = false;
    *wantDays = *wantMonths = *wantYears = *wantDate = true;
    // In the getter's own order. The words are not uniform ("time" has its
    // blank before, the others after); they are kept as they read.
    struct Field {
        AEKeyword keyword;
        Boolean* flag;
    };
    // This order sets the order of the words in withText and withoutText.
    const Field fields[] = {
        {keyWantTime, wantTime},     {keyWantSeconds, wantSeconds}, {keyWantMinutes, wantMinutes},
        {keyWantHours, wantHours},   {keyWantDate, wantDate},       {keyWantDays, wantDays},
        {keyWantMonths, wantMonths}, {keyWantYears, wantYears},
    };
    OSErr err = noErr;
    for (const Field& field : fields) {
        bool read = false;
        err = ReadBoolean(event, field.keyword, field.flag, &read);
        // Words are added only for switches that were given. Defaults add nothing.
        if (read) AppendOptionWord(WordsOf(field.keyword), *field.flag, withText, withoutText);
    }
    return err;  // the last switch's ('year') code only
}

OSErr MyGetWantSilenceParam(const AppleEvent* event, Boolean* wantSilence, Str255 withText) {
    return GetYesNo(event, kSilence, wantSilence, withText, nullptr);
}
