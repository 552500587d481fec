// The --json form of one result: the element as the reply holds it, and the
// item's Mac metadata, read only for this form.
#pragma once

#include <cstddef>
#include <string>

#include "platform/AppleEvents.h"

// One JSON object and its line feed. `type`, `data` and `size` are the
// element; `text` its bytes as the command line prints them when `isText`
// (`raw`: they may not be UTF-8, and are given as base64). `resultType` is
// the result form: it names the element's kind and says how the item is
// found again for its metadata (a name alone cannot be).
std::string JsonResultLine(OSType resultType, DescType type, const unsigned char* data,
                           std::size_t size, bool isText, bool raw, const std::string& text);
