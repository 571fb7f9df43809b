// A pull reader over JSON text: the record decoder walks the text with it straight into
// the fields, without building a document. It checks the whole grammar of what it reads or
// skips (escapes, surrogate pairs, UTF-8, number forms, nesting depth).
// Errors name the byte offset ("json: invalid character 'x' at offset 12") and carry a
// SyntaxError payload. After an error the reader is spent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::json {

// Payload of the reader's errors: the text is no JSON (or nests too deep to walk).
struct SyntaxError {
  size_t offset;
};

// A piece of the input as the errors quote it: past 200 bytes it is cut on a UTF-8 boundary
// and "…" follows, so that a huge token never fills a screen.
std::string excerpt(std::string_view input);

// The kind of the next value, known from its first character.
enum class Kind { Null, Boolean, Number, String, Array, Object };

std::string_view kindName(Kind kind);  // "null", "boolean", "number", ...

// A number as the text gives it: a whole number without sign that fits uint64, one with a
// sign that fits int64, or else (a fraction, an exponent, too many digits) a double.
struct Number {
  enum class Form { Unsigned, Signed, Float };
  Form form = Form::Unsigned;
  uint64_t u = 0;
  int64_t i = 0;
  double d = 0;

  // "-0" is the double -0, as "-0.0" is.
  double asDouble() const {
    return form == Form::Unsigned ? static_cast<double>(u)
           : form == Form::Signed ? (i == 0 ? -0.0 : static_cast<double>(i))
                                  : d;
  }
};

class Reader {
 public:
  // Values read over nest up to kMaxDepth. The callers of object() and array() recurse
  // with the nesting, each level costing them some stack, so those stop sooner: at
  // kMaxWalkDepth, counted from the text's root, whatever reads the levels (a record's
  // decoder, an Any member's document). What the program prints wraps such a value in a few
  // levels of its own (--page-info's object, a preview's steps): a reader of printed text
  // walks kMaxPrintedDepth, so that all the program prints it reads back.
  static constexpr int kMaxDepth = 10000;
  static constexpr int kMaxWalkDepth = 1000;
  static constexpr int kMaxPrintedDepth = kMaxWalkDepth + 16;

  // A byte order mark opening the text is passed over, as document parsers do.
  explicit Reader(std::string_view text, int walkDepth = kMaxWalkDepth)
      : begin_(text.data()),
        p_(text.data() + (text.starts_with("\xEF\xBB\xBF") ? 3 : 0)),
        end_(text.data() + text.size()),
        walkDepth_(walkDepth) {}
  // Text held in pieces, read as if joined (offsets count from the first piece). A piece may
  // end only between two tokens: a token cut in two reads as malformed. The pieces, and the
  // span, must outlive the reader.
  explicit Reader(std::span<const std::string_view> pieces, int walkDepth = kMaxWalkDepth)
      : Reader(pieces.empty() ? std::string_view() : pieces.front(), walkDepth) {
    if (!pieces.empty()) {
      first_ = pieces.data();
      next_ = pieces.data() + 1;
      last_ = pieces.data() + pieces.size();
    }
  }

  // The kind of the next value (blanks skipped); fails at the end of the text or on a
  // character that starts no value.
  Result<Kind> peek() {
    skipBlanks();
    if (p_ == end_) return fail(endOfInput());
    switch (*p_) {
      case '{': return Kind::Object;
      case '[': return Kind::Array;
      case '"': return Kind::String;
      case 't':
      case 'f': return Kind::Boolean;
      case 'n': return Kind::Null;
      case '-':
      case '0' ... '9': return Kind::Number;
      default: return fail(invalidCharacter());
    }
  }

  Result<> null();
  Result<bool> boolean();
  Result<Number> number();
  // Reads over the next number and gives its text, checking its form only: whether it fits
  // a double or an integer is for whoever converts it.
  Result<std::string_view> numberText();
  // The next string, unescaped, into `out` (replacing what it held).
  Result<> string(std::string& out);

  // The members of the next object: `member(key)` is called for each key and must read
  // exactly one value. The key's text is valid until that value has been read.
  template <class F>
  Result<> object(F&& member);
  // The elements of the next array: `element()` must read exactly one value each time.
  template <class F>
  Result<> array(F&& element);

  // Reads over the next value, checking its syntax (not whether its numbers fit).
  Result<> skip();
  // Reads over the next value and gives its text, checked as skip() checks it.
  Result<std::string_view> rawValue();
  // Succeeds when only blanks remain.
  Result<> end();

  size_t offset() const { return base_ + static_cast<size_t>(p_ - begin_); }
  // How many of the pieces the reader has gone past: it never looks at those again.
  size_t piecesRead() const { return next_ == nullptr ? 0 : static_cast<size_t>(next_ - first_) - 1; }
  // How many arrays and objects are open around the next value: 0 at the top.
  int depth() const { return depth_; }

 private:
  void skipBlanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    if (p_ == end_ && next_ != last_) [[unlikely]] nextPiece();
  }
  void nextPiece();  // at the end of a piece with more to come: on to the next token
  // Reads `c` after blanks, or fails.
  Result<> expect(char c) {
    skipBlanks();
    if (p_ != end_ && *p_ == c) {
      ++p_;
      return {};
    }
    return fail(p_ == end_ ? endOfInput() : invalidCharacter());
  }
  // Reads the bracket `opening`, one level deeper: false when `close` follows at once.
  Result<bool> open(char opening, char close, int limit);
  // After a member or element: true at a comma, false at `close`.
  Result<bool> more(char close);
  Result<std::string_view> key(std::string* scratch);  // a key and its colon
  // A string at p_; unescaped into *scratch when given and needed.
  Result<std::string_view> scanString(std::string* scratch);
  Result<> literal(std::string_view word);

  Error syntaxError(std::string what, const char* at) const;  // "json: <what> at offset N"
  Error endOfInput() const;
  Error invalidCharacter() const;  // the one at p_
  Error invalidAt(const char* at, std::string_view what) const;

  const char* begin_;
  const char* p_;
  const char* end_;
  const std::string_view* first_ = nullptr;
  const std::string_view* next_ = nullptr;  // the pieces after the current one
  const std::string_view* last_ = nullptr;
  size_t base_ = 0;  // the offset of begin_
  int depth_ = 0;
  int walkDepth_;
};

template <class F>
Result<> Reader::object(F&& member) {
  if (!TRY(open('{', '}', walkDepth_))) return {};
  std::string scratch;  // a key with escapes; one per level, as members nest
  do {
    std::string_view k = TRY(key(&scratch));
    TRY(member(k));
  } while (TRY(more('}')));
  return {};
}

template <class F>
Result<> Reader::array(F&& element) {
  if (!TRY(open('[', ']', walkDepth_))) return {};
  do {
    TRY(element());
  } while (TRY(more(']')));
  return {};
}

}  // namespace platform::json
