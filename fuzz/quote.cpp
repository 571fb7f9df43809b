// "%q" quoting: always one double-quoted line of valid UTF-8 that reads back to the input.
#include "fuzz/fuzz.hpp"
#include "platform/text/text.hpp"

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text back; false when it is not of the quoted form.
bool unquote(std::string_view q, std::string& out) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
  for (size_t i = 1; i + 1 < q.size(); ++i) {
    char c = q[i];
    if (c == '"' || c == '\n') return false;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // Steps onto the escape letter, which must sit before the closing quote: in "\" the backslash
    // would take the final quote, so the text is refused.
    if (++i + 1 >= q.size()) return false;
    char e = q[i];
    // Pairs of characters: the escape letter, then the byte it stands for.
    static const std::string_view simple = "\"\"\\\\a\ab\bf\fn\nr\rt\tv\v";
    bool done = false;
    for (size_t k = 0; k < simple.size(); k += 2) {
      if (simple[k] == e) {
        out.push_back(simple[k + 1]);
        done = true;
        break;
      }
    }
    if (done) continue;
    size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    // Keeps q[i + k] in range. Digits that run onto the closing quote fail in hex instead: in
    // "\x4" the second digit is the quote, which gives -1.
    if (digits == 0 || i + digits >= q.size() - 1 + 1) return false;
    uint32_t value = 0;
    for (size_t k = 1; k <= digits; ++k) {
      int h = hex(q[i + k]);
      if (h < 0) return false;
      value = value * 16 + static_cast<uint32_t>(h);
    }
    i += digits;
    if (e == 'x') {
      out.push_back(static_cast<char>(value));
    } else {
      platform::text::appendRune(out, value);
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::text(data, size);
  std::string quoted = platform::text::quote(in);
  FUZZ_CHECK(platform::text::validUTF8(quoted));
  std::string back;
  FUZZ_CHECK(unquote(quoted, back));
  FUZZ_CHECK(back == in);
  return 0;
}
