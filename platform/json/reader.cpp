/*
 * Walks JSON text token by token in place, moving one cursor, p_, forward and copying string text
 * only where an escape or a malformed byte changes it. Containers work as a pair: open() enters a
 * level and raises depth_, then more() is called after each value and lowers depth_ at the closing
 * bracket. The scalar reads and skip() sit between those calls, and the blanks before a token are
 * where the cursor passes from one piece of text to the next. Failures come back as Results whose
 * SyntaxError offset is counted over the joined pieces.
 */
#include "platform/json/reader.hpp"

#include <array>
#include <charconv>
#include <cstdio>

#include "platform/text/text.hpp"

namespace platform::json {

namespace {

// Bytes a string holds as they are: printable ASCII apart from the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  // Entries left false stop scanString's fast loop: the quote, the backslash, control characters
  // below 0x20 and bytes from 0x80 up. 0x7F counts as plain.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = true;
  t['"'] = false;
  t['\\'] = false;
  return t;
}();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A newline is shown as "byte 0x0a", so that a control or non-ASCII byte never lands raw in an
// error message.
std::string describe(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b >= 0x20 && b < 0x7F) return std::string("character '") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02x", b);
  return buf;
}

}  // namespace

std::string excerpt(std::string_view input) {
  constexpr size_t kMax = 200;
  if (input.size() <= kMax) return std::string(input);
  // input[cut] is the first byte left out. While it is a UTF-8 continuation byte the cut would
  // split a character, so it moves back: for a three-byte character starting at 199, cut goes from
  // 200 to 199 and the whole character is dropped.
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(input[cut]) & 0xC0) == 0x80) --cut;
  return std::string(input.substr(0, cut)) + "\u2026";
}

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

void Reader::nextPiece() {
  // Loops because a piece may be empty or hold only blanks; it stops at a token or when no pieces
  // are left.
  while (p_ == end_ && next_ != last_) {
    // Must come before begin_ and end_ change, as it adds the length of the piece being left.
    // After a first piece of 10 bytes, index 2 of the second is reported as offset 12.
    base_ += static_cast<size_t>(end_ - begin_);
    begin_ = p_ = next_->data();
    end_ = p_ + next_->size();
    ++next_;
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
}

// `at` must point into the current piece, since base_ is the offset of begin_ alone.
[[gnu::cold]] Error Reader::syntaxError(std::string what, const char* at) const {
  auto offset = base_ + static_cast<size_t>(at - begin_);
  return Error::withPayload("json: " + what + " at offset " + std::to_string(offset), SyntaxError{offset});
}

[[gnu::cold]] Error Reader::endOfInput() const {
  return Error::withPayload("json: unexpected end of input", SyntaxError{offset()});
}

// Reads *at, so callers rule out the end of the text first.
[[gnu::cold]] Error Reader::invalidAt(const char* at, std::string_view what) const {
  std::string message = "invalid " + describe(*at);
  if (!what.empty()) message += " " + std::string(what);
  return syntaxError(std::move(message), at);
}

[[gnu::cold]] Error Reader::invalidCharacter() const { return invalidAt(p_, ""); }

// On true the caller owes a more() after each value until it returns false. On false the empty
// container is already read to its end and depth_ is unchanged, so more() must not be called.
Result<bool> Reader::open(char opening, char close, int limit) {
  skipBlanks();
  if (p_ == end_) return fail(endOfInput());
  if (*p_ != opening) return fail(invalidCharacter());
  // Tested before depth_ is raised: with a limit of 1000, 1000 nested brackets pass and the next
  // one fails, even if it is empty.
  if (depth_ >= limit) {
    return fail(syntaxError("nesting deeper than " + std::to_string(limit) + " levels", p_));
  }
  ++p_;
  skipBlanks();
  if (p_ != end_ && *p_ == close) {
    ++p_;
    return false;
  }
  ++depth_;
  return true;
}

// A trailing comma is not caught here: for "[1,]" this returns true, and the read of the next
// value then fails on the bracket.
Result<bool> Reader::more(char close) {
  skipBlanks();
  if (p_ == end_) return fail(endOfInput());
  if (*p_ == ',') {
    ++p_;
    return true;
  }
  if (*p_ == close) {
    ++p_;
    --depth_;
    return false;
  }
  return fail(invalidCharacter());
}

// The returned view points into the text, or into *scratch if something had to be unescaped, so it
// lasts until *scratch is next changed. With a null scratch the key comes back as written, escapes
// included.
Result<std::string_view> Reader::key(std::string* scratch) {
  skipBlanks();
  if (p_ == end_) return fail(endOfInput());
  if (*p_ != '"') return fail(invalidCharacter());
  std::string_view k = TRY(scanString(scratch));
  TRY(expect(':'));
  return k;
}

// Expects p_ on the opening quote. Unchanged stretches are left in place and copied only when
// something has to be replaced: in ab\ncd the backslash sends "ab" to *scratch, the newline is
// added, `run` moves to "c", and the closing quote adds "cd". Without an escape or malformed byte,
// *scratch is not touched.
Result<std::string_view> Reader::scanString(std::string* scratch) {
  const char* start = ++p_;  // after the opening quote
  const char* run = start;   // the part not yet copied to *scratch
  bool escaped = false;      // *scratch holds the text up to `run`
  while (true) {
    while (p_ != end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
    if (p_ == end_) return fail(endOfInput());
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      std::string_view text(start, p_ - start);
      if (escaped && scratch != nullptr) {
        scratch->append(run, p_);
        text = *scratch;
      }
      ++p_;
      return text;
    }
    if (c >= 0x80) {
      size_t len = 0;
      const char32_t cp = text::decodeRune(std::string_view(p_, end_ - p_), 0, &len);
      if (cp != 0xFFFD || len != 1) {  // well-formed, an encoded U+FFFD included
        // The bytes stay part of the current run, so there is nothing to copy yet.
        p_ += len;
        continue;
      }
      // As the classic decoder does, a byte that is not UTF-8 becomes U+FFFD rather than
      // failing the whole answer (one stray byte in a commit message, say).
      if (scratch != nullptr) {
        // Cleared at the first replacement only: *scratch may still hold an earlier key or the
        // caller's old text.
        if (!escaped) scratch->clear();
        scratch->append(run, p_);
        text::appendRune(*scratch, 0xFFFD);
      }
      escaped = true;
      run = ++p_;
      continue;
    }
    if (c != '\\') return fail(invalidAt(p_, "in string"));  // a control character

    if (scratch != nullptr) {
      if (!escaped) scratch->clear();
      scratch->append(run, p_);
    }
    escaped = true;
    ++p_;
    if (p_ == end_) return fail(endOfInput());
    char unescaped = 0;
    switch (*p_) {
      case '"': unescaped = '"'; break;
      case '\\': unescaped = '\\'; break;
      case '/': unescaped = '/'; break;
      case 'b': unescaped = '\b'; break;
      case 'f': unescaped = '\f'; break;
      case 'n': unescaped = '\n'; break;
      case 'r': unescaped = '\r'; break;
      case 't': unescaped = '\t'; break;
      case 'u': break;
      default: return fail(invalidAt(p_, "in string escape"));
    }
    ++p_;
    if (unescaped != 0) {
      if (scratch != nullptr) *scratch += unescaped;
      run = p_;
      continue;
    }
    // Reads four hex digits and leaves p_ after them; 00e9 builds up as 0, 0, 0xe, 0xe9.
    auto hex4 = [&]() -> Result<char32_t> {
      char32_t v = 0;
      for (int k = 0; k < 4; ++k, ++p_) {
        if (p_ == end_) return fail(endOfInput());
        int h = hexValue(*p_);
        if (h < 0) return fail(invalidAt(p_, "in \\u escape"));
        v = (v << 4) | static_cast<char32_t>(h);
      }
      return v;
    };
    char32_t cp = TRY(hex4());
    // An unpaired surrogate becomes U+FFFD, as in the classic decoder; an escape that
    // follows a lone high surrogate is read on its own.
    if (cp >= 0xDC00 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // Also guards the look at p_[1] below. A text that ends here has an unclosed string in any
      // case.
      if (p_ == end_ || (*p_ == '\\' && p_ + 1 == end_)) return fail(endOfInput());
      // Kept so that an escape which turns out not to be the low half can be read again.
      const char* next = p_;
      char32_t low = 0;
      if (p_[0] == '\\' && p_[1] == 'u') {
        p_ += 2;
        low = TRY(hex4());
      }
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else {
        cp = 0xFFFD;
        p_ = next;
      }
    }
    if (scratch != nullptr) text::appendRune(*scratch, cp);
    run = p_;
  }
}

// p_ moves only once the whole word has matched. What follows is not looked at: in "truex" the x
// is left for more() or end() to refuse.
Result<> Reader::literal(std::string_view word) {
  for (size_t k = 0; k < word.size(); ++k) {
    if (p_ + k == end_) return fail(endOfInput());
    if (p_[k] != word[k]) return fail(invalidAt(p_ + k, "in literal " + std::string(word)));
  }
  p_ += word.size();
  return {};
}

Result<> Reader::null() {
  skipBlanks();
  // At the end of the text this falls through to literal(), which reports the end of input.
  if (p_ != end_ && *p_ != 'n') return fail(invalidCharacter());
  return literal("null");
}

Result<bool> Reader::boolean() {
  skipBlanks();
  if (p_ != end_ && *p_ == 't') {
    TRY(literal("true"));
    return true;
  }
  if (p_ != end_ && *p_ != 'f') return fail(invalidCharacter());
  TRY(literal("false"));
  return false;
}

Result<std::string_view> Reader::numberText() {
  skipBlanks();
  if (p_ == end_) return fail(endOfInput());
  const char* start = p_;
  if (*p_ != '-' && !isDigit(*p_)) return fail(invalidCharacter());
  // Demands at least one digit, which is what refuses "-", "1." and "1e".
  auto digits = [&]() -> Result<> {
    if (p_ == end_) return fail(endOfInput());
    if (!isDigit(*p_)) return fail(invalidAt(p_, "in number"));
    while (p_ != end_ && isDigit(*p_)) ++p_;
    return {};
  };
  if (*p_ == '-') ++p_;
  if (p_ != end_ && *p_ == '0') {
    ++p_;  // no digits may follow a leading zero; what does is the next token's problem
  } else {
    TRY(digits());
  }
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    TRY(digits());
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    TRY(digits());
  }
  return std::string_view(start, p_ - start);
}

// Tries the exact integer forms first and falls back to a double: 18446744073709551615 stays
// Unsigned, while one more than that becomes Float.
Result<Number> Reader::number() {
  const std::string_view token = TRY(numberText());
  const char* start = token.data();
  const char* stop = start + token.size();
  Number n;
  if (token.find_first_of(".eE") == std::string_view::npos) {
    if (token.front() == '-') {
      n.form = Number::Form::Signed;
      if (std::from_chars(start, stop, n.i).ec == std::errc()) return n;
    } else {
      n.form = Number::Form::Unsigned;
      if (std::from_chars(start, stop, n.u).ec == std::errc()) return n;
    }
  }
  // Fractions, exponents and integers past 64 bits.
  n.form = Number::Form::Float;
  auto [ptr, ec] = std::from_chars(start, stop, n.d);
  if (ec == std::errc::result_out_of_range) {
    // from_chars cannot tell an overflow from an underflow; parseDouble fails on overflow only.
    auto d = text::parseDouble(token);
    if (!d) return fail(syntaxError("number " + excerpt(token) + " out of range", start));
    n.d = *d;
  }
  return n;
}

// After a failure `out` may hold part of the string.
Result<> Reader::string(std::string& out) {
  skipBlanks();
  if (p_ == end_) return fail(endOfInput());
  if (*p_ != '"') return fail(invalidCharacter());
  std::string_view text = TRY(scanString(&out));
  // Different addresses mean the view lies in the input and still has to be copied; otherwise
  // scanString has already built the text in `out`.
  if (text.data() != out.data()) out.assign(text);
  return {};
}

// Keeps its levels in a string instead of recursing, so kMaxDepth levels cost a byte each and no
// stack. For {"a":[1,2]} closers grows to "}]", then more() consumes each bracket and it shrinks
// to empty.
Result<> Reader::skip() {
  std::string closers;  // of the levels entered here, innermost last
  while (true) {
    skipBlanks();
    if (p_ == end_) return fail(endOfInput());
    switch (*p_) {
      case '{':
      case '[': {
        bool isObject = *p_ == '{';
        char close = isObject ? '}' : ']';
        // An empty container is a finished value, so it goes on to the closing loop like a scalar.
        if (!TRY(open(*p_, close, kMaxDepth))) break;
        closers += close;
        if (isObject) TRY(key(nullptr));
        continue;  // to the first member's value or element
      }
      case '"': TRY(scanString(nullptr)); break;
      case 't': TRY(literal("true")); break;
      case 'f': TRY(literal("false")); break;
      case 'n': TRY(literal("null")); break;
      default: TRY(numberText()); break;
    }
    // After a value: close levels until one goes on.
    while (!closers.empty()) {
      if (TRY(more(closers.back()))) {
        // Reads the next key and its colon, so that the outer loop starts at a value in objects
        // and arrays alike.
        if (closers.back() == '}') TRY(key(nullptr));
        break;
      }
      closers.pop_back();
    }
    // Returns right after the value without skipping blanks: rawValue() relies on this for a text
    // with no trailing blanks and for staying in the value's piece.
    if (closers.empty()) return {};
  }
}

Result<std::string_view> Reader::rawValue() {
  skipBlanks();
  // Taken after skipBlanks(), which may itself have moved to another piece.
  const char* start = p_;
  const char* piece = begin_;
  TRY(skip());
  // A value that goes on into the next piece has no single text to give.
  if (begin_ != piece) return fail("json: value spans two pieces of the text");
  return std::string_view(start, p_ - start);
}

Result<> Reader::end() {
  // Also passes over remaining pieces that are empty or blank, so stopping at end_ means the whole
  // text is used up.
  skipBlanks();
  if (p_ != end_) return fail(invalidAt(p_, "after top-level value"));
  return {};
}

}  // namespace platform::json
