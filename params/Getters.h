// The parameter getters MyGetAllParameters calls, in its order. Each takes the
// find command event followed by the record fields it writes, and returns an
// OSErr in which an absent parameter (errAEDescNotFound) has become 0. A getter
// reads only its own keywords and writes only its own fields; withText and
// withoutText are only ever appended to (and cut at 255 bytes).
#pragma once

#include "platform/AppleEvents.h"
#include "platform/MacTypes.h"

// "in disks" ('ƒdsk') and "in folders" ('ƒold') as lists of file
// specifications. A list of every mounted volume goes into searchDisks only
// when neither parameter was given at all: a list given with no usable item
// searches nothing, so a mistyped or vanished folder never widens the search
// to the whole machine. Fails only when that default list cannot be made or
// the volumes cannot be enumerated.
OSErr MyGetSearchLocationsParam(const AppleEvent* event, AEDescList* searchDisks,
                                AEDescList* searchFolders);

// 'Rslt' as an enumerator, stored unchanged; default 'path'. The summary is
// "result type: " and the form's words ("HFS paths", "POSIX paths", ...).
OSErr MyGetResultTypeParam(const AppleEvent* event, OSType* resultType, Str255 resultTypeText);

// The name criterion: the first of 'nm01'..'nm12' (in that order, "is" and
// "is not" last) whose value is a list (a single string arrives as a list of
// one) is kept in nameList, its test in nameOp, and nameText is the test's
// words followed by the names joined by ", " (cut at 255 bytes). A value of
// another form gets an alert (unless silenced) and the next keyword is tried.
// A name with no Mac OS Roman form is shown with "?" for what it lacks. Fails
// with the counting code, or the code of a last item that is not text.
// *nameList is released first: pass a null descriptor or a list to give up.
OSErr MyGetFilenameParam(const AppleEvent* event, AEDescList* nameList, SInt16* nameOp,
                         Str255 nameText);

// Creators ('ƒcr1', 'ƒcr2') and file types ('ƒtp1', 'ƒtp2'): the first of the
// two keywords whose value is a list with data (a single string arrives as a
// list of one) is kept as its 'TEXT' items concatenated (at most 254 bytes,
// so at most 63 codes), with its operator and the summary words followed by
// the codes between double quotes (cut so that the closing quote fits). A
// value of another form gets the getter's alert (unless silenced) and the
// other keyword is tried.
OSErr MyGetCreatorsParam(const AppleEvent* event, Str255 creators, SInt16* creatorOp,
                         Str255 creatorText);
OSErr MyGetFileTypesParam(const AppleEvent* event, Str255 fileTypes, SInt16* fileTypeOp,
                          Str255 fileTypeText);

// 'Kind' then '!Kin' as enumerators, any code accepted; when both are given
// '!Kin' wins. The summary is the row's words ("kind is ", "kind is not ")
// and, for the ten kinds of the terminology, the kind's word.
OSErr MyGetFileKindParam(const AppleEvent* event, OSType* fileKind, SInt16* kindOp,
                         Str255 kindText);

// 'ƒlb1' then 'ƒlb2', read without coercion; when both are given 'ƒlb2' wins.
// A number 1..7 is the scripting index, stored as the Finder value 8 - n (0
// stays 0); text is LabelValueFromName's. A number outside 0..7 or a value of
// another type gets the label alert (unless silenced) and leaves label 0 with
// the keyword's operator: only items without a label, as the alert says. The
// summary names the stored value's entry of labelTable between double quotes.
OSErr MyGetLabelParam(const AppleEvent* event, SInt32* label, SInt16* labelOp, Str255 labelText);

// 'ƒmax' as decimal text; default -1 (no limit). Not all digits: alert, -1.
// 0: alert, 1. Beyond the 32-bit range: the largest 32-bit value.
OSErr MyGetMaxMatchesParam(const AppleEvent* event, SInt32* maxMatches, Str255 maxMatchesText);

// The yes/no options, each a 'bool' parameter. A present parameter that is
// not a truth value fails the getter with the event manager's code.
OSErr MyGetWantInvisiblesParam(const AppleEvent* event, Boolean* wantInvisibles, Str255 withText,
                               Str255 withoutText);
OSErr MyGetWantSubfoldersParam(const AppleEvent* event, Boolean* wantSubfolders, Str255 withText,
                               Str255 withoutText);
OSErr MyGetWantFilesParam(const AppleEvent* event, Boolean* wantFiles);
OSErr MyGetWantFoldersParam(const AppleEvent* event, Boolean* wantFolders);
OSErr MyGetWantDisplayParam(const AppleEvent* event, Boolean* wantDisplay, Str255 withText,
                            Str255 withoutText);
OSErr MyGetWantResultsParam(const AppleEvent* event, Boolean* wantResults, Str255 withText,
                            Str255 withoutText);
// The eight date-field switches; only a failure on 'year' is returned.
OSErr MyGetWantDateFieldsParams(const AppleEvent* event, Boolean* wantSeconds, Boolean* wantMinutes,
                                Boolean* wantHours, Boolean* wantTime, Boolean* wantDays,
                                Boolean* wantMonths, Boolean* wantYears, Boolean* wantDate,
                                Str255 withText, Str255 withoutText);
// The extensions that shape the walk. "hidden" (default true) is stored
// inverted, as *leaveOutHidden; each adds its word when it was read.
OSErr MyGetWantHiddenParam(const AppleEvent* event, Boolean* leaveOutHidden, Str255 withText,
                           Str255 withoutText);
OSErr MyGetPruneInvisibleParam(const AppleEvent* event, Boolean* pruneInvisible, Str255 withText,
                               Str255 withoutText);
// Adds " silence" to withText when true; never anything to withoutText.
OSErr MyGetWantSilenceParam(const AppleEvent* event, Boolean* wantSilence, Str255 withText);

// The comparison criteria. Each probes its terminology rows in table order
// (size: exactly, less than, greater than; dates: is, is not, before, after;
// version: is, is not, contains, does not contain) and keeps the first it can
// read; the summary is the row's words and the value, cut within 255 bytes.
// A value of the wrong form gets the criterion's alert (unless silenced) and
// the next keyword is tried; a fetch that fails is skipped silently. The
// result is the last keyword's fetch (or copy) code, absent being 0.
// Size text must be decimal and fit in 32 bits, else it gets the size alert.
OSErr MyGetFileSizeParam(const AppleEvent* event, SInt32* fileSize, SInt16* sizeOp,
                         Str255 sizeText);
// "<date> <time>": the user's short date and the time with seconds.
OSErr MyGetDateCreatedParam(const AppleEvent* event, LongDateTime* dateCreated,
                            SInt16* dateCreatedOp, Str255 dateCreatedText);
OSErr MyGetDateModifiedParam(const AppleEvent* event, LongDateTime* dateModified,
                             SInt16* dateModifiedOp, Str255 dateModifiedText);
// The six comment keywords ('comments', 'classic comments', 'X comments',
// each contain / do not contain), all applied in table order, a later one
// overwriting what an earlier one set. "comments ..." sets both criteria. A
// value that is not text gets the keyword's alert (unless silenced); a fetch
// that fails is skipped silently. The result is the last keyword's code.
// The X criterion is also kept as Unicode text in `commentBUnicode` (255
// units; may be nullptr). A keyword whose text Mac OS Roman cannot write is
// taken as Unicode ('utxt'), with "?" for the characters Roman lacks in
// commentA, commentB and the summaries; for the classic criterion
// *commentANotRoman (may be nullptr) then says that no classic comment can
// contain it.
OSErr MyGetCommentsParam(const AppleEvent* event, Str255 commentA, SInt16* commentAOp,
                         Str255 commentAText, Str255 commentB, SInt16* commentBOp,
                         Str255 commentBText, UniChar* commentBUnicode = nullptr,
                         UInt16* commentBUnicodeLength = nullptr,
                         Boolean* commentANotRoman = nullptr);
OSErr MyGetVersionParam(const AppleEvent* event, Str255 version, SInt16* versionOp,
                        Str255 versionText);
