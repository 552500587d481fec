#include "cli/JsonOutput.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/Output.h"
#include "params/Terminology.h"
#include "platform/Files.h"
#include "platform/MacRoman.h"
#include "search/ItemMetadata.h"

namespace {

// Keys in the order written: kind, type and value first, as before.
using json = nlohmann::ordered_json;

std::string CodeText(OSType code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(code >> shift);
        text += MacRomanToUtf8(&c, 1);
    }
    return text;
}

// A code, or null for none (0).
json Code(OSType code) {
    return code == 0 ? json() : json(CodeText(code));
}

std::string RomanText(ConstStr255Param text) {
    return MacRomanToUtf8(text + 1, text[0]);
}

// ISO 8601 in UTC, to the second.
std::string IsoDate(const UTCDateTime& date) {
    constexpr std::int64_t k1904To1970 = 2082844800;
    const std::int64_t since1904 =
        (static_cast<std::int64_t>(date.highSeconds) << 32) | date.lowSeconds;
    const std::chrono::sys_seconds when{std::chrono::seconds(since1904 - k1904To1970)};
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss time{when - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The item a result names, when its form names one: a POSIX path (a link
// is the link itself, as the search listed it), a colon path, an alias or
// a file specification.
bool FindItem(OSType resultType, DescType type, const unsigned char* data, std::size_t size,
              bool isText, const std::string& text, FSRef* ref) {
    switch (resultType) {
        case kResultPOSIXPath:
            return isText && text.find('\0') == std::string::npos &&
                   FSPathMakeRefWithOptions(reinterpret_cast<const UInt8*>(text.c_str()),
                                            kFSPathMakeRefDoNotFollowLeafSymlink, ref,
                                            nullptr) == noErr;
        case kResultHFSPath: {
            // Colon lookup takes Mac OS Roman up to 255 bytes; a longer or
            // Unicode path is left without metadata.
            if (type != typeChar || size > 255) return false;
            Str255 path;
            path[0] = static_cast<UInt8>(size);
            std::copy(data, data + size, path + 1);
            FSSpec spec;
            return FSMakeFSSpec(0, 0, path, &spec) == noErr && FSpMakeFSRef(&spec, ref) == noErr;
        }
        case kResultAlias:
        case kResultFileSpec: {
            AEDesc found;
            AEInitializeDesc(&found);
            bool ok =
                AECoercePtr(type, data, static_cast<Size>(size), typeFSRef, &found) == noErr &&
                AEGetDescDataSize(&found) == static_cast<Size>(sizeof(FSRef)) &&
                AEGetDescData(&found, ref, sizeof(FSRef)) == noErr;
            AEDisposeDesc(&found);
            return ok;
        }
        default:
            return false;
    }
}

// The metadata members, null when the item cannot be found or read.
void AddMetadata(json& line, const FSRef* ref) {
    ItemMetadata m;
    if (ref == nullptr || ReadItemMetadata(ref, &m) != noErr) {
        for (const char* key :
             {"folder", "file_type", "creator", "finder_flags", "label", "label_name", "kinds",
              "data_size", "resource_size", "created", "modified", "comments"})
            line[key] = nullptr;
        return;
    }
    line["folder"] = static_cast<bool>(m.isFolder);
    line["file_type"] = m.isFolder ? json() : Code(m.fileType);
    line["creator"] = m.isFolder ? json() : Code(m.creator);
    line["finder_flags"] = m.finderFlags;
    line["label"] = m.labelIndex;
    line["label_name"] = m.labelIndex == 0 ? json() : json(RomanText(m.labelName));
    json kinds = json::array();
    for (const char* kind : m.kinds) kinds.push_back(kind);
    line["kinds"] = m.isFolder ? json() : kinds;
    line["data_size"] = m.isFolder ? json() : json(m.dataSize);
    line["resource_size"] = m.isFolder ? json() : json(m.resourceSize);
    line["created"] = m.createDateKnown ? json(IsoDate(m.createDate)) : json();
    line["modified"] = IsoDate(m.modificationDate);
    line["comments"] = {{"classic", RomanText(m.classicComment)},
                        {"finder", RomanText(m.finderComment)}};
}

}  // namespace

std::string JsonResultLine(OSType resultType, DescType type, const unsigned char* data,
                           std::size_t size, bool isText, bool raw, const std::string& text) {
    json line = json::object();
    const EnumeratorTerm* form = EnumeratorByCode(ResultFormTerms(), resultType);
    line["kind"] = form != nullptr ? std::string(form->name) : CodeText(resultType);
    line["type"] = CodeText(type);
    if (isText && !raw) {
        line["value"] = {{"text", text}};
    } else if (isText) {
        line["value"] = {
            {"bytes", Base64(reinterpret_cast<const unsigned char*>(text.data()), text.size())}};
    } else {
        line["value"] = {{"bytes", Base64(data, size)}};
    }
    FSRef ref;
    AddMetadata(line, FindItem(resultType, type, data, size, isText, text, &ref) ? &ref : nullptr);
    // Text that is not UTF-8 has gone to base64 above; the metadata's text is
    // converted from Mac OS Roman, so replacing is only a safeguard.
    return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}
