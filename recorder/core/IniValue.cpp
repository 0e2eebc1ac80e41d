// Writing a text value into the settings file and reading it back.
#include "recorder/core/IniValue.h"

namespace tovrik {
namespace {

// The blanks an INI reader trims around a value.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDoubleQuoted(std::string_view value) {
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// Enclosed in a matching pair of quotes, which the profile functions strip.
bool IsQuoted(std::string_view value) {
    return IsDoubleQuoted(value) ||
           (value.size() >= 2 && value.front() == '\'' && value.back() == '\'');
}

bool NeedsQuotes(std::string_view text) {
    if (text.empty())
        return false;
    return text.find_first_of("\r\n") != std::string_view::npos || IsBlank(text.front()) ||
           IsBlank(text.back()) || IsQuoted(text);
}

} // namespace

std::string IniValueOf(std::string_view text) {
    if (!NeedsQuotes(text))
        return std::string(text);
    std::string value = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value + '"';
}

std::string TextOfIniValue(std::string_view value) {
    if (!IsQuoted(value))
        return std::string(value);
    const std::string_view inside = value.substr(1, value.size() - 2);
    // Only the program writes double quotes, and with its escapes.
    if (!IsDoubleQuoted(value))
        return std::string(inside);
    std::string text;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const char next = i + 1 < inside.size() ? inside[i + 1] : '\0';
        if (inside[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            text += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else {
            text += inside[i];
        }
    }
    return text;
}

} // namespace tovrik
