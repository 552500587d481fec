// Locations of a request: an absolute POSIX path becomes an alias made from
// the path itself, a colon path travels as text, a volume's name for "in
// disks" becomes an alias of its root. What names nothing is refused or
// left to the search, as the rules say.
#include <filesystem>
#include <string>
#include <vector>

#include "params/RequestInternal.h"
#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/MacRoman.h"
#include "platform/Memory.h"

namespace {

using Kind = ParameterValue::Kind;

bool Refuse(std::string* problem, std::string sentence) {
    *problem = std::move(sentence);
    return false;
}

// "/a/./b/../c/" -> "/a/c": the path as the user meant it, without resolving links.
// A doubled slash after the start is kept with what follows it as typed: in
// IMAGE//a/b it separates a disk image from the path inside it.
std::string NormalPath(const std::string& path) {
    const std::size_t doubled = path.find("//", 1);
    const std::string head = doubled == std::string::npos ? path : path.substr(0, doubled);
    std::string text = std::filesystem::path(head).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (doubled == std::string::npos) return text;
    std::string inside = path.substr(doubled + 2);
    while (!inside.empty() && inside.back() == '/') inside.pop_back();
    return inside.empty() ? text + "/" : text + "//" + inside;
}

OSErr AppendAlias(AEDescList* list, AliasHandle alias) {
    const OSErr err = AEPutPtr(list, 0, typeAlias, *alias, GetHandleSize(alias));
    DisposeHandle(alias);
    return err;
}

std::string Utf8OfUnicode(const HFSUniStr255& name) {
    std::string utf8;
    Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name.unicode), name.length),
                &utf8);
    return utf8;
}

// The colon path of a POSIX path that need not exist: the colon path of its
// nearest existing ancestor, then the missing components with ':' and '/'
// swapped as between the two forms. Empty when no ancestor has one.
std::string ColonPathOf(const std::string& absolute) {
    std::string existing = absolute;
    std::vector<std::string> missing;
    FSRef ref;
    while (FSPathMakeRef(reinterpret_cast<const UInt8*>(existing.c_str()), &ref, nullptr) !=
           noErr) {
        const auto slash = existing.find_last_of('/');
        if (slash == std::string::npos || existing == "/") return {};
        missing.push_back(existing.substr(slash + 1));
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    if (url == nullptr) return {};
    CFStringRef colonPath = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
    CFRelease(url);
    if (colonPath == nullptr) return {};
    std::string utf8;
    Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(colonPath)),
                            static_cast<std::size_t>(CFStringGetLength(colonPath))),
        &utf8);
    CFRelease(colonPath);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::string component = *it;
        for (char& c : component) c = c == ':' ? '/' : c;
        if (utf8.empty() || utf8.back() != ':') utf8 += ':';
        utf8 += component;
    }
    return utf8;
}

bool AppendPosixPath(const ParameterTerm& term, const std::string& path, const RequestRules& rules,
                     AEDescList* list, std::string* problem) {
    if (path.find('\0') != std::string::npos)
        return Refuse(problem, Quoted(term) + ": a path may not contain a NUL byte");
    const std::string normal = NormalPath(path);
    AliasHandle alias = nullptr;
    const OSErr err = FSNewAliasFromPath(nullptr, normal.c_str(), 0, &alias, nullptr);
    if (err == noErr) {
        if (AppendAlias(list, alias) == noErr) return true;
        return Refuse(problem, "could not add '" + Shown(path) + "' to " + Quoted(term));
    }
    if (rules.missingLocations == MissingLocations::kRefuse)
        return Refuse(problem, Shown(path) + ": no such folder or volume (error " +
                                   std::to_string(err) + ") in " + Quoted(term));
    // Sent all the same: the search reports it in its own alert and searches
    // the other locations.
    const std::string colonPath = ColonPathOf(normal);
    if (AppendText(list, colonPath.empty() ? normal : colonPath) != noErr)
        return Refuse(problem, "could not add '" + Shown(path) + "' to " + Quoted(term));
    return true;
}

// A mounted volume by its name, as an alias of its root.
bool AppendVolume(const ParameterTerm& term, const std::string& name, const RequestRules& rules,
                  AEDescList* list, std::string* problem) {
    for (UInt32 index = 1;; ++index) {
        HFSUniStr255 volumeName;
        FSRef root;
        if (FSGetVolumeInfo(0, index, nullptr, kFSVolInfoNone, nullptr, &volumeName, &root) !=
            noErr)
            break;
        if (Utf8OfUnicode(volumeName) != name) continue;
        FSSpec spec;
        AliasHandle alias = nullptr;
        if (FSGetCatalogInfo(&root, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) == noErr &&
            NewAlias(nullptr, &spec, &alias) == noErr && AppendAlias(list, alias) == noErr)
            return true;
        break;
    }
    if (rules.missingLocations == MissingLocations::kRefuse)
        return Refuse(problem,
                      "no mounted volume is named '" + Shown(name) + "' (" + Quoted(term) + ")");
    // Its colon path, so that the search says it found no such volume.
    if (AppendText(list, name + ":") != noErr)
        return Refuse(problem, "could not add '" + Shown(name) + "' to " + Quoted(term));
    return true;
}

}  // namespace

bool AppendLocation(const ParameterTerm& term, const ParameterValue& item,
                    const RequestRules& rules, AEDescList* list, std::string* problem) {
    if (item.kind == Kind::kBytes) {
        if (!item.text.empty() && item.text[0] == '/')
            return AppendPosixPath(term, item.text, rules, list, problem);
        // A colon path holding a name that is not UTF-8, as a result gave it.
        if (item.text.find(':') == std::string::npos || item.text.find('\0') != std::string::npos)
            return Refuse(problem, Quoted(term) +
                                       ": a location given as bytes must be an absolute POSIX "
                                       "path or a colon path");
        if (AppendBytesText(list, item.text) != noErr)
            return Refuse(problem, "could not add a colon path to " + Quoted(term));
        return true;
    }
    if (item.kind != Kind::kText && item.kind != Kind::kWord)
        return Refuse(problem,
                      Quoted(term) + " takes paths (text or bytes), not " + DescribeValue(item));
    const std::string& text = item.text;
    if (!text.empty() && text[0] == '/') return AppendPosixPath(term, text, rules, list, problem);
    if (text.find('\0') != std::string::npos)
        return Refuse(problem, Quoted(term) + ": a path may not contain a NUL byte");
    if (text.find(':') == std::string::npos) {
        if (term.keyword == keySearchDisks && !text.empty())
            return AppendVolume(term, text, rules, list, problem);
        return Refuse(problem, Quoted(term) +
                                   " takes absolute POSIX paths or colon paths (\"Disk:Folder:\"), "
                                   "not '" +
                                   Shown(text) + "'");
    }
    if (AppendText(list, text) != noErr)
        return Refuse(problem, "could not add '" + Shown(text) + "' to " + Quoted(term));
    return true;
}
