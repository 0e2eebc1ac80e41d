// How a text value is written into the settings file and read back, so that
// any folder name survives the round trip and none can add lines.
#pragma once

#include <string>
#include <string_view>

namespace tovrik {

// The value as the file holds it. A text that reads back unchanged as it
// stands is written as it stands; one with a line break, blanks at either
// end or a matching pair of quotes (single or double) at its ends is written
// in double quotes, with backslash, line feed and carriage return escaped
// inside them.
std::string IniValueOf(std::string_view text);

// The text of a value as found in the file, blanks around it already
// trimmed. As the platform's profile functions read it, a value enclosed in
// a matching pair of single or double quotes is read without them; inside
// double quotes the escapes above are undone. Any other value is the text.
std::string TextOfIniValue(std::string_view value);

} // namespace tovrik
