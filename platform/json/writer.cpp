/*
 * Encodes JSON straight onto the caller's string while a stack of open levels decides where
 * commas, line breaks and indentation go. A scalar or a container passes through beforeValue(),
 * which writes the separator and starts a requested mark, and ends in afterValue(), which closes
 * that mark once the depth is back where it began. Keys write their own separator and leave a flag
 * for the value that follows. Misuse and unsupported values record the first error without
 * stopping later calls, so callers check status() at the end. Raw JSON goes back through the same
 * calls, fed by a Reader.
 */
#include "platform/json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/json/reader.hpp"
#include "platform/text/text.hpp"

namespace platform::json {

namespace {

void appendEscape(std::string& out, unsigned code) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u";
  // Highest four bits first: 0x2028 gives 2, 0, 2, 8. There is room for 16 bits only, which covers
  // the control, HTML and line separator characters passed here.
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 0xF];
}

}  // namespace

namespace {

// Bytes written as they are: printable ASCII but for the quote, the backslash and the
// HTML-significant characters.
constexpr std::array<bool, 256> kVerbatim = [] {
  // Bytes from 0x80 up stay false, so they leave the fast run and are checked as UTF-8; 0x7F is
  // true and is written raw.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) t[static_cast<unsigned char>(c)] = false;
  return t;
}();

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // Runs of plain bytes in one go.
    size_t run = i;
    while (run < s.size() && kVerbatim[static_cast<unsigned char>(s[run])]) ++run;
    if (run != i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == s.size()) break;
    }
    const auto byte = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    const char32_t c = byte < 0x80 ? byte : text::decodeRune(s, i, &len);
    // A genuine U+FFFD in the input takes three bytes, so a length of 1 tells a bad byte from it.
    if (c == 0xFFFD && len == 1) {
      out += "\xEF\xBF\xBD";  // U+FFFD for each byte that starts no valid sequence
      ++i;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      // HTML-significant characters and the JavaScript line separators stay escaped so
      // the output can be embedded anywhere.
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029: appendEscape(out, c); break;
      default:
        if (c < 0x20) {
          appendEscape(out, c);
        } else {
          // Only valid multi-byte characters get here, since plain ASCII went out in the run
          // above; their source bytes are copied unchanged.
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
}

template <class T>
void appendInteger(std::string& out, T v) {
  // The longest 64-bit texts, such as -9223372036854775808, have 20 characters, so the conversion
  // always fits and ec needs no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

Result<std::string> formatDouble(double v) {
  if (std::isnan(v)) return fail("json: unsupported value: NaN");
  if (std::isinf(v)) return fail(v > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
  // The shortest round-trip digits come from the scientific form; the plain form is built
  // from them, so that 2^64 prints 18446744073709552000, not its exact expansion.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) return fail("json: cannot format number");
  std::string_view sci(buf, end - buf);
  size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  std::string_view expText = sci.substr(e + 1);
  // std::from_chars accepts a minus sign but no plus sign.
  if (expText.starts_with('+')) expText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  bool negative = mantissa.starts_with('-');
  if (negative) mantissa.remove_prefix(1);
  // Without its point the mantissa is a digit string whose first digit has the weight 10^exponent;
  // the branches below only place the point or add zeros.
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }

  std::string text = negative ? "-" : "";
  double a = std::fabs(v);
  // Zero is kept out of the exponent form although it is below 1e-6; its exponent is 0, so it
  // prints as 0 or -0.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += exponent < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(exponent));  // no zero padding: 1e-7, 1e+21
  } else if (exponent < 0) {
    // 0.000123 is 1.23e-04: three zeros after the point, then 123.
    text += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
    // 2^64 has 17 shortest digits and exponent 19, so three zeros fill it up to 20 places.
    text += digits + std::string(exponent + 1 - digits.size(), '0');
  } else {
    // -123.456 has the digits 123456 and exponent 2, so the point goes after the third digit.
    text += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return text;
}

Writer::Writer(std::string& out, bool indent) : out_(out), indent_(indent) {}

void Writer::setError(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

void Writer::newline() {
  if (!indent_) return;
  out_ += '\n';
  out_.append(2 * stack_.size(), ' ');
}

void Writer::beforeValue() {
  // key() has already written the comma, the line break and the colon.
  if (afterKey_) {
    afterKey_ = false;
  } else if (!stack_.empty()) {
    Level& level = stack_.back();
    if (level.isObject) setError("json: value without a key inside an object");
    if (!level.empty) out_ += ',';
    level.empty = false;
    newline();
  }
  // Taken after the separator, so the span starts at the value itself. The depth is read before a
  // container pushes its own level.
  if (markNext_) {
    markNext_ = false;
    markDepth_ = stack_.size();
    marking_.begin = out_.size();
  }
}

void Writer::afterValue() {
  // Values nested in a marked container finish at a greater depth and do not match; only the
  // container's own end returns to the noted depth.
  if (markDepth_ && *markDepth_ == stack_.size()) {
    markDepth_.reset();
    marking_.end = out_.size();
    marked_ = marking_;
  }
}

void Writer::close(bool isObject, char bracket) {
  if (stack_.empty() || stack_.back().isObject != isObject || afterKey_) {
    setError("json: unbalanced end of an object or array");
    return;
  }
  bool wasEmpty = stack_.back().empty;
  // Popped before the line break, so the bracket is indented like the line that opened the
  // container. An empty one gets no break and stays {} or [].
  stack_.pop_back();
  if (!wasEmpty) newline();
  out_ += bracket;
  afterValue();
}

void Writer::literal(std::string_view text) {
  beforeValue();
  out_ += text;
  afterValue();
}

void Writer::beginObject() {
  beforeValue();
  out_ += '{';
  stack_.push_back({true, true});
}

void Writer::endObject() { close(true, '}'); }

void Writer::beginArray() {
  beforeValue();
  out_ += '[';
  stack_.push_back({false, true});
}

void Writer::endArray() { close(false, ']'); }

void Writer::key(std::string_view k) {
  if (stack_.empty() || !stack_.back().isObject || afterKey_) {
    setError("json: key outside an object");
    return;
  }
  Level& level = stack_.back();
  if (!level.empty) out_ += ',';
  // Cleared here because beforeValue() skips the level's bookkeeping for a value that follows a
  // key.
  level.empty = false;
  newline();
  appendQuoted(out_, k);
  out_ += indent_ ? ": " : ":";
  afterKey_ = true;
}

void Writer::string(std::string_view s) {
  beforeValue();
  appendQuoted(out_, s);
  afterValue();
}

void Writer::integer(int64_t v) {
  beforeValue();
  appendInteger(out_, v);
  afterValue();
}

void Writer::unsignedInteger(uint64_t v) {
  beforeValue();
  appendInteger(out_, v);
  afterValue();
}

void Writer::number(double v) {
  auto text = formatDouble(v);
  if (!text) {
    setError(text.error().message());
    literal("null");  // keeps the text well formed; status() reports the failure
    return;
  }
  literal(*text);
}

void Writer::boolean(bool v) { literal(v ? "true" : "false"); }

void Writer::null() { literal("null"); }

Result<> copyValue(Reader& in, Writer& w) {
  switch (TRY(in.peek())) {
    case Kind::Null:
      TRY(in.null());
      w.null();
      return {};
    case Kind::Boolean:
      w.boolean(TRY(in.boolean()));
      return {};
    case Kind::Number:
      w.literal(TRY(in.numberText()));
      return {};
    case Kind::String: {
      std::string text;
      TRY(in.string(text));
      w.string(text);
      return {};
    }
    case Kind::Array:
      w.beginArray();
      TRY(in.array([&] { return copyValue(in, w); }));
      w.endArray();
      return {};
    case Kind::Object:
      w.beginObject();
      TRY(in.object([&](std::string_view key) {
        w.key(key);  // the key's text lasts only until its value is read
        return copyValue(in, w);
      }));
      w.endObject();
      return {};
  }
  return {};
}

void Writer::rawValue(std::string_view jsonText) {
  // Checked whole first, so that a bad value never leaves half a value in the output.
  Reader check(jsonText);
  Result<> valid = check.skip();
  // One valid value is not enough: the text "1 2" passes skip() and fails here.
  if (valid) valid = check.end();
  if (!valid) {
    setError("json: invalid raw JSON value: " + valid.error().message());
    literal("null");
    return;
  }
  // The copy walks fewer levels than the check reads; deeper text fails here, half written.
  Reader in(jsonText);
  // Copying through this writer gives the value its comma and indentation, and its first call
  // takes up a pending mark.
  if (auto copied = copyValue(in, *this); !copied) {
    setError("json: invalid raw JSON value: " + copied.error().message());
  }
}

Writer::Place Writer::place() const {
  return {stack_.size(), stack_.empty() || stack_.back().empty};
}

void Writer::restore(Place place) {
  // Only the depth is compared, so the place must come from the container that is still open.
  if (place.depth == 0 || place.depth != stack_.size() || afterKey_) {
    setError("json: restored to another level");
    return;
  }
  // This flag decides the next comma: a text cut back to "[" must continue without one.
  stack_.back().empty = place.empty;
}

Result<> Writer::status() const {
  if (!error_.empty()) return fail(error_);
  return {};
}

}  // namespace platform::json
