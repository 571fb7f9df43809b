// Text helpers the messages and parsers rely on: %q quoting, %v of lists, Unicode white
// space, case mapping, code-point counting and strict integer parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform::text {

// "%q": a double-quoted text with backslash escapes (\" \\ \a \b \f \n \r \t \v, \xNN for
// invalid UTF-8 bytes and non-printable ASCII, \uNNNN / \UNNNNNNNN for other non-printable
// code points); printable Unicode kept as is.
std::string quote(std::string_view s);
// Text from the service or the user made safe for a terminal: each C0 control, DEL, C1
// control and bidirectional control is written as a visible escape ("\t", "\n", "\r",
// otherwise "\u" and four lower-case hex digits), and invalid UTF-8 as U+FFFD, as decoded
// records already hold it. `keepLineBreaks` leaves "\n" alone, for the program's own
// multi-line texts.
std::string escapeControls(std::string_view s, bool keepLineBreaks = false);
// The payload of an error whose text is the program's own and may span lines (a jq parse
// error): the error report keeps its line breaks.
struct OwnLineBreaks {};
// "%v" of a list of texts: "[a b c]".
std::string list(const std::vector<std::string>& items);

bool isSpace(char32_t c);  // Unicode white space
std::string trimSpace(std::string_view s);
std::string trim(std::string_view s, std::string_view cutset);  // trims any of the bytes
std::string trimRight(std::string_view s, std::string_view cutset);
std::string trimLeft(std::string_view s, std::string_view cutset);
bool containsSpace(std::string_view s);
std::vector<std::string> fields(std::string_view s);  // split at runs of white space
// Every occurrence, empty pieces kept; an empty sep gives one piece per character.
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// Every occurrence of `from` replaced, left to right; what a replacement inserts is not
// searched again. An empty `from` changes nothing.
void replaceAll(std::string& s, std::string_view from, std::string_view to);

std::string toLower(std::string_view s);  // Unicode simple case mapping
std::string toUpper(std::string_view s);

// Decodes one code point at s[i]; an invalid byte decodes as U+FFFD of length 1.
char32_t decodeRune(std::string_view s, size_t i, size_t* length);
void appendRune(std::string& out, char32_t c);
size_t runeCount(std::string_view s);  // invalid bytes count one each
bool validUTF8(std::string_view s);

// Signed decimal 64-bit integer: optional "+" or "-", digits only, range checked.
std::optional<int64_t> parseInt64(std::string_view s);
// The whole text as a double in decimal notation; overflow (1e999) fails, underflow gives
// 0. "Inf", "NaN" and hexadecimal floats are refused, so a result is always finite.
std::optional<double> parseDouble(std::string_view s);
// Boolean texts: 1 t T TRUE true True / 0 f F FALSE false False.
std::optional<bool> parseBool(std::string_view s);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

}  // namespace platform::text
