// Printing a reply's result list: one element per line, NUL-separated, or JSON.
#pragma once

#include <cstdio>
#include <string>

#include "cli/Options.h"
#include "platform/AppleEvents.h"

// The bytes an element stands for on the command line: Mac OS Roman 'TEXT'
// as UTF-8; 'utxt' (host order) as UTF-8, with the lone surrogates
// U+DC80..U+DCFF that stand for bytes of non-UTF-8 names turned back into
// those bytes; 'utf8' as it is. false for other types. `rawBytes` tells
// whether the result holds such bytes (so it may not be valid UTF-8).
bool ElementText(const AEDesc& element, std::string* bytes, bool* rawBytes);

// Writes every element of `list` to `out` in `format`; `resultType` names
// the kind of element in JSON. Returns the number of elements in the list.
// `escapeControls` (for a terminal) escapes the control characters of text
// (TermEscapeControls); JSON escapes them always. A write that fails stops
// the output; `writeError` (when given) receives its errno, 0 when every
// write succeeded.
long PrintResults(const AEDescList& list, OSType resultType, OutputFormat format, std::FILE* out,
                  bool escapeControls = false, int* writeError = nullptr);

// Standard base64 with padding.
std::string Base64(const unsigned char* data, std::size_t size);

// The folders a find command's reply names as unreadable, one line each on
// `out` in the system's words ("seekwright: /srv/x: Permission denied"),
// and one more saying how many more there were when the reply names fewer
// than it counted; `escapeControls` as for PrintResults. Returns the count
// (0 when the reply carries none).
long PrintUnreadableFolders(const AppleEvent& reply, std::FILE* out, bool escapeControls = false);
