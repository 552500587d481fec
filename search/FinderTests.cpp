/*
 * Judges an entry's Finder information for the criterion table: its label, its kind, and whether
 * its creator or file type is in the requested list. Each kind has a rule that reads the file's
 * type, creator, Finder flags and sometimes its form-D name. The rule returns separate "is" and
 * "is not" answers, so a file can meet neither. KindPasses finds the rule by the requested kind's
 * terminology name, and KindNamesOf applies every rule to name the kinds an item is. Only a font
 * rule that stays undecided after its type and name checks opens the file's resource fork.
 */
#include "search/FinderTests.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "params/SearchParameters.h"
#include "params/Terminology.h"
#include "platform/CoreFoundation.h"
#include "search/TextMatch.h"

namespace {

constexpr UInt16 kLetterFlag = 0x0200;

// These types count as an alias only together with the alias flag; see Alias.
constexpr OSType kAliasTypes[] = {FourCC("fdrp"), FourCC("trsh"), FourCC("hdsk"), FourCC("flpy"),
                                  FourCC("srvr"), FourCC("adrp"), FourCC("drop"), FourCC("dtpa"),
                                  FourCC("cddr"), FourCC("acdp"), FourCC("addp"), FourCC("fpka"),
                                  FourCC("fapa")};
constexpr OSType kClippingTypes[] = {FourCC("clpp"), FourCC("clps"), FourCC("clpt"),
                                     FourCC("clpu")};
constexpr OSType kClippingCreator = FourCC("drag");
constexpr OSType kFontTypes[] = {FourCC("FFIL"), FourCC("LWFN"), FourCC("tfil")};
constexpr OSType kSoundTypes[] = {FourCC("sfil"), FourCC("AIFF")};
constexpr OSType kApplicationType = FourCC("APPL");

// A linear search: the sets hold at most thirteen codes.
template <std::size_t N>
bool In(const OSType (&set)[N], OSType code) {
    return std::find(std::begin(set), std::end(set), code) != std::end(set);
}

// The name (form D) ends with `suffix`, ignoring case as the name test does.
bool EndsWith(CFStringRef name, const char* suffix) {
    // Anchored and backwards together mean the suffix must sit at the end of the name: "Mail.APP"
    // ends with ".app", but "app.txt" does not.
    CFStringRef ending = CFSTR(suffix);
    return CFStringFindWithOptions(
        name, ending, CFRangeMake(0, CFStringGetLength(name)),
        kCFCompareCaseInsensitive | kCFCompareAnchored | kCFCompareBackwards, nullptr);
}
bool EndsWithAny(CFStringRef name, std::initializer_list<const char*> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [name](const char* s) { return EndsWith(name, s); });
}

// What the kind rules read, fetched from the catalog information once per test. `item` is held so
// that a rule asks for the form-D name only when it needs it.
struct Facts {
    ItemUnderTest& item;
    OSType type;
    OSType creator;
    UInt16 flags;
};

enum class FontProbe : UInt8 { kFound, kNotFound, kNoSpec };

// The font probe needs the item's file specification; without one it cannot
// run, and both of the font kind's conditions take that as possible fonts.
FontProbe ProbeFonts(ItemUnderTest& item) {
    FSSpec spec;
    if (FSGetCatalogInfo(item.ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr)
        return FontProbe::kNoSpec;
    return HasFontResources(&spec) ? FontProbe::kFound : FontProbe::kNotFound;
}

// A kind's two conditions: they are not always each other's negation.
struct KindConditions {
    bool is;
    bool isNot;
};

// A flagged file with an unlisted type, or an unflagged one with a listed type, meets neither
// condition. The is-not test rejects it as well as the is test.
KindConditions Alias(const Facts& f) {
    return {(f.flags & kIsAlias) != 0 && In(kAliasTypes, f.type),
            (f.flags & kIsAlias) == 0 && !In(kAliasTypes, f.type)};
}
KindConditions Application(const Facts& f) {
    const bool app = f.type == kApplicationType || EndsWith(f.item.Name(), ".app");
    return {app, !app};
}
KindConditions Clipping(const Facts& f) {
    const bool clip = f.creator == kClippingCreator || In(kClippingTypes, f.type) ||
                      EndsWith(f.item.Name(), ".textClipping");
    return {clip, !clip};
}
KindConditions ControlPanel(const Facts& f) {
    const bool cdev = f.type == FourCC("cdev") || f.type == FourCC("APPC");
    return {cdev, !cdev};
}
KindConditions SystemExtension(const Facts& f) {
    const bool ext = f.type == FourCC("INIT") || f.type == FourCC("shlb");
    return {ext, !ext};
}
KindConditions Font(const Facts& f) {
    const bool byExtension = EndsWithAny(f.item.Name(), {".dfont", ".bmap", ".ttf", ".otf"});
    const bool otherType = f.type == FourCC("LWFN") || f.type == FourCC("tfil");
    // The fork is opened only when the type and name leave the answer open.
    if (otherType || byExtension) return {true, false};
    const FontProbe probe = ProbeFonts(f.item);
    // Example: type 'FFIL' with no font resources gives is false and is-not false. Type 'TEXT'
    // whose specification cannot be read gives false and true. Type 'TEXT' with a 'FOND' resource
    // gives false and false.
    return {f.type == kFontTypes[0] && probe != FontProbe::kNotFound,
            probe != FontProbe::kFound && !In(kFontTypes, f.type)};
}
KindConditions Letter(const Facts& f) {
    const bool letter = (f.flags & kLetterFlag) != 0;
    return {letter, !letter};
}
KindConditions Sound(const Facts& f) {
    const bool sound =
        In(kSoundTypes, f.type) || EndsWithAny(f.item.Name(), {".aif", ".aiff", ".sfil"});
    return {sound, !sound};
}
KindConditions Stationery(const Facts& f) {
    const bool stationery = (f.flags & kIsStationery) != 0;
    return {stationery, !stationery};
}

using KindRule = KindConditions (*)(const Facts&);

struct KindRow {
    const char* name;  // the kind's name in the terminology
    KindRule rule;
};

// Every kind but document; a document meets the is-not condition of each.
constexpr KindRow kKindRows[] = {
    {"alias file", Alias},
    {"application", Application},
    {"clipping file", Clipping},
    {"control panel", ControlPanel},
    {"system extension", SystemExtension},
    {"font file", Font},
    {"letter", Letter},
    {"sound file", Sound},
    {"stationery file", Stationery},
};

// This calls every rule, so judging a document can run the font probe and open the resource fork.
KindConditions Document(const Facts& f) {
    for (const KindRow& row : kKindRows) {
        if (!row.rule(f).isNot) return {false, true};
    }
    return {true, false};
}

// The code as a four-byte text, to search for in a concatenated code list.
bool CodeFoundIn(OSType code, ConstStr255Param list) {
    // A Pascal string of length 4: 'APPL' becomes the bytes 4, 'A', 'P', 'P', 'L'.
    const Str255 needle = {4, static_cast<UInt8>(code >> 24), static_cast<UInt8>(code >> 16),
                           static_cast<UInt8>(code >> 8), static_cast<UInt8>(code)};
    // A positive result from FindFoldedText counts as found.
    return FindFoldedText(needle, list, 0) > 0;
}

// Any operator other than is or is-not lets every file pass.
Boolean ListPasses(SInt16 op, OSType code, ConstStr255Param list) {
    if (op == kOpIs) return CodeFoundIn(code, list);
    if (op == kOpIsNot) return !CodeFoundIn(code, list);
    return true;
}

}  // namespace

Boolean LabelIsSet() {
    return SearchParameters.labelOp != kOpNone;
}
Boolean LabelPasses(ItemUnderTest& item) {
    // Three bits taken above the lowest flag bit: flags 0x000A shift to 5, and 5 & 7 gives label
    // 5.
    const SInt32 index = (FSCatalogInfoFinderFlags(item.catalogInfo) >> 1) & 7;
    if (SearchParameters.labelOp == kOpIs) return index == SearchParameters.label;
    if (SearchParameters.labelOp == kOpIsNot) return index != SearchParameters.label;
    return true;
}

Boolean KindIsSet() {
    return SearchParameters.kindOp != kOpNone;
}
Boolean KindPasses(ItemUnderTest& item) {
    const SInt16 op = SearchParameters.kindOp;
    if (op != kOpIs && op != kOpIsNot) return true;
    const EnumeratorTerm* kind = EnumeratorByCode(KindTerms(), SearchParameters.fileKind);
    // A kind name with no rule below also lets every file pass.
    if (kind == nullptr) return true;  // a code without a kind: every file passes
    const std::string_view name = kind->name;
    KindRule rule = nullptr;
    // The row loop runs after the document check, so a row with the same name would take its
    // place.
    if (name == "document") rule = Document;
    for (const KindRow& row : kKindRows) {
        if (name == row.name) rule = row.rule;
    }
    if (rule == nullptr) return true;
    const Facts facts{item, FSCatalogInfoFileType(item.catalogInfo),
                      FSCatalogInfoCreator(item.catalogInfo),
                      FSCatalogInfoFinderFlags(item.catalogInfo)};
    const KindConditions c = rule(facts);
    return op == kOpIs ? c.is : c.isNot;
}

Boolean CreatorIsSet() {
    // The lists are Pascal strings, so a zero length byte means no code was given, and the test
    // stays off.
    return SearchParameters.creatorOp != kOpNone && SearchParameters.creators[0] != 0;
}
Boolean CreatorPasses(ItemUnderTest& item) {
    return ListPasses(SearchParameters.creatorOp, FSCatalogInfoCreator(item.catalogInfo),
                      SearchParameters.creators);
}

Boolean FileTypeIsSet() {
    return SearchParameters.fileTypeOp != kOpNone && SearchParameters.fileTypes[0] != 0;
}
Boolean FileTypePasses(ItemUnderTest& item) {
    return ListPasses(SearchParameters.fileTypeOp, FSCatalogInfoFileType(item.catalogInfo),
                      SearchParameters.fileTypes);
}

// The names come in KindTerms order. A kind with no rule is never listed. For a file matching no
// other rule, the list includes "document" whenever KindTerms has it.
std::vector<const char*> KindNamesOf(ItemUnderTest& item) {
    const Facts facts{item, FSCatalogInfoFileType(item.catalogInfo),
                      FSCatalogInfoCreator(item.catalogInfo),
                      FSCatalogInfoFinderFlags(item.catalogInfo)};
    std::vector<const char*> names;
    for (const EnumeratorTerm& kind : KindTerms()) {
        const std::string_view name = kind.name;
        KindRule rule = name == "document" ? Document : nullptr;
        for (const KindRow& row : kKindRows) {
            if (name == row.name) rule = row.rule;
        }
        if (rule != nullptr && rule(facts).is) names.push_back(kind.name);
    }
    return names;
}

Boolean HasFontResources(const FSSpec* spec) {
    // The file opens read-only. A result of -1 means it cannot be opened, and that counts as
    // having no fonts.
    const ResFileRefNum file = FSpOpenResFile(spec, fsRdPerm);
    if (file == -1) return false;
    bool found = false;
    for (ResType type : {FourCC("POST"), FourCC("FOND"), FourCC("NFNT")}) {
        // Count1Resources looks only in the current resource file, which opening has just made
        // this one.
        if (Count1Resources(type) > 0) {
            found = true;
            break;
        }
    }
    // The file is closed on both the found and not-found paths, after the first type that has
    // resources.
    CloseResFile(file);
    return found;
}
