// A find parameter as a front end received it, before the request
// (params/Request.h) gives its value the form the terminology names. Plain
// values only, so that every front end and transport (the command line, the
// D-Bus dictionary) can hand them over without knowing the terminology.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ParameterValue {
    enum class Kind : unsigned char {
        kBoolean,
        kInteger,  // a whole number that arrived as one (D-Bus y n q i u x t)
        kText,     // text that arrived as text, UTF-8
        kWord,     // a command-line word, UTF-8: untyped, so the request reads it
                   // as the parameter's form takes it ("3" is a number for a label)
        kBytes,    // bytes that need not be UTF-8: a path
        kList,
        kOther,  // of no kind above; `text` names its type for the message
    };

    Kind kind = Kind::kOther;
    bool boolean = false;
    std::int64_t integer = 0;
    std::string text;                   // kText, kWord, kBytes; kOther: the type's name
    std::vector<ParameterValue> items;  // kList

    static ParameterValue FromBool(bool value) {
        ParameterValue v(Kind::kBoolean);
        v.boolean = value;
        return v;
    }
    static ParameterValue FromInteger(std::int64_t value) {
        ParameterValue v(Kind::kInteger);
        v.integer = value;
        return v;
    }
    static ParameterValue FromText(std::string utf8) {
        return WithText(Kind::kText, std::move(utf8));
    }
    static ParameterValue FromWord(std::string utf8) {
        return WithText(Kind::kWord, std::move(utf8));
    }
    static ParameterValue FromBytes(std::string bytes) {
        return WithText(Kind::kBytes, std::move(bytes));
    }
    static ParameterValue FromList(std::vector<ParameterValue> values) {
        ParameterValue v(Kind::kList);
        v.items = std::move(values);
        return v;
    }
    static ParameterValue Other(std::string typeName) {
        return WithText(Kind::kOther, std::move(typeName));
    }

    ParameterValue() = default;

  private:
    explicit ParameterValue(Kind k) : kind(k) {}
    static ParameterValue WithText(Kind k, std::string s) {
        ParameterValue v(k);
        v.text = std::move(s);
        return v;
    }
};

// One parameter: `key` is the terminology's English name ("name contains") or
// the keyword as text ("nm01", "ƒold" in UTF-8).
struct NamedParameter {
    std::string key;
    ParameterValue value;
};
