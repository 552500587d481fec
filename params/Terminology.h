// The find command's scripting terminology: one row per parameter, saying
// everything any part of the program needs to know about it: its English
// name and keyword, the form of its value, the criteria of the engine it
// feeds, the operator and summary words intake stores for it, and its
// command-line option. The request (params/Request.h), the command line's
// options and help, the D-Bus dictionary keys, the intake getters' keyword
// lists and docs/terminology.md all come from these rows. A new criterion is
// a new row (or rows), its getter and its engine test: nothing else.
#pragma once

#include <span>
#include <string_view>

#include "params/SearchParameters.h"
#include "platform/AppleEvents.h"
#include "platform/MacTypes.h"

// --- The command -------------------------------------------------------------
inline constexpr AEEventClass kSeekwrightEventClass = FourCC("SkWr");
inline constexpr AEEventID kFindEventID = FourCC("find");
inline constexpr const char* kFindCommandName = "find";

// --- Parameter keywords ---------------------------------------------------------
// The keywords code outside the table names. "\304" (0xC4) is "ƒ" in Mac OS
// Roman; an octal escape, because a hex one would swallow the letters that follow.
inline constexpr AEKeyword keySearchDisks = FourCC("\304dsk");
inline constexpr AEKeyword keySearchFolders = FourCC("\304old");
inline constexpr AEKeyword keyResultType = FourCC("Rslt");
inline constexpr AEKeyword keyMaxMatches = FourCC("\304max");
inline constexpr AEKeyword keyWantInvisibles = FourCC("invs");
inline constexpr AEKeyword keyWantSubfolders = FourCC("\304sub");
inline constexpr AEKeyword keyWantFiles = FourCC("\304fil");
inline constexpr AEKeyword keyWantFolders = FourCC("\304fol");
inline constexpr AEKeyword keyWantDisplay = FourCC("\304dsp");
inline constexpr AEKeyword keyWantResults = FourCC("\304res");
inline constexpr AEKeyword keyWantSilence = FourCC("\304sil");
inline constexpr AEKeyword keyWantSeconds = FourCC("seco");
inline constexpr AEKeyword keyWantMinutes = FourCC("minu");
inline constexpr AEKeyword keyWantHours = FourCC("hour");
inline constexpr AEKeyword keyWantTime = FourCC("time");
inline constexpr AEKeyword keyWantDays = FourCC("days");
inline constexpr AEKeyword keyWantMonths = FourCC("mont");
inline constexpr AEKeyword keyWantYears = FourCC("year");
inline constexpr AEKeyword keyWantDate = FourCC("date");
inline constexpr AEKeyword keyWantHidden = FourCC("\304hid");
inline constexpr AEKeyword keyPruneInvisible = FourCC("\304pri");

// --- Resources the engine reads ---------------------------------------------------
inline constexpr ResType kVersionResourceType = FourCC("vers");  // ID 1: the file's version

// --- Result forms ('Rslt') ---------------------------------------------------------
inline constexpr OSType kResultHFSPath = FourCC("path");
inline constexpr OSType kResultPOSIXPath = FourCC("pat2");
inline constexpr OSType kResultName = FourCC("name");
inline constexpr OSType kResultAlias = FourCC("alis");
inline constexpr OSType kResultFileSpec = FourCC("file");

// --- Reply parameters ----------------------------------------------------------------
// What the find command's reply carries besides its direct parameter (the
// matches): the outcome of the search, for front ends and scripts.
inline constexpr AEKeyword keyItemsMatched = FourCC("\304mat");
inline constexpr AEKeyword keySearchAborted = FourCC("\304abo");
inline constexpr AEKeyword keyUnreadableCount = FourCC("\304unc");
inline constexpr AEKeyword keyUnreadableFolders = FourCC("\304unr");
inline constexpr AEKeyword keyUnreadableErrors = FourCC("\304une");
// How many unreadable folders the reply names at most; its count covers all.
inline constexpr SInt32 kUnreadableFoldersListed = 100;

// What a parameter's value is, for a front end building the event. The
// descriptor types of the row follow from it.
enum class TermValue : UInt8 {
    kLocations,   // 'list' of 'alis' items or 'TEXT' colon full paths ("Disk:Folder:")
    kResultForm,  // 'enum', one of ResultFormTerms()
    kTextList,    // 'list' of 'TEXT' (a single 'TEXT' is taken as a list of one)
    kCodeList,    // 'list' of four-character 'TEXT' codes
    kKind,        // 'enum', one of KindTerms() or any four-character code
    kLabel,       // 'long' 0..7 or 'TEXT' label name
    kNumber,      // 'long' (the getter reads it as decimal 'TEXT')
    kDate,        // 'ldt '
    kText,        // 'TEXT'
    kBoolean,     // 'bool'
};

// Which part of the command a parameter belongs to (the dictionary's grouping).
enum class TermGroup : UInt8 {
    kLocation,
    kOutput,
    kName,
    kTypeCreatorKindLabel,
    kSizeDateVersion,
    kComment,
    kOption,
    kDateField,
};

// The criteria of the engine (the rows of search/CriterionTests.h) a
// parameter feeds, as bits. A parameter that feeds none is read by the
// handler or the walk itself (locations, output, the options that shape the
// walk) and is always usable; one that feeds some is usable only while the
// engine tests one of them, since otherwise every item would pass it.
enum TermCriterion : UInt16 {
    kFeedsNoCriterion = 0,
    kCriterionVisibility = 1u << 0,
    kCriterionName = 1u << 1,
    kCriterionCreator = 1u << 2,
    kCriterionFileType = 1u << 3,
    kCriterionKind = 1u << 4,
    kCriterionLabel = 1u << 5,
    kCriterionSize = 1u << 6,
    kCriterionDateCreated = 1u << 7,
    kCriterionDateModified = 1u << 8,
    kCriterionVersion = 1u << 9,
    kCriterionComments = 1u << 10,
};

struct ParameterTerm {
    const char* name;  // English name, lower case except proper words ("X comments")
    AEKeyword keyword;
    TermValue value;
    DescType sendType;  // the type a client sends: 'list', 'enum', 'bool', 'long', 'ldt ', 'TEXT'
    DescType itemType;  // for 'list': the item type a client sends ('alis', 'TEXT'); else 0
    DescType requestedType;  // what intake asks the event manager for ('****': no coercion)
    TermGroup group;
    UInt16 criteria;  // TermCriterion bits
    SInt16 op;        // the CriterionOp intake stores for this keyword; kOpNone for options
    // The summary's words: the text a criterion's summary begins with, before
    // its operand ("name contains "), or the word an option adds to the
    // option lists (" subfolders").
    const char* summary;
    // The command line's option without its dashes ("name-contains", "max");
    // the name with dashes ("name-does-not-contain") is accepted as well.
    const char* option;
    char shortOption;         // "-r" for 'r'; 0 when there is none
    const char* description;  // one line for the dictionary and the help
    // A parameter of this system's own, beyond the classic find command's
    // dictionary: scripts written for the classic command never send it.
    bool extension;
};

struct EnumeratorTerm {
    const char* name;
    OSType code;
    const char* shortName;  // the command line's short word ("posix"); nullptr when none
    const char* summary;    // the words of the intake summary ("POSIX paths")
    const char* description;
};

// Every parameter of the find command, in dictionary order; the rows of one
// criterion stand together, in the order intake probes their keywords. Names,
// keywords and options are each unique.
std::span<const ParameterTerm> FindParameterTerms();
// By English name, ignoring ASCII case and surrounding blanks; nullptr when unknown.
const ParameterTerm* ParameterTermByName(std::string_view name);
// By keyword; nullptr when unknown.
const ParameterTerm* ParameterTermByKeyword(AEKeyword keyword);
// By the key a script writes: the English name, else the keyword as text
// ("nm01", "ƒold" in UTF-8); nullptr when unknown.
const ParameterTerm* ParameterTermByKey(std::string_view key);
// The keywords of `criterion` (one bit): its rows, which stand together, in
// the order intake probes them; empty when none. The date fields, which
// refine both date criteria, stand apart and are not among them.
std::span<const ParameterTerm> ParameterTermsOf(TermCriterion criterion);
// The heading of a group ("Creator, file type, kind, label").
const char* TermGroupTitle(TermGroup group);

// One parameter of the find command's reply.
struct ReplyTerm {
    const char* name;  // English name, lower case
    AEKeyword keyword;
    DescType type;      // 'long', 'bool' or 'list'
    DescType itemType;  // for 'list': the items' type ('TEXT' also stands for 'utxt'); else 0
    const char* description;
};

// Every parameter the find command's reply may carry besides the matches, in
// dictionary order. Names and keywords are unique, and none is a keyword of
// FindParameterTerms().
std::span<const ReplyTerm> FindReplyTerms();
// By keyword; nullptr when unknown.
const ReplyTerm* ReplyTermByKeyword(AEKeyword keyword);

// Enumerators of 'Rslt' and of 'Kind' / '!Kin'.
std::span<const EnumeratorTerm> ResultFormTerms();
std::span<const EnumeratorTerm> KindTerms();
// In one of the enumerator tables; nullptr when unknown. Names ignore ASCII
// case and take '-' for a blank ("posix-path"); a short name counts as a name.
const EnumeratorTerm* EnumeratorByName(std::span<const EnumeratorTerm> table,
                                       std::string_view name);
const EnumeratorTerm* EnumeratorByCode(std::span<const EnumeratorTerm> table, OSType code);

// A four-character code from UTF-8 text ("ƒold" gives 0xC4 'o' 'l' 'd');
// false unless it is exactly four Mac OS Roman characters.
bool FourCharCodeFromText(std::string_view utf8, OSType* code);
