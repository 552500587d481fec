// Shared by the files of the request (params/Request*.cpp); not for use
// outside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "params/Request.h"

// One location item (text, word or bytes) appended to `list` as an alias or
// a colon path. false with *problem naming `term`.
bool AppendLocation(const ParameterTerm& term, const ParameterValue& item,
                    const RequestRules& rules, AEDescList* list, std::string* problem);

// Text as 'TEXT' when Mac OS Roman writes all of it, else as 'utxt'
// (UTF-16 in the host's order); appended to `list`, or made into `out`.
OSErr AppendText(AEDescList* list, const std::string& utf8);
// Bytes that may not be UTF-8 as 'utxt', each byte that is not part of valid
// UTF-8 escaped as the catalog shows it in names (BytesToUtf16Escaped).
OSErr AppendBytesText(AEDescList* list, const std::string& bytes);
OSErr MakeText(const std::string& utf8, AEDesc* out);

// ISO 8601 text as local seconds since 1904: YYYY-MM-DD, optionally "T" or a
// blank and HH:MM[:SS[.fraction]], optionally "Z" or +HH[:MM] / -HH[:MM]
// after a time. Without a zone it is local time; with one, the moment is
// taken to local time by the system's rules. nullopt for anything else,
// impossible dates (February 30) included.
std::optional<LongDateTime> DateFromIsoText(std::string_view text);
// Unix seconds (UTC), as D-Bus clients send dates, as local seconds since 1904.
std::optional<LongDateTime> DateFromUnixSeconds(std::int64_t unixSeconds);

// How a value is named in a sentence ("the text 'yes'", "a list").
std::string DescribeValue(const ParameterValue& value);
// Text of the user's as a sentence shows it: control characters as \xHH, so
// that a message cannot drive a terminal.
std::string Shown(std::string_view text);
// "'name'": a parameter as sentences name it.
std::string Quoted(const ParameterTerm& term);
