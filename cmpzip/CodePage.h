// Code page 950 through iconv. Texts cross the control's interface as UTF-8; the container and
// the names inside archives made on the system's desktops hold CP950 bytes.
#pragma once

#include <string>
#include <vector>

namespace cmpzip::codepage {

// Splits UTF-8 text into its characters (each as its UTF-8 bytes); false for invalid UTF-8.
bool splitCharacters(const std::string &utf8, std::vector<std::string> &characters);

// The CP950 bytes of a UTF-8 text; false when a character has no CP950 code or the text is not
// valid UTF-8.
bool toCp950(const std::string &utf8, std::string &cp950);

// UTF-8 text of CP950 bytes; a byte that does not start a valid character becomes U+FFFD.
std::string fromCp950(const std::string &cp950);

// Removes leading and trailing spaces (only the space character, as the system's Trim does).
std::string trimSpaces(const std::string &text);

} // namespace cmpzip::codepage
