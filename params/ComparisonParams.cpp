// The comparison criteria: size, both dates and version. One value, one
// operator and one summary each; the operator is the first keyword of the
// criterion's rows that can be read.

#include <functional>
#include <string>
#include <string_view>

#include "params/Getters.h"
#include "params/Intake.h"
#include "params/IntakeText.h"
#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/DateTimeUtils.h"
#include "text/TextUtils.h"

using namespace sw::intake;

namespace {

// Outcome of a `read` callback. kTaken ends the probing with this row's operator and summary.
// kSkipped moves on to the next row without an alert. kWrongForm shows the probe's alert, then
// moves on. kWrongForm is also the outcome when the descriptor has another type or no data,
// because the callback is then never called.
enum class Read : UInt8 {
    kTaken,
    kSkipped,  // no alert: a copy that failed
    kWrongForm,
};

// The fixed inputs of one criterion's probing. The string views must outlive the ProbeRows call;
// GetDateParam keeps the strings they view as locals for that reason.
struct Probe {
    TermCriterion criterion;
    DescType requestedType;
    std::string_view alert;
    std::string_view explanation;
    std::string_view after;  // closes the summary after the value
};

// The probing every comparison getter shares. `read` takes the value from a
// descriptor of the requested type that has data, setting `shown` to the
// summary's value text and *err to a failing copy's code.
OSErr ProbeRows(const AppleEvent* event, const Probe& probe, SInt16* op, Str255 summary,
                const std::function<Read(const AEDesc&, std::string*, OSErr*)>& read) {
    *op = kOpNone;
    summary[0] = 0;
    OSErr err = noErr;
    // Rows are tried in table order and the first one taken wins, so later rows are never read.
    // When none is taken, the code returned is that of the last row tried, passed through
    // AbsentIsNoErr.
    for (const ParameterTerm& term : ParameterTermsOf(probe.criterion)) {
        AEDesc desc;
        AEInitializeDesc(&desc);
        err = AEGetParamDesc(event, term.keyword, probe.requestedType, &desc);
        // A keyword that is absent, or that cannot be coerced to the requested type, skips the row
        // with no alert.
        if (err != noErr) continue;
        std::string shown;
        Read result = Read::kWrongForm;
        // The coerced descriptor must really have the requested type and carry data. Otherwise
        // `result` stays kWrongForm and the alert is shown.
        if (desc.descriptorType == probe.requestedType && desc.dataHandle != nullptr)
            result = read(desc, &shown, &err);
        if (result == Read::kTaken) {
            *op = term.op;
            ComposeAround(summary, term.summary, shown, probe.after);
            // The result of disposing becomes the getter's result, so a value that was taken can
            // still come back with a dispose error.
            return AEDisposeDesc(&desc);
        }
        if (result == Read::kWrongForm) {
            Str255 error;
            Str255 explanation;
            SetPText(error, probe.alert);
            SetPText(explanation, probe.explanation);
            ShowStopAlertUnlessSilenced(error, explanation);
        }
        if (desc.dataHandle != nullptr) AEDisposeDesc(&desc);
    }
    return AbsentIsNoErr(err);
}

// Shared by both date getters; `words` names the parameter in the alert and the explanation.
OSErr GetDateParam(const AppleEvent* event, TermCriterion criterion, std::string_view words,
                   LongDateTime* date, SInt16* op, Str255 summary) {
    *date = 0;
    const std::string alert =
        "The \"" + std::string(words) + "\" parameter is not an AppleScript date.";
    const std::string explanation =
        "Please supply an AppleScript date for the \"" + std::string(words) + "\" parameter.";
    // No closing text: the date summary ends with the date and time themselves.
    const Probe probe{criterion, typeLongDateTime, alert, explanation, {}};
    return ProbeRows(event, probe, op, summary,
                     [&](const AEDesc& desc, std::string* shown, OSErr* err) {
                         // A LongDateTime is 8 bytes, so data of any other size is refused as a
                         // wrong form rather than half-read.
                         if (AEGetDescDataSize(&desc) != sizeof(LongDateTime))
                             return Read::kWrongForm;
                         LongDateTime value = 0;
                         *err = AEGetDescData(&desc, &value, sizeof value);
                         if (*err != noErr) return Read::kSkipped;
                         *date = value;
                         Str255 dateText;
                         Str255 timeText;
                         // The summary value is the short date, a space, then the time with
                         // seconds.
                         LongDateString(&value, shortDate, dateText);
                         LongTimeString(&value, true, timeText);
                         *shown = PStringBytes(dateText) + " " + PStringBytes(timeText);
                         return Read::kTaken;
                     });
}

}  // namespace

// The size is requested as text, so a number in the event is coerced to a string and then parsed
// exactly. For example, "1024" is stored as 1024 and summarised as "1024" followed by " bytes".
OSErr MyGetFileSizeParam(const AppleEvent* event, SInt32* fileSize, SInt16* sizeOp,
                         Str255 sizeText) {
    *fileSize = 0;
    const Probe probe{
        kCriterionSize, typeChar, "The \"file size\" parameter is not a number or string.",
        "Please supply a number or string for the \"file size\" parameter.", " bytes"};
    return ProbeRows(event, probe, sizeOp, sizeText,
                     [&](const AEDesc& desc, std::string* shown, OSErr* err) {
                         Str255 text;
                         *err = TextDescToPString(&desc, text);
                         if (*err != noErr) return Read::kSkipped;
                         // Text that is not a decimal number within 32 bits would
                         // become an arbitrary bound: refused like a wrong form.
                         SInt32 value = 0;
                         if (!StringToNumExact(text, &value)) return Read::kWrongForm;
                         *fileSize = value;
                         *shown = PStringBytes(text);
                         return Read::kTaken;
                     });
}

OSErr MyGetDateCreatedParam(const AppleEvent* event, LongDateTime* dateCreated,
                            SInt16* dateCreatedOp, Str255 dateCreatedText) {
    return GetDateParam(event, kCriterionDateCreated, "date created", dateCreated, dateCreatedOp,
                        dateCreatedText);
}

OSErr MyGetDateModifiedParam(const AppleEvent* event, LongDateTime* dateModified,
                             SInt16* dateModifiedOp, Str255 dateModifiedText) {
    return GetDateParam(event, kCriterionDateModified, "date modified", dateModified,
                        dateModifiedOp, dateModifiedText);
}

OSErr MyGetVersionParam(const AppleEvent* event, Str255 version, SInt16* versionOp,
                        Str255 versionText) {
    version[0] = 0;
    // The value is followed by a closing quote in the summary.
    const Probe probe{kCriterionVersion, typeChar, "The \"version\" parameter is not a string.",
                      "Please supply a string for the \"version\" parameter.", "\""};
    return ProbeRows(event, probe, versionOp, versionText,
                     [&](const AEDesc& desc, std::string* shown, OSErr* err) {
                         *err = TextDescToPString(&desc, version);
                         if (*err != noErr) return Read::kSkipped;
                         *shown = PStringBytes(version);
                         return Read::kTaken;
                     });
}
