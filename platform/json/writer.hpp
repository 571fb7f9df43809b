// The JSON text writer: the program's one encoder of JSON text. Indented (two blanks)
// or compact; "<", ">", "&", U+2028 and U+2029 escaped; invalid UTF-8 becomes U+FFFD;
// doubles in their shortest round-trip form (plain from 1e-6 to below 1e21, else 1e+21).
// Our choices: \b and \f are written short; a raw value keeps its key order and number texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform::json {

class Reader;
class Writer;

// Copies the reader's next value onto the writer: keys in the order of the text (duplicates
// too), numbers with their own digits, strings re-escaped. Only the syntax is checked, so a
// number too large for a double is copied as it stands.
Result<> copyValue(Reader& in, Writer& w);

class Writer {
 public:
  Writer(std::string& out, bool indent);

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view k);
  void string(std::string_view s);
  void integer(int64_t v);
  void unsignedInteger(uint64_t v);  // for values above the int64 range
  void number(double v);  // NaN and infinities set the error state
  void boolean(bool v);
  void null();
  // Re-writes one JSON text (a raw JSON value) in this writer's layout and escaping.
  void rawValue(std::string_view jsonText);

  // The first encoding error, if any (a NaN, an unparsable raw value).
  Result<> status() const;

  // Where the writer stands between two values of an open array or object. Once the caller
  // has cut the text back to what it held there, restore() writes on from that point.
  struct Place {
    size_t depth = 0;
    bool empty = true;
  };
  Place place() const;
  void restore(Place place);

  // Marks the next value written: once it is complete, marked() gives where in the output it
  // starts (after the separator and line break before it) and where it ends, so that a caller
  // may put other text in its place.
  struct Span {
    size_t begin = 0;
    size_t end = 0;
  };
  void markNext() { markNext_ = true; }
  std::optional<Span> marked() const { return marked_; }

 private:
  friend Result<> copyValue(Reader& in, Writer& w);
  void beforeValue();
  void afterValue();
  void newline();
  void close(bool isObject, char bracket);
  void literal(std::string_view text);  // one already formatted scalar
  void setError(std::string message);
  std::string& out_;
  bool indent_;
  struct Level {
    bool isObject;
    bool empty;
  };
  std::vector<Level> stack_;
  bool afterKey_ = false;
  std::string error_;
  bool markNext_ = false;
  std::optional<size_t> markDepth_;  // the level the marked value sits in, while it is written
  Span marking_;
  std::optional<Span> marked_;
};

// The text form of a double as the writer prints it.
Result<std::string> formatDouble(double v);
// A JSON string literal with the writer's escaping.
std::string quote(std::string_view s);

}  // namespace platform::json
