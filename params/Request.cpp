// The request: each value checked against its row's form and made into the
// descriptor intake reads; the event assembled in dictionary order. Locations
// are in RequestLocations.cpp, dates in RequestDates.cpp.
#include "params/Request.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "params/IntakeText.h"
#include "params/RequestInternal.h"
#include "platform/MacRoman.h"

using namespace sw::intake;

namespace {

using Kind = ParameterValue::Kind;

// A kWord is a command-line word and a kText is typed text. Where text is expected, both are
// accepted alike.
bool IsTextual(const ParameterValue& value) {
    return value.kind == Kind::kText || value.kind == Kind::kWord;
}

// Stores the sentence and gives false, so a failing check can end with `return Refuse(...)`.
bool Refuse(std::string* problem, std::string sentence) {
    *problem = std::move(sentence);
    return false;
}

// Reads in base 10 with an optional leading '-'. A '+', spaces, an empty string, a value beyond 64
// bits or trailing characters all give nothing. For example, "12a" stops before the 'a' and is
// refused.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end) return {};
    return value;
}

// Turns a failed Apple Event call into a refusal that names the parameter and the error code.
bool Made(OSErr err, const ParameterTerm& term, std::string* problem) {
    if (err == noErr) return true;
    return Refuse(problem, "could not make the value of " + Quoted(term) + " (error " +
                               std::to_string(err) + ")");
}

// --- Single values -------------------------------------------------------------

bool LongDesc(const ParameterTerm& term, std::int64_t n, AEDesc* out, std::string* problem) {
    // Apple Event integers here are 32-bit signed, so a wider number is refused rather than cut.
    if (n < INT32_MIN || n > INT32_MAX)
        return Refuse(problem, Quoted(term) + " is out of range (a 32-bit signed number): " +
                                   std::to_string(n));
    const SInt32 value = static_cast<SInt32>(n);
    return Made(AECreateDesc(typeSInt32, &value, sizeof value, out), term, problem);
}

// A size in bytes, or with the suffix k, M or G a count of KiB, MiB or GiB.
std::optional<std::int64_t> SizeNumber(std::string_view text) {
    // The suffix is case-blind only for k. For example, "4k" gives shift 10 and 4 × 1024 = 4096.
    // "2G" passes this check as 2147483648, but LongDesc then refuses it as above the 32-bit
    // range, while "1G" (1073741824) fits.
    int shift = 0;
    if (!text.empty()) {
        const char unit = text.back();
        shift = unit == 'k' || unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
        if (shift != 0) text.remove_suffix(1);
    }
    const std::optional<std::int64_t> n = WholeNumber(text);
    if (!n || *n > (INT64_MAX >> shift) || *n < (INT64_MIN >> shift)) return {};
    return *n * (std::int64_t{1} << shift);
}

bool NumberDesc(const ParameterTerm& term, const ParameterValue& value, AEDesc* out,
                std::string* problem) {
    // Text goes through SizeNumber only for size criteria. For other criteria, text that is not a
    // whole number falls through to the general refusal.
    if (value.kind == Kind::kInteger) return LongDesc(term, value.integer, out, problem);
    const bool isSize = (term.criteria & kCriterionSize) != 0;
    if (IsTextual(value)) {
        if (auto n = isSize ? SizeNumber(value.text) : WholeNumber(value.text))
            return LongDesc(term, *n, out, problem);
        if (isSize)
            return Refuse(problem, Quoted(term) +
                                       " takes a number of bytes (or with k, M or G), not '" +
                                       Shown(value.text) + "'");
    }
    return Refuse(problem, Quoted(term) + " takes a whole number, not " + DescribeValue(value));
}

bool LabelDesc(const ParameterTerm& term, const ParameterValue& value, AEDesc* out,
               std::string* problem) {
    // A number given as such is the label's number. LongDesc alone checks the range, not the 0 to
    // 7 named in the message.
    if (value.kind == Kind::kInteger) return LongDesc(term, value.integer, out, problem);
    // A command-line word of digits means the label's number; typed text is a
    // name (or digits that intake takes as the label value itself).
    if (value.kind == Kind::kWord) {
        if (auto n = WholeNumber(value.text)) return LongDesc(term, *n, out, problem);
    }
    // Typed digits such as "3" reach here as text, since only kWord is tried as a number.
    if (IsTextual(value)) return Made(MakeText(value.text, out), term, problem);
    return Refuse(problem, Quoted(term) + " takes a label number (0 to 7) or a label name, not " +
                               DescribeValue(value));
}

bool DateDesc(const ParameterTerm& term, const ParameterValue& value, AEDesc* out,
              std::string* problem) {
    // Integers are taken as Unix seconds and text as ISO 8601. Any other kind leaves seconds empty
    // and is refused.
    std::optional<LongDateTime> seconds;
    if (value.kind == Kind::kInteger) seconds = DateFromUnixSeconds(value.integer);
    if (IsTextual(value)) seconds = DateFromIsoText(value.text);
    if (!seconds) {
        // Appended piece by piece: "'" + text + "'" trips a false -Wrestrict
        // in GCC 12's optimised std::string.
        std::string what = IsTextual(value) ? "'" : "not ";
        what += IsTextual(value) ? Shown(value.text) + "' is not a date" : DescribeValue(value);
        return Refuse(problem, Quoted(term) +
                                   " takes a date in ISO 8601 (2024-05-01, 2024-05-01T13:45:00, "
                                   "with Z or +02:00 for another time zone): " +
                                   what);
    }
    return Made(AECreateDesc(typeLongDateTime, &*seconds, sizeof *seconds, out), term, problem);
}

bool BooleanDesc(const ParameterTerm& term, const ParameterValue& value, AEDesc* out,
                 std::string* problem) {
    std::optional<bool> on;
    // Only an untyped word spells a truth value. Typed text "true" is refused, as are words in
    // other spellings such as "TRUE".
    if (value.kind == Kind::kBoolean) on = value.boolean;
    if (value.kind == Kind::kWord && (value.text == "true" || value.text == "false"))
        on = value.text == "true";
    if (!on)
        return Refuse(problem, Quoted(term) + " takes true or false, not " + DescribeValue(value));
    const Boolean b = *on ? 1 : 0;
    return Made(AECreateDesc(typeBoolean, &b, 1, out), term, problem);
}

// Result forms take a word or code of their table; kinds any code as well.
bool EnumeratedDesc(const ParameterTerm& term, const ParameterValue& value, AEDesc* out,
                    std::string* problem) {
    // A name in the table wins over reading the text as a code. A code read from text is accepted
    // for kinds whatever it is, but for result forms only when the table holds it.
    const bool isKind = term.value == TermValue::kKind;
    const std::span<const EnumeratorTerm> table = isKind ? KindTerms() : ResultFormTerms();
    OSType code = 0;
    bool known = false;
    if (IsTextual(value)) {
        if (const EnumeratorTerm* word = EnumeratorByName(table, value.text)) {
            code = word->code;
            known = true;
        } else if (FourCharCodeFromText(value.text, &code)) {
            known = isKind || EnumeratorByCode(table, code) != nullptr;
        }
    }
    if (!known) {
        std::string words;
        // Builds the list of accepted words for the message: each name, followed by its short name
        // in brackets when it differs.
        for (const EnumeratorTerm& e : table) {
            words += words.empty() ? "" : ", ";
            words += e.name;
            if (e.shortName != nullptr && std::string_view(e.shortName) != e.name)
                words += std::string(" (") + e.shortName + ")";
        }
        std::string what = IsTextual(value) ? "'" : "";  // see DateDesc
        what += IsTextual(value) ? Shown(value.text) + "'" : DescribeValue(value);
        if (isKind)
            return Refuse(problem, Quoted(term) + " takes a kind (" + words +
                                       ") or a four-character code, not " + what);
        return Refuse(problem, "unknown result form " + what + " for " + Quoted(term) + ": " +
                                   words + ", or their codes");
    }
    return Made(AECreateDesc(typeEnumerated, &code, sizeof code, out), term, problem);
}

bool TextDesc(const ParameterTerm& term, const ParameterValue& value, AEDesc* out,
              std::string* problem) {
    // Any kind other than text or word, including raw bytes, is refused here.
    if (!IsTextual(value))
        return Refuse(problem, Quoted(term) + " takes text, not " + DescribeValue(value));
    // Version strings are compared in Mac OS Roman: intake cannot read other
    // text, and would drop the criterion, not filter by it. Comment texts
    // may be in any script (the Finder comment is compared in Unicode).
    std::string roman;
    // Only version criteria are held to Mac OS Roman. Other text goes to MakeText, which falls
    // back to Unicode.
    if ((term.criteria & kCriterionVersion) != 0 && !Utf8ToMacRoman(value.text, &roman))
        return Refuse(problem, Quoted(term) +
                                   " takes text in Mac OS Roman, as version strings are: '" +
                                   Shown(value.text) + "'");
    return Made(MakeText(value.text, out), term, problem);
}

// The descriptor of a parameter that takes one value.
bool SingleDesc(const ParameterTerm& term, const ParameterValue& value, AEDesc* out,
                std::string* problem) {
    // List forms are built by AppendListValue. Reaching them here means the caller skipped
    // IsListForm, so the refusal is marked internal.
    switch (term.value) {
        case TermValue::kResultForm:
        case TermValue::kKind:
            return EnumeratedDesc(term, value, out, problem);
        case TermValue::kLabel:
            return LabelDesc(term, value, out, problem);
        case TermValue::kNumber:
            return NumberDesc(term, value, out, problem);
        case TermValue::kDate:
            return DateDesc(term, value, out, problem);
        case TermValue::kText:
            return TextDesc(term, value, out, problem);
        case TermValue::kBoolean:
            return BooleanDesc(term, value, out, problem);
        case TermValue::kLocations:
        case TermValue::kTextList:
        case TermValue::kCodeList:
            break;
    }
    return Refuse(problem, "internal: " + Quoted(term) + " takes a list");
}

// --- Lists ------------------------------------------------------------------------

bool IsListForm(TermValue value) {
    // Matches the three list cases that SingleDesc rejects. The two must agree, or a parameter is
    // refused by both paths.
    return value == TermValue::kLocations || value == TermValue::kTextList ||
           value == TermValue::kCodeList;
}

bool AppendListItem(const ParameterTerm& term, const ParameterValue& item, bool inList,
                    const RequestRules& rules, AEDescList* list, std::string* problem) {
    // Names the offending value in the message, with a prefix when it came from inside a list.
    const std::string what = (inList ? "a list holding " : "") + DescribeValue(item);
    switch (term.value) {
        case TermValue::kLocations:
            // A nested list is refused outright. For text and code lists, a list item fails their
            // textual test instead.
            if (item.kind == Kind::kList)
                return Refuse(problem, Quoted(term) + " takes paths, not " + what);
            return AppendLocation(term, item, rules, list, problem);
        case TermValue::kTextList:
            // Bytes that are not UTF-8 (a name typed as it is stored) keep
            // them: each such byte as the catalog shows it.
            if (item.kind == Kind::kBytes)
                return Made(AppendBytesText(list, item.text), term, problem);
            if (!IsTextual(item))
                return Refuse(problem,
                              Quoted(term) + " takes text or a list of texts, not " + what);
            return Made(AppendText(list, item.text), term, problem);
        case TermValue::kCodeList: {
            OSType code = 0;
            // The code is written high byte first, so 0x41424344 becomes the bytes
            // 'A','B','C','D', and is stored as four characters of text.
            if (!IsTextual(item) || !FourCharCodeFromText(item.text, &code))
                return Refuse(
                    problem,
                    Quoted(term) + " takes four-character codes (or a list of them), not " + what);
            const char bytes[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                                   static_cast<char>(code >> 8), static_cast<char>(code)};
            // Index 0 appends to the end of the list.
            return Made(AEPutPtr(list, 0, typeChar, bytes, 4), term, problem);
        }
        default:
            return Refuse(problem, "internal: " + Quoted(term) + " takes one value");
    }
}

bool AppendListValue(const ParameterTerm& term, const ParameterValue& value,
                     const RequestRules& rules, AEDescList* list, std::string* problem) {
    // A single value becomes one item. A list adds its items in order and stops at the first
    // refusal, leaving earlier items in the list, which GivenValues releases.
    if (value.kind != Kind::kList) return AppendListItem(term, value, false, rules, list, problem);
    for (const ParameterValue& item : value.items) {
        if (!AppendListItem(term, item, true, rules, list, problem)) return false;
    }
    return true;
}

// The descriptors of one request, by row of the terminology; released at the end.
class GivenValues {
  public:
    // Each slot starts as a typeNull descriptor, which is what Given reads as not given. Copying
    // is deleted so no two owners release the same descriptors.
    explicit GivenValues(std::size_t rows) : values_(rows, AEDesc{typeNull, nullptr}) {}
    ~GivenValues() {
        for (AEDesc& desc : values_) AEDisposeDesc(&desc);
    }
    GivenValues(const GivenValues&) = delete;
    GivenValues& operator=(const GivenValues&) = delete;
    // Indexed by the row's position in FindParameterTerms.
    AEDesc& operator[](std::size_t row) { return values_[row]; }
    bool Given(std::size_t row) const { return values_[row].descriptorType != typeNull; }

  private:
    std::vector<AEDesc> values_;
};

}  // namespace

// --- Shared with the other files of the request --------------------------------------

OSErr MakeText(const std::string& utf8, AEDesc* out) {
    // Prefers typeChar in Mac OS Roman and falls back to UTF-16. Text that is not valid UTF-8
    // gives paramErr.
    std::string roman;
    if (Utf8ToMacRoman(utf8, &roman))
        return AECreateDesc(typeChar, roman.data(), static_cast<Size>(roman.size()), out);
    std::u16string utf16;
    if (!Utf8ToUtf16(utf8, &utf16)) return paramErr;
    return AECreateDesc(typeUnicodeText, utf16.data(),
                        static_cast<Size>(utf16.size() * sizeof(char16_t)), out);
}

OSErr AppendText(AEDescList* list, const std::string& utf8) {
    AEDesc item;
    AEInitializeDesc(&item);
    OSErr err = MakeText(utf8, &item);
    if (err == noErr) err = AEPutDesc(list, 0, &item);
    // The item is released whether or not it was put.
    AEDisposeDesc(&item);
    return err;
}

OSErr AppendBytesText(AEDescList* list, const std::string& bytes) {
    // Bytes that are not UTF-8 are escaped on the way to UTF-16, rather than refused.
    const std::u16string utf16 = BytesToUtf16Escaped(bytes);
    return AEPutPtr(list, 0, typeUnicodeText, utf16.data(),
                    static_cast<Size>(utf16.size() * sizeof(char16_t)));
}

std::string DescribeValue(const ParameterValue& value) {
    // For kOther, the text field holds the front end's own name for the type.
    switch (value.kind) {
        case Kind::kBoolean:
            return std::string("the truth value ") + (value.boolean ? "true" : "false");
        case Kind::kInteger:
            return "the number " + std::to_string(value.integer);
        case Kind::kText:
        case Kind::kWord:  // typed or not, the user wrote text
            return "the text '" + Shown(value.text) + "'";
        case Kind::kBytes:
            return "bytes";
        case Kind::kList:
            return "a list";
        case Kind::kOther:
            break;
    }
    // The front end names the type in its caller's terms ("D-Bus type 'd'").
    return "a value of " + Shown(value.text);
}

std::string Shown(std::string_view text) {
    // Escapes only control bytes. A line feed shows as "\x0A", while bytes of 0x80 and above pass
    // through unchanged.
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

namespace {
// The rules' way of naming a parameter while a request is built.
thread_local std::string (*parameterNamed)(const ParameterTerm&) = nullptr;
}  // namespace

std::string Quoted(const ParameterTerm& term) {
    // Without rules' naming, the parameter is shown by its terminology name in single quotes.
    if (parameterNamed != nullptr) return parameterNamed(term);
    return std::string("'") + term.name + "'";
}

// --- The request --------------------------------------------------------------------

namespace {

bool BuildEvent(std::span<const NamedParameter> parameters, const RequestRules& rules,
                AppleEvent* event, std::string* problem);

}  // namespace

bool BuildFindEvent(std::span<const NamedParameter> parameters, const RequestRules& rules,
                    AppleEvent* event, std::string* problem) {
    // Cleared after the build, so Quoted falls back to plain names outside it, whatever the
    // build's outcome.
    parameterNamed = rules.parameterNamed;
    const bool built = BuildEvent(parameters, rules, event, problem);
    parameterNamed = nullptr;
    return built;
}

namespace {

bool BuildEvent(std::span<const NamedParameter> parameters, const RequestRules& rules,
                AppleEvent* event, std::string* problem) {
    // *event stays a null descriptor on every refusal, since it is assigned only at the end.
    AEInitializeDesc(event);
    const std::span<const ParameterTerm> terms = FindParameterTerms();
    GivenValues given(terms.size());
    for (const NamedParameter& parameter : parameters) {
        const ParameterTerm* term = ParameterTermByKey(parameter.key);
        if (term == nullptr)
            return Refuse(problem, "unknown parameter '" + Shown(parameter.key) + "'");
        // The row comes from the pointer's offset in terms, so ParameterTermByKey must return an
        // element of that same span.
        AEDesc& desc = given[static_cast<std::size_t>(term - terms.data())];
        // A list parameter given more than once accumulates into one list. A single value is
        // replaced by each later occurrence.
        if (IsListForm(term->value)) {
            if (desc.descriptorType == typeNull &&
                !Made(AECreateList(nullptr, 0, false, &desc), *term, problem))
                return false;
            if (!AppendListValue(*term, parameter.value, rules, &desc, problem)) return false;
        } else {
            AEDesc value;
            AEInitializeDesc(&value);
            // A partly made value is released before refusing.
            if (!SingleDesc(*term, parameter.value, &value, problem)) {
                AEDisposeDesc(&value);
                return false;
            }
            AEDisposeDesc(&desc);  // the last one given wins
            desc = value;
        }
    }
    // Availability is checked only after every value has been made, so a badly formed value is
    // reported before an unavailable one.
    for (std::size_t row = 0; row < terms.size(); ++row) {
        if (given.Given(row) && !ParameterIsAvailable(terms[row], rules.criterionIsTested))
            return Refuse(problem, UnavailableText(terms[row]));
    }

    AEAddressDesc target;
    AEInitializeDesc(&target);
    const OSType signature = kSeekwrightEventClass;
    AppleEvent built;
    AEInitializeDesc(&built);
    OSErr err = AECreateDesc(typeApplSignature, &signature, sizeof signature, &target);
    if (err == noErr)
        err = AECreateAppleEvent(kSeekwrightEventClass, kFindEventID, &target,
                                 kAutoGenerateReturnID, kAnyTransactionID, &built);
    AEDisposeDesc(&target);
    // Parameters go into the event in terminology row order, not in the order they were given. The
    // loop stops at the first error.
    for (std::size_t row = 0; err == noErr && row < terms.size(); ++row) {
        if (given.Given(row)) err = AEPutParamDesc(&built, terms[row].keyword, &given[row]);
    }
    // The half-built event is released, while the given values are released by GivenValues when
    // the function returns.
    if (err != noErr) {
        AEDisposeDesc(&built);
        return Refuse(problem, "could not make the find event (error " + std::to_string(err) + ")");
    }
    *event = built;
    return true;
}

}  // namespace

// --- Availability -------------------------------------------------------------------

namespace {

struct Refusal {
    std::string subject;  // "the \"label is\" criterion"
    std::string reason;   // "it is not tested yet, ..."
};

Refusal RefusalOf(const ParameterTerm& term) {
    // Date fields get their own wording, as they refine the date criteria rather than being
    // criteria themselves.
    if (term.group == TermGroup::kDateField)
        return {std::string("the \"") + term.name + "\" date field",
                "it refines the date criteria, which are not tested yet"};
    return {std::string("the \"") + term.name + "\" criterion",
            "it is not tested yet, and every item would pass it"};
}

std::string Capitalized(std::string text) {
    // Capitalizes only an ASCII lowercase first letter. Other text is returned unchanged.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 32);
    return text;
}

}  // namespace

bool ParameterIsAvailable(const ParameterTerm& term, Boolean (*criterionIsTested)(AEKeyword)) {
    // A row that feeds no criterion is always available. Any other row needs the callback to
    // report its keyword as tested, and a null callback makes every such row unavailable.
    if (term.criteria == kFeedsNoCriterion) return true;
    return criterionIsTested != nullptr && criterionIsTested(term.keyword);
}

std::string UnavailableText(const ParameterTerm& term) {
    const Refusal refusal = RefusalOf(term);
    return refusal.subject + " is not available in this version of Seekwright: " + refusal.reason;
}

OSErr RefuseUnavailableParameters(const AppleEvent* event, AppleEvent* reply,
                                  Boolean (*criterionIsTested)(AEKeyword)) {
    // Only the first unavailable parameter present in the event is reported. Its alert is shown
    // and paramErr returned at once.
    for (const ParameterTerm& term : FindParameterTerms()) {
        if (ParameterIsAvailable(term, criterionIsTested)) continue;
        DescType type = 0;
        Size size = 0;
        // A size query that fails is taken as the parameter being absent, so it is skipped.
        if (AESizeOfParam(event, term.keyword, &type, &size) != noErr) continue;
        const Refusal refusal = RefusalOf(term);
        Str255 error;
        Str255 explanation;
        SetPText(error,
                 Capitalized(refusal.subject) + " is not available in this version of Seekwright.");
        SetPText(explanation, Capitalized(refusal.reason) + ". Leave it out of the find command.");
        ShowStopAlert(error, explanation);
        const std::string sentence = UnavailableText(term);
        // The error string is put only when a reply with data exists. Failure to put it is
        // ignored, and paramErr is still returned.
        if (reply != nullptr && reply->dataHandle != nullptr)
            (void)AEPutParamPtr(reply, keyErrorString, typeChar, sentence.data(),
                                static_cast<Size>(sentence.size()));
        return paramErr;
    }
    return noErr;
}
