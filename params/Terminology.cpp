/*
 * Holds the find command's parameter, reply and enumerator tables as compile-time arrays, and
 * answers lookups into them. Row works out each parameter's send, item and requested descriptor
 * types from its TermValue, so a table row states only its names, keyword, group, criteria bits,
 * operator and words; Extension marks the rows of this system's own. Lookups are linear scans in
 * table order, and each returns a pointer into a static array or nullptr. ParameterTermByKey tries
 * the English name first, then the text as a four-character code. ParameterTermsOf relies on the
 * rows of one criterion standing together in kTerms.
 */
#include "params/Terminology.h"

#include <cstddef>
#include <string>

#include "platform/MacRoman.h"

namespace {

using G = TermGroup;
using V = TermValue;

// A row; the descriptor types follow from the value's form.
constexpr ParameterTerm Row(const char* name, AEKeyword keyword, TermValue value, TermGroup group,
                            UInt16 criteria, SInt16 op, const char* summary, const char* option,
                            const char* description, char shortOption = 0) {
    // Defaults fit the list forms: kLocations, kTextList and kCodeList keep 'list' for both send
    // and requested and only set the item type, so "in disks" comes out as a 'list' of 'alis'
    // items requested as 'list'.
    DescType send = typeAEList;
    // Stays 0 for every form that is not a list; ParameterTerm documents itemType as 0 in that
    // case.
    DescType item = 0;
    DescType requested = typeAEList;
    // The switch names every TermValue enumerator and has no default, so a new enumerator left out
    // here keeps the 'list' defaults silently.
    switch (value) {
        case V::kLocations:
            item = typeAlias;
            break;
        case V::kTextList:
        case V::kCodeList:
            item = typeChar;
            break;
        case V::kResultForm:
        case V::kKind:
            // Result form and kind travel as 'enum' both ways; their codes are resolved through
            // ResultFormTerms() or KindTerms().
            send = requested = typeEnumerated;
            break;
        case V::kLabel:
            send = typeSInt32;
            requested = typeWildCard;  // numbers and names arrive as sent
            break;
        case V::kNumber:
            send = typeSInt32;
            requested = typeChar;  // read as its decimal text
            break;
        case V::kDate:
            // Dates are sent and requested as 'ldt ', so intake asks for no coercion beyond that
            // type.
            send = requested = typeLongDateTime;
            break;
        case V::kText:
            send = requested = typeChar;
            break;
        case V::kBoolean:
            send = requested = typeBoolean;
            break;
    }
    // The braces follow ParameterTerm's declaration order, not Row's parameter order: shortOption
    // comes before description here. The trailing false is the extension flag, which only
    // Extension sets.
    return {name,     keyword, value,   send,   item,        requested,   group,
            criteria, op,      summary, option, shortOption, description, false};
}

// A row of this system's own (ParameterTerm::extension).
constexpr ParameterTerm Extension(ParameterTerm term) {
    // The row is taken by value and returned changed, so Extension(Row(...)) stays a constant
    // expression inside the constexpr table.
    term.extension = true;
    return term;
}

// Both date bits at once, so each date-field row refines date created and date modified alike.
// Because these rows sit at the table's end, after other rows, ParameterTermsOf for either date
// bit stops before reaching them.
constexpr UInt16 kDates = kCriterionDateCreated | kCriterionDateModified;

// The dictionary. Keep names, keywords and options unique: front ends look
// parameters up by them.
constexpr ParameterTerm kTerms[] = {
    // Locations.
    Row("in disks", keySearchDisks, V::kLocations, G::kLocation, kFeedsNoCriterion, kOpNone,
        nullptr, "disk",
        "volumes to search: aliases, colon paths (\"Disk:\"), names or mount points"),
    Row("in folders", keySearchFolders, V::kLocations, G::kLocation, kFeedsNoCriterion, kOpNone,
        nullptr, "folder",
        "folders to search: aliases, colon paths (\"Disk:Folder:\") or POSIX paths"),
    // Output.
    Row("result type", keyResultType, V::kResultForm, G::kOutput, kFeedsNoCriterion, kOpNone,
        "result type: ", "result", "form of each item of the reply"),
    Row("maximum matches", keyMaxMatches, V::kNumber, G::kOutput, kFeedsNoCriterion, kOpNone,
        "up to ", "max", "stop after this many matches"),
    // Name, in probing order: "is" and "is not" last, so that a request that
    // also names another test uses that one.
    Row("name contains", FourCC("nm01"), V::kTextList, G::kName, kCriterionName, kOpContains,
        "name contains ", "name-contains", "the name contains the text"),
    Row("name contains any of", FourCC("nm02"), V::kTextList, G::kName, kCriterionName,
        kOpContainsAny, "name contains any of ", "name-contains-any",
        "the name contains at least one of the texts"),
    Row("name contains each of", FourCC("nm03"), V::kTextList, G::kName, kCriterionName,
        kOpContainsEach, "name contains each of ", "name-contains-each",
        "the name contains every one of the texts"),
    Row("name does not contain", FourCC("nm04"), V::kTextList, G::kName, kCriterionName,
        kOpNotContains, "name does not contain ", "name-not-contains",
        "the name does not contain the text"),
    Row("name does not contain any of", FourCC("nm05"), V::kTextList, G::kName, kCriterionName,
        kOpNotContainsAny, "name does not contain any of ", "name-not-contains-any",
        "the name lacks at least one of the texts"),
    Row("name does not contain each of", FourCC("nm06"), V::kTextList, G::kName, kCriterionName,
        kOpNotContainsEach, "name does not contain each of ", "name-not-contains-each",
        "the name contains none of the texts"),
    Row("name starts with", FourCC("nm07"), V::kTextList, G::kName, kCriterionName, kOpStartsWith,
        "name starts with ", "name-starts-with", "the name starts with the text"),
    Row("name does not start with", FourCC("nm08"), V::kTextList, G::kName, kCriterionName,
        kOpNotStartsWith, "name does not start with ", "name-not-starts-with",
        "the name does not start with the text"),
    Row("name ends with", FourCC("nm09"), V::kTextList, G::kName, kCriterionName, kOpEndsWith,
        "name ends with ", "name-ends-with", "the name ends with the text"),
    Row("name does not end with", FourCC("nm10"), V::kTextList, G::kName, kCriterionName,
        kOpNotEndsWith, "name does not end with ", "name-not-ends-with",
        "the name does not end with the text"),
    Row("name is", FourCC("nm11"), V::kTextList, G::kName, kCriterionName, kOpIs, "name is ",
        "name-is", "the name is the text"),
    Row("name is not", FourCC("nm12"), V::kTextList, G::kName, kCriterionName, kOpIsNot,
        "name is not ", "name-is-not", "the name is not the text"),
    // Creator, file type, kind, label.
    Row("creator is", FourCC("\304cr1"), V::kCodeList, G::kTypeCreatorKindLabel, kCriterionCreator,
        kOpIs, "creator is ", "creator-is", "the creator is one of the codes"),
    Row("creator is not", FourCC("\304cr2"), V::kCodeList, G::kTypeCreatorKindLabel,
        kCriterionCreator, kOpIsNot, "creator is not ", "creator-is-not",
        "the creator is none of the codes"),
    Row("file type is", FourCC("\304tp1"), V::kCodeList, G::kTypeCreatorKindLabel,
        kCriterionFileType, kOpIs, "filetype is ", "file-type-is",
        "the file type is one of the codes"),
    Row("file type is not", FourCC("\304tp2"), V::kCodeList, G::kTypeCreatorKindLabel,
        kCriterionFileType, kOpIsNot, "filetype is not ", "file-type-is-not",
        "the file type is none of the codes"),
    Row("kind is", FourCC("Kind"), V::kKind, G::kTypeCreatorKindLabel, kCriterionKind, kOpIs,
        "kind is ", "kind-is", "the item is of this kind"),
    Row("kind is not", FourCC("!Kin"), V::kKind, G::kTypeCreatorKindLabel, kCriterionKind, kOpIsNot,
        "kind is not ", "kind-is-not", "the item is not of this kind"),
    Row("label is", FourCC("\304lb1"), V::kLabel, G::kTypeCreatorKindLabel, kCriterionLabel, kOpIs,
        "label is ", "label-is", "the Finder label is this number (0 to 7) or name"),
    Row("label is not", FourCC("\304lb2"), V::kLabel, G::kTypeCreatorKindLabel, kCriterionLabel,
        kOpIsNot, "label is not ", "label-is-not",
        "the Finder label is not this number (0 to 7) or name"),
    // Size, dates, version. Size is probed exactly, less, greater; a date is,
    // is not, before, after.
    Row("size is", FourCC("\304sz3"), V::kNumber, G::kSizeDateVersion, kCriterionSize, kOpIs,
        "file size is exactly ", "size-is",
        "data plus resource fork is exactly N bytes (suffix k, M or G: KiB, MiB, GiB)"),
    Row("size is less than", FourCC("\304sz1"), V::kNumber, G::kSizeDateVersion, kCriterionSize,
        kOpLessThan, "file size is less than ", "size-is-less-than",
        "data plus resource fork is less than N bytes"),
    Row("size is greater than", FourCC("\304sz2"), V::kNumber, G::kSizeDateVersion, kCriterionSize,
        kOpGreaterThan, "file size is greater than ", "size-is-greater-than",
        "data plus resource fork is more than N bytes"),
    Row("date created is", FourCC("\304dc1"), V::kDate, G::kSizeDateVersion, kCriterionDateCreated,
        kOpIs, "date created is ", "date-created-is",
        "created on the date (see the date field options)"),
    Row("date created is not", FourCC("\304dc4"), V::kDate, G::kSizeDateVersion,
        kCriterionDateCreated, kOpIsNot, "date created is not ", "date-created-is-not",
        "not created on the date"),
    Row("date created is before", FourCC("\304dc2"), V::kDate, G::kSizeDateVersion,
        kCriterionDateCreated, kOpBefore, "date created is before ", "date-created-is-before",
        "created before the date"),
    Row("date created is after", FourCC("\304dc3"), V::kDate, G::kSizeDateVersion,
        kCriterionDateCreated, kOpAfter, "date created is after ", "date-created-is-after",
        "created after the date"),
    Row("date modified is", FourCC("\304dm1"), V::kDate, G::kSizeDateVersion,
        kCriterionDateModified, kOpIs, "date modified is ", "date-modified-is",
        "modified on the date (see the date field options)"),
    Row("date modified is not", FourCC("\304dm4"), V::kDate, G::kSizeDateVersion,
        kCriterionDateModified, kOpIsNot, "date modified is not ", "date-modified-is-not",
        "not modified on the date"),
    Row("date modified is before", FourCC("\304dm2"), V::kDate, G::kSizeDateVersion,
        kCriterionDateModified, kOpBefore, "date modified is before ", "date-modified-is-before",
        "modified before the date"),
    Row("date modified is after", FourCC("\304dm3"), V::kDate, G::kSizeDateVersion,
        kCriterionDateModified, kOpAfter, "date modified is after ", "date-modified-is-after",
        "modified after the date"),
    Row("version is", FourCC("\304vs1"), V::kText, G::kSizeDateVersion, kCriterionVersion, kOpIs,
        "version is \"", "version-is", "the version string is the text"),
    Row("version is not", FourCC("\304vs2"), V::kText, G::kSizeDateVersion, kCriterionVersion,
        kOpIsNot, "version is not \"", "version-is-not", "the version string is not the text"),
    Row("version contains", FourCC("\304vs3"), V::kText, G::kSizeDateVersion, kCriterionVersion,
        kOpContains, "version contains \"", "version-contains",
        "the version string contains the text"),
    Row("version does not contain", FourCC("\304vs4"), V::kText, G::kSizeDateVersion,
        kCriterionVersion, kOpNotContains, "version does not contain \"", "version-not-contains",
        "the version string does not contain the text"),
    // Comments. "comments do not contain" sets both comment criteria; its
    // summary is the classic one's, the Finder one's takes the words of
    // "X comments do not contain".
    Row("comments contain", FourCC("\304cm1"), V::kText, G::kComment, kCriterionComments,
        kOpContains, "comments contain ", "comments-contain", "the comments contain the text"),
    Row("comments do not contain", FourCC("\304cm2"), V::kText, G::kComment, kCriterionComments,
        kOpNotContains, "classic comments do not contain ", "comments-do-not-contain",
        "the comments do not contain the text"),
    Row("classic comments contain", FourCC("\304cm3"), V::kText, G::kComment, kCriterionComments,
        kOpContains, "classic comments contain ", "classic-comments-contain",
        "the desktop-database comment contains the text"),
    Row("classic comments do not contain", FourCC("\304cm4"), V::kText, G::kComment,
        kCriterionComments, kOpNotContains, "classic comments do not contain ",
        "classic-comments-do-not-contain",
        "the desktop-database comment does not contain the text"),
    Row("X comments contain", FourCC("\304cm5"), V::kText, G::kComment, kCriterionComments,
        kOpContains, "X comments contain ", "x-comments-contain",
        "the Finder comment contains the text"),
    Row("X comments do not contain", FourCC("\304cm6"), V::kText, G::kComment, kCriterionComments,
        kOpNotContains, "X comments do not contain ", "x-comments-do-not-contain",
        "the Finder comment does not contain the text"),
    // Options. Invisibles feeds the visibility test; the others shape the walk.
    Row("invisibles", keyWantInvisibles, V::kBoolean, G::kOption, kCriterionVisibility, kOpNone,
        " invisible files", "invisibles", "invisible items may match (default true)"),
    Row("subfolders", keyWantSubfolders, V::kBoolean, G::kOption, kFeedsNoCriterion, kOpNone,
        " subfolders", "subfolders", "search inside subfolders (default false)", 'r'),
    Row("files", keyWantFiles, V::kBoolean, G::kOption, kFeedsNoCriterion, kOpNone, " files",
        "files", "files may match (default true)"),
    Row("folders", keyWantFolders, V::kBoolean, G::kOption, kFeedsNoCriterion, kOpNone, " folders",
        "folders", "folders may match (default false)"),
    Row("display", keyWantDisplay, V::kBoolean, G::kOption, kFeedsNoCriterion, kOpNone, " display",
        "display", "show the progress window (default false)"),
    Row("results", keyWantResults, V::kBoolean, G::kOption, kFeedsNoCriterion, kOpNone, " results",
        "results", "show a summary when the search ends (default false)"),
    Row("silence", keyWantSilence, V::kBoolean, G::kOption, kFeedsNoCriterion, kOpNone, " silence",
        "silence", "suppress the alerts of the search (default false)"),
    // Extensions that shape the walk: leaving out what Macs and file servers
    // leave behind, and invisible folders' contents.
    Extension(Row("hidden", keyWantHidden, V::kBoolean, G::kOption, kFeedsNoCriterion, kOpNone,
                  " hidden items", "hidden",
                  "dot-names and Mac and file-server droppings (.DS_Store, Icon\\r, Temporary "
                  "Items, ...) may match and are walked into; false leaves them out (default "
                  "true)")),
    Extension(Row("prune invisible", keyPruneInvisible, V::kBoolean, G::kOption, kFeedsNoCriterion,
                  kOpNone, " pruning of invisible folders", "prune-invisible",
                  "do not walk into folders invisible by Finder flag (default false)")),
    // Date fields: they refine whichever date test is given.
    Row("seconds", keyWantSeconds, V::kBoolean, G::kDateField, kDates, kOpNone, "seconds ",
        "seconds", "seconds take part in date tests, with time and minutes (default false)"),
    Row("minutes", keyWantMinutes, V::kBoolean, G::kDateField, kDates, kOpNone, "minutes ",
        "minutes", "minutes take part, with time and hours (default false)"),
    Row("hours", keyWantHours, V::kBoolean, G::kDateField, kDates, kOpNone, "hours ", "hours",
        "hours take part, with time (default false)"),
    Row("time", keyWantTime, V::kBoolean, G::kDateField, kDates, kOpNone, " time", "time",
        "the time of day takes part (default false)"),
    Row("days", keyWantDays, V::kBoolean, G::kDateField, kDates, kOpNone, "days ", "days",
        "the day takes part, with date (default true)"),
    Row("months", keyWantMonths, V::kBoolean, G::kDateField, kDates, kOpNone, "months ", "months",
        "the month takes part, with date (default true)"),
    Row("years", keyWantYears, V::kBoolean, G::kDateField, kDates, kOpNone, "years ", "years",
        "the year takes part, with date (default true)"),
    Row("date", keyWantDate, V::kBoolean, G::kDateField, kDates, kOpNone, "date ", "date",
        "the calendar date takes part (default true)"),
};

// The reply. Its counts cover the whole search, also what a limit or an
// unreadable folder left out of the lists.
constexpr ReplyTerm kReplyTerms[] = {
    {"items matched", keyItemsMatched, typeSInt32, 0,
     "how many items matched (the list may hold fewer when a result could not be made)"},
    {"aborted", keySearchAborted, typeBoolean, 0,
     "true when Command-period (Control-C) stopped the search: the matches are incomplete"},
    {"unreadable folder count", keyUnreadableCount, typeSInt32, 0,
     "how many folders below the search locations could not be opened or read"},
    {"unreadable folders", keyUnreadableFolders, typeAEList, typeChar,
     "the POSIX paths of the first 100 of them, in the order met"},
    {"unreadable folder errors", keyUnreadableErrors, typeAEList, typeSInt32,
     "the result code of each of those folders (-5000: permission denied)"},
};

// Looked up through EnumeratorByName: "posix path", "Posix-Path" and the short word "posix" all
// give kResultPOSIXPath.
constexpr EnumeratorTerm kResultForms[] = {
    {"hfs path", kResultHFSPath, "hfs", "HFS paths",
     "colon paths (\"Disk:Folder:File\"), the default"},
    {"posix path", kResultPOSIXPath, "posix", "POSIX paths", "POSIX paths (\"/home/me/File\")"},
    {"name", kResultName, "name", "file names", "names only"},
    {"alias", kResultAlias, "alias", "aliases", "alias records"},
    {"file specification", kResultFileSpec, "spec", "file specs", "file specifications"},
};

// No kind has a short name, so only the full name, with '-' for a blank, finds one. Here the
// summary is the singular word and the description the plural.
constexpr EnumeratorTerm kKinds[] = {
    {"application", FourCC("APPL"), nullptr, "application", "applications"},
    {"system extension", FourCC("INIT"), nullptr, "system extension", "system extensions"},
    {"alias file", FourCC("alis"), nullptr, "alias file", "alias files"},
    {"control panel", FourCC("cdev"), nullptr, "control panel", "control panels"},
    {"clipping file", FourCC("clip"), nullptr, "clipping file", "clipping files"},
    {"document", FourCC("docu"), nullptr, "document", "documents"},
    {"font file", FourCC("font"), nullptr, "font file", "font files"},
    {"letter", FourCC("letr"), nullptr, "letter", "letters"},
    {"sound file", FourCC("sfil"), nullptr, "sound file", "sound files"},
    {"stationery file", FourCC("stat"), nullptr, "stationery file", "stationery files"},
};

// Folds only the ASCII capitals; every other byte, including the high bytes of UTF-8 or Mac OS
// Roman text, is compared unchanged.
char LowerASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Strips only spaces and tabs at either end, not newlines or inner blanks: "\t name is " becomes
// "name is".
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Equal ignoring ASCII case; with `dashIsBlank`, a '-' in `typed` stands for a blank.
bool SameName(std::string_view name, std::string_view typed, bool dashIsBlank = false) {
    // The length test comes first, and the dash swap is one character for one, so names of
    // different lengths can never match. SameName("posix path", "POSIX-Path", true) is true, but
    // the same call without dashIsBlank is false.
    if (name.size() != typed.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Only the typed side gets the dash swap; a '-' in the table's own name is compared as a
        // '-'.
        const char c = dashIsBlank && typed[i] == '-' ? ' ' : typed[i];
        if (LowerASCII(name[i]) != LowerASCII(c)) return false;
    }
    return true;
}

}  // namespace

// The span views the static array, so the returned rows and pointers into them stay valid for the
// whole run.
std::span<const ParameterTerm> FindParameterTerms() {
    return kTerms;
}

// The first row in table order whose name matches wins. Blanks around the typed name are ignored,
// but blanks inside it must match exactly.
const ParameterTerm* ParameterTermByName(std::string_view name) {
    name = TrimBlanks(name);
    for (const ParameterTerm& term : kTerms) {
        if (SameName(term.name, name)) return &term;
    }
    return nullptr;
}

// An exact 32-bit comparison, with no case folding: 'nm01' and 'NM01' are different keywords.
const ParameterTerm* ParameterTermByKeyword(AEKeyword keyword) {
    for (const ParameterTerm& term : kTerms) {
        if (term.keyword == keyword) return &term;
    }
    return nullptr;
}

std::span<const ReplyTerm> FindReplyTerms() {
    return kReplyTerms;
}

// Searches the reply table only, so a parameter keyword passed here gives nullptr.
const ReplyTerm* ReplyTermByKeyword(AEKeyword keyword) {
    for (const ReplyTerm& term : kReplyTerms) {
        if (term.keyword == keyword) return &term;
    }
    return nullptr;
}

// The name is tried first, so text that is both a name and a code resolves by name: "date" finds
// the "date" row as a name before it is read as the code 'date'.
const ParameterTerm* ParameterTermByKey(std::string_view key) {
    if (const ParameterTerm* term = ParameterTermByName(key)) return term;
    // The code path gets the key untrimmed: " nm01" has five characters, fails
    // FourCharCodeFromText, and yields nullptr even though "nm01" would be found.
    OSType code = 0;
    // For example, "\304old" typed as "ƒold" in UTF-8 converts to the keySearchFolders code and
    // finds the "in folders" row.
    return FourCharCodeFromText(key, &code) ? ParameterTermByKeyword(code) : nullptr;
}

std::span<const ParameterTerm> ParameterTermsOf(TermCriterion criterion) {
    const std::span<const ParameterTerm> all = kTerms;
    // Skips to the first row carrying any bit of `criterion`. With kFeedsNoCriterion (0) no row
    // qualifies, so first reaches the end and the result is empty.
    std::size_t first = 0;
    while (first < all.size() && (all[first].criteria & criterion) == 0) ++first;
    // Extends only over the unbroken run that starts at first. kCriterionDateCreated gives its
    // four "date created" rows and stops at "date modified is", so the date fields at the end,
    // which also carry that bit, are left out.
    std::size_t end = first;
    while (end < all.size() && (all[end].criteria & criterion) != 0) ++end;
    // When first equals the table size, the count is 0 and subspan returns an empty span rather
    // than failing.
    return all.subspan(first, end - first);
}

const char* TermGroupTitle(TermGroup group) {
    // Each TermGroup enumerator has a case and a title; the order of the cases matches the group
    // order in kTerms.
    switch (group) {
        case G::kLocation:
            return "Locations";
        case G::kOutput:
            return "Output";
        case G::kName:
            return "Name";
        case G::kTypeCreatorKindLabel:
            return "Creator, file type, kind, label";
        case G::kSizeDateVersion:
            return "Size, dates, version";
        case G::kComment:
            return "Comments";
        case G::kOption:
            return "Options";
        case G::kDateField:
            return "Date fields";
    }
    // Reached only for a value outside the named enumerators, such as an integer cast to
    // TermGroup.
    return "";
}

std::span<const EnumeratorTerm> ResultFormTerms() {
    return kResultForms;
}

std::span<const EnumeratorTerm> KindTerms() {
    return kKinds;
}

// For each row in turn, the full name is tried with '-' taken as a blank, then the short name,
// which gets no dash rule. A row without a short name matches only by its full name.
const EnumeratorTerm* EnumeratorByName(std::span<const EnumeratorTerm> table,
                                       std::string_view name) {
    name = TrimBlanks(name);
    for (const EnumeratorTerm& term : table) {
        if (SameName(term.name, name, true) ||
            (term.shortName != nullptr && SameName(term.shortName, name)))
            return &term;
    }
    return nullptr;
}

// Searches only the table it is given; kResultAlias and the kind "alias file" share the code
// 'alis', so the caller's choice of table decides which entry is found.
const EnumeratorTerm* EnumeratorByCode(std::span<const EnumeratorTerm> table, OSType code) {
    for (const EnumeratorTerm& term : table) {
        if (term.code == code) return &term;
    }
    return nullptr;
}

// Conversion to Mac OS Roman turns each character into one byte, so "ƒold" (five UTF-8 bytes)
// becomes four. Text that does not convert, or that converts to other than four bytes, returns
// false and leaves *code untouched.
bool FourCharCodeFromText(std::string_view utf8, OSType* code) {
    std::string roman;
    if (!Utf8ToMacRoman(utf8, &roman) || roman.size() != 4) return false;
    *code = 0;
    // Packs the characters big-endian, first in the high byte: "nm01" gives 'n'<<24 | 'm'<<16 |
    // '0'<<8 | '1'. Reading each byte as unsigned char keeps a byte such as 0xC4 from
    // sign-extending over the bytes already shifted in.
    for (unsigned char c : roman) *code = (*code << 8) | c;
    return true;
}
