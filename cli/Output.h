// Printing a reply's result list: one element per line, NUL-separated, or JSON.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "platform/AppleEvents.h"

// The bytes an element stands for on the command line: Mac OS Roman 'TEXT'
// as UTF-8; 'utxt' (host order) as UTF-8, with the lone surrogates
// U+DC80..U+DCFF that stand for bytes of non-UTF-8 names turned back into
// those bytes; 'utf8' as it is. false for other types. `rawBytes` tells
// whether the result holds such bytes (so it may not be valid UTF-8).
bool ElementText(const AEDesc& element, std::string* bytes, bool* rawBytes);

// POSIX paths as the user typed their folders: a path below a searched
// folder (spelt as the search spells it, absolute and without links) is
// printed starting with the folder as typed, as find prints it (a relative
// folder gives relative paths).
class PathSpellings {
  public:
    // `searched` as the search spells the folder, `typed` as the user typed it.
    void Add(std::string searched, std::string typed);
    // True when no path needs respelling.
    bool empty() const { return !changes_; }
    // The search begins a root, spelt `searched`: the paths that follow are
    // below it, and are spelt after the folder typed for it (the next
    // folder so spelt not yet begun, in the order typed); a root that is no
    // FOLDER (a disk) keeps its paths as they are. Until the first root, and
    // after End(), each path is spelt after the deepest folder that holds it.
    void Begin(const std::string& searched);
    void End() { current_ = kNone; }
    // Rewrites a path below one of the folders; false, leaving it as it is,
    // for any other path.
    bool Respell(std::string* path) const;

  private:
    struct Spelling {
        std::string searched, typed;
        bool begun = false;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kNoFolder = static_cast<std::size_t>(-2);
    static bool Holds(const std::string& root, const std::string& path);
    std::vector<Spelling> spellings_;
    std::size_t current_ = kNone;
    bool changes_ = false;
};

// Prints result elements one at a time, as they come (from the search's
// match sink, or from a reply's list): one line per element, NUL-separated,
// or JSON; `resultType` names the kind of element in JSON, and for POSIX
// paths `spellings` (optional) respells them. `escapeControls` (for a
// terminal) escapes the control characters of text (TermEscapeControls);
// JSON escapes them always. Output is gathered in blocks, or written after
// every element with `eachLine`. A write that fails stops the output.
class ResultPrinter {
  public:
    ResultPrinter(OSType resultType, OutputFormat format, std::FILE* out,
                  bool escapeControls = false, const PathSpellings* spellings = nullptr,
                  bool eachLine = false);
    ~ResultPrinter();
    ResultPrinter(const ResultPrinter&) = delete;
    ResultPrinter& operator=(const ResultPrinter&) = delete;

    // One element; false once a write has failed (nothing more is written).
    bool Print(DescType type, const void* data, std::size_t size);
    // Writes what is gathered; returns error().
    int Flush();
    // The errno of the first write that failed, 0 while all succeeded.
    int error() const;

  private:
    struct Writer;
    bool Ended();

    OSType resultType_;
    OutputFormat format_;
    char separator_;
    bool escapeControls_;
    bool eachLine_;
    const PathSpellings* spellings_;
    std::FILE* out_;
    std::unique_ptr<Writer> writer_;
    std::string line_, text_;
};

// Prints every element of `list` with `printer`, then flushes it. Returns
// the number of elements in the list.
long PrintResults(const AEDescList& list, ResultPrinter* printer);

// Standard base64 with padding.
std::string Base64(const unsigned char* data, std::size_t size);

// The folders a find command's reply names as unreadable, one line each on
// `out` in the system's words ("seekwright: /srv/x: Permission denied"),
// and one more saying how many more there were when the reply names fewer
// than it counted; `escapeControls` as for PrintResults, the paths respelt
// by `spellings` when given. Returns the count (0 when the reply carries
// none).
long PrintUnreadableFolders(const AppleEvent& reply, std::FILE* out, bool escapeControls = false,
                            const PathSpellings* spellings = nullptr);
