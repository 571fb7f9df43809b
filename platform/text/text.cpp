/*
 * Gives the program its UTF-8 text helpers: quoting and escaping, trimming and splitting, case
 * mapping, and strict parsing of numbers and booleans. The code that works by character steps
 * through the bytes with decodeRune, which returns a code point and the length to advance by. An
 * invalid byte comes back as U+FFFD with length 1, while a U+FFFD really present in the text has
 * length 3, so callers test both values to tell them apart. Case mapping decodes, looks the code
 * point up in constant tables and encodes it again with appendRune.
 */
#include "platform/text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace platform::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kHex[] = "0123456789abcdef";

// Both ends belong to the range.
struct Range {
  char32_t lo;
  char32_t hi;
};

// The early return needs the ranges in ascending order without overlap; an entry out of place
// would hide those after it.
bool inRanges(char32_t c, const Range* ranges, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (c < ranges[i].lo) return false;  // sorted
    if (c <= ranges[i].hi) return true;
  }
  return false;
}

// Format characters (Cf) and the other invisible code points that %q escapes.
constexpr Range kFormat[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xD800, 0xDFFF},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},
    {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0x323B0, 0xE00FF}, {0xE01F0, 0x10FFFF},
};

// Decides which characters quote copies as they are; the others it escapes.
bool isPrint(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  if (c < 0xA0) return false;  // C1 controls
  if (c != ' ' && isSpace(c)) return false;
  // The mask drops the lowest bit and the plane: U+FFFE, U+FFFF and U+1FFFF all leave 0xFFFE.
  if ((c & 0xFFFE) == 0xFFFE) return false;  // the noncharacters of every plane
  return !inRanges(c, kFormat, std::size(kFormat));
}

// Simple case mapping, compact: a range either shifts by a fixed delta (upper lo..hi maps
// to lower lo+delta..hi+delta) or alternates upper/lower pairs starting with an upper at lo.
struct CaseRange {
  char32_t lo;
  char32_t hi;
  int32_t delta;  // 0: alternating pairs
};

// Read in both directions: lowerRune tests lo..hi as written, upperRune tests a shifted range
// after moving it by its delta. Each alternating range holds an even number of code points, so the
// partner of its last upper is still inside; keep that when adding one.
constexpr CaseRange kCaseRanges[] = {
    {0x0041, 0x005A, 32},  {0x00C0, 0x00D6, 32},  {0x00D8, 0x00DE, 32},
    {0x0100, 0x012F, 0},   {0x0132, 0x0137, 0},   {0x0139, 0x0148, 0},
    {0x014A, 0x0177, 0},   {0x0179, 0x017E, 0},   {0x0182, 0x0185, 0},
    {0x01A0, 0x01A5, 0},   {0x01CD, 0x01DC, 0},   {0x01DE, 0x01EF, 0},
    {0x01F8, 0x021F, 0},   {0x0222, 0x0233, 0},   {0x0246, 0x024F, 0},
    {0x0370, 0x0373, 0},   {0x0388, 0x038A, 37},  {0x038E, 0x038F, 63},
    {0x0391, 0x03A1, 32},  {0x03A3, 0x03AB, 32},  {0x03D8, 0x03EF, 0},
    {0x0400, 0x040F, 80},  {0x0410, 0x042F, 32},  {0x0460, 0x0481, 0},
    {0x048A, 0x04BF, 0},   {0x04C1, 0x04CE, 0},   {0x04D0, 0x052F, 0},
    {0x0531, 0x0556, 48},  {0x10A0, 0x10C5, 7264}, {0x1E00, 0x1E95, 0},
    {0x1EA0, 0x1EFF, 0},   {0x1F08, 0x1F0F, -8},  {0x1F18, 0x1F1D, -8},
    {0x1F28, 0x1F2F, -8},  {0x1F38, 0x1F3F, -8},  {0x1F48, 0x1F4D, -8},
    {0x1F68, 0x1F6F, -8},  {0x2160, 0x216F, 16},  {0x24B6, 0x24CF, 26},
    {0x2C00, 0x2C2F, 48},  {0xFF21, 0xFF3A, 32},  {0x10400, 0x10427, 40},
};

// Mappings that fit no range: {from, to}.
struct CasePair {
  // A pair holds in one direction only; the way back, where there is one, needs its own entry in
  // the other table or a range.
  char32_t from;
  char32_t to;
};

// Several letters can share one lower form, so this table cannot simply be reversed: U+01C4 and
// U+01C5 both go to U+01C6. The Kelvin sign U+212A goes to plain "k", whose upper form is the
// ASCII "K".
constexpr CasePair kLowerSingles[] = {
    {0x0130, 0x0069}, {0x0178, 0x00FF}, {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0187, 0x0188},
    {0x0189, 0x0256}, {0x018A, 0x0257}, {0x018B, 0x018C}, {0x018E, 0x01DD}, {0x018F, 0x0259},
    {0x0190, 0x025B}, {0x0191, 0x0192}, {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0196, 0x0269},
    {0x0197, 0x0268}, {0x0198, 0x0199}, {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019F, 0x0275},
    {0x01A7, 0x01A8}, {0x01A9, 0x0283}, {0x01AC, 0x01AD}, {0x01AE, 0x0288}, {0x01AF, 0x01B0},
    {0x01B1, 0x028A}, {0x01B2, 0x028B}, {0x01B3, 0x01B4}, {0x01B5, 0x01B6}, {0x01B7, 0x0292},
    {0x01B8, 0x01B9}, {0x01BC, 0x01BD}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6}, {0x01C7, 0x01C9},
    {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01CB, 0x01CC}, {0x01F1, 0x01F3}, {0x01F2, 0x01F3},
    {0x01F4, 0x01F5}, {0x01F6, 0x0195}, {0x01F7, 0x01BF}, {0x0220, 0x019E}, {0x0376, 0x0377},
    {0x037F, 0x03F3}, {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x03CF, 0x03D7}, {0x03F4, 0x03B8},
    {0x03F7, 0x03F8}, {0x03F9, 0x03F2}, {0x03FA, 0x03FB}, {0x04C0, 0x04CF}, {0x1E9E, 0x00DF},
    {0x2126, 0x03C9}, {0x212A, 0x006B}, {0x212B, 0x00E5},
};

// Title case letters are listed here as well as in the lower table: U+01C5 goes up to U+01C4 and
// down to U+01C6. Final sigma U+03C2 is here because its upper form U+03A3 is already the partner
// of U+03C3 in the ranges.
constexpr CasePair kUpperSingles[] = {
    {0x00B5, 0x039C}, {0x00FF, 0x0178}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x0180, 0x0243},
    {0x0188, 0x0187}, {0x018C, 0x018B}, {0x0192, 0x0191}, {0x0195, 0x01F6}, {0x0199, 0x0198},
    {0x019A, 0x023D}, {0x019E, 0x0220}, {0x01A8, 0x01A7}, {0x01AD, 0x01AC}, {0x01B0, 0x01AF},
    {0x01B4, 0x01B3}, {0x01B6, 0x01B5}, {0x01B9, 0x01B8}, {0x01BD, 0x01BC}, {0x01BF, 0x01F7},
    {0x01C5, 0x01C4}, {0x01C6, 0x01C4}, {0x01C8, 0x01C7}, {0x01C9, 0x01C7}, {0x01CB, 0x01CA},
    {0x01CC, 0x01CA}, {0x01DD, 0x018E}, {0x01F2, 0x01F1}, {0x01F3, 0x01F1}, {0x01F5, 0x01F4},
    {0x0253, 0x0181}, {0x0254, 0x0186}, {0x0256, 0x0189}, {0x0257, 0x018A}, {0x0259, 0x018F},
    {0x025B, 0x0190}, {0x0260, 0x0193}, {0x0263, 0x0194}, {0x0268, 0x0197}, {0x0269, 0x0196},
    {0x026F, 0x019C}, {0x0272, 0x019D}, {0x0275, 0x019F}, {0x0283, 0x01A9}, {0x0288, 0x01AE},
    {0x028A, 0x01B1}, {0x028B, 0x01B2}, {0x0292, 0x01B7}, {0x0377, 0x0376}, {0x03AC, 0x0386},
    {0x03C2, 0x03A3}, {0x03CC, 0x038C}, {0x03D0, 0x0392}, {0x03D1, 0x0398}, {0x03D5, 0x03A6},
    {0x03D6, 0x03A0}, {0x03D7, 0x03CF}, {0x03F0, 0x039A}, {0x03F1, 0x03A1}, {0x03F2, 0x03F9},
    {0x03F3, 0x037F}, {0x03F5, 0x0395}, {0x03F8, 0x03F7}, {0x03FB, 0x03FA}, {0x04CF, 0x04C0},
    {0x1E9B, 0x1E60},
};

// A plain scan, so the tables need no order. The result points into the table and is null when the
// character has no entry.
const CasePair* findPair(const CasePair* pairs, size_t n, char32_t c) {
  for (size_t i = 0; i < n; ++i) {
    if (pairs[i].from == c) return &pairs[i];
  }
  return nullptr;
}

// Maps one code point to one code point; a character found in neither table comes back unchanged.
char32_t lowerRune(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (auto* p = findPair(kLowerSingles, std::size(kLowerSingles), c)) return p->to;
  for (const CaseRange& r : kCaseRanges) {
    if (c < r.lo || c > r.hi) continue;
    // The sum is signed because some deltas are negative: U+1F08 with -8 gives U+1F00.
    if (r.delta != 0) return static_cast<char32_t>(static_cast<int32_t>(c) + r.delta);
    // Parity counts from lo, not from zero, as a range may start at an odd code point: U+0139 is
    // at offset 0 and becomes U+013A, which is at offset 1 and stays.
    return ((c - r.lo) % 2 == 0) ? c + 1 : c;
  }
  return c;
}

char32_t upperRune(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (auto* p = findPair(kUpperSingles, std::size(kUpperSingles), c)) return p->to;
  for (const CaseRange& r : kCaseRanges) {
    if (r.delta != 0) {
      // The table stores the upper letters, so the range is moved to where the lower ones lie:
      // 0x0410..0x042F with 32 becomes 0x0430..0x044F, and U+0436 goes back to U+0416.
      const auto lo = static_cast<char32_t>(static_cast<int32_t>(r.lo) + r.delta);
      const auto hi = static_cast<char32_t>(static_cast<int32_t>(r.hi) + r.delta);
      if (c >= lo && c <= hi) return static_cast<char32_t>(static_cast<int32_t>(c) - r.delta);
    } else if (c >= r.lo && c <= r.hi) {
      return ((c - r.lo) % 2 == 1) ? c - 1 : c;
    }
  }
  return c;
}

// The result can differ in byte length from the input, as U+0130 takes two bytes and its lower
// form "i" one; the reserved size is only a starting point.
template <class Map>
std::string mapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t c = decodeRune(s, i, &n);
    if (c == kReplacement && n == 1) {
      out.push_back(s[i]);  // invalid bytes pass through untouched
    } else {
      appendRune(out, map(c));
    }
    i += n;
  }
  return out;
}

// Returns a count of bytes, which is the whole size when the text is all white space. An invalid
// byte decodes to U+FFFD, which is no space, and so ends the run.
size_t leadingSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = 0;
    char32_t c = decodeRune(s, i, &n);
    if (!isSpace(c)) break;
    i += n;
  }
  return i;
}

// Where the trailing white space starts, found by decoding forwards (UTF-8 cannot be
// decoded backwards reliably when invalid bytes are around).
size_t trailingSpaceStart(std::string_view s) {
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t c = decodeRune(s, i, &n);
    i += n;
    // The end moves past each character that is no space, so inner spaces are kept: for "a b  " it
    // goes to 1, then 3. Text of white space alone leaves it at 0.
    if (!isSpace(c)) end = i;
  }
  return end;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t c = decodeRune(s, i, &n);
    // The byte itself is shown, so a stray 0xFF gives \xff, while a properly encoded U+00FF is
    // printable and copied.
    if (c == kReplacement && n == 1) {
      auto b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
      i += n;
      continue;
    }
    // These cases come before the isPrint test because the quote and the backslash are printable
    // and would otherwise be copied bare.
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (isPrint(c)) {
          out.append(s.substr(i, n));
        } else if (c < 0x80) {
          // Only ASCII controls without a short form, and 0x7F, arrive here, so two digits are
          // enough: ESC gives \x1b.
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          const int digits = c < 0x10000 ? 4 : 8;
          out += digits == 4 ? "\\u" : "\\U";
          for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            out.push_back(kHex[(c >> shift) & 15]);
          }
        }
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

namespace {

// Besides the ASCII and C1 controls this takes in the bidirectional controls, which can make text
// display in another order than it is stored. The highest value is 0x2069, so the four-digit
// escape in escapeControls fits them all.
bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Adds no quotes and leaves backslashes alone, so unlike quote the result cannot be turned back: a
// real newline and a typed backslash with "n" can look the same.
std::string escapeControls(std::string_view s, bool keepLineBreaks) {
  // Text of printable ASCII alone needs no change and is copied without decoding. The cast matters
  // where char is signed, as bytes from 0x80 up would be negative.
  const bool plain = std::all_of(s.begin(), s.end(), [](char ch) {
    auto b = static_cast<unsigned char>(ch);
    return b >= 0x20 && b < 0x7f;
  });
  if (plain) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    const char32_t c = decodeRune(s, i, &n);
    if (c == kReplacement && n == 1) {
      // An invalid byte becomes the three bytes of U+FFFD, so the result is valid UTF-8 whatever
      // came in.
      appendRune(out, kReplacement);
    } else if (!isControl(c) || (c == '\n' && keepLineBreaks)) {
      out.append(s.substr(i, n));
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      // Escaped even when line breaks are kept: with keepLineBreaks a "\r\n" turns into a visible
      // \r followed by the real newline.
      out += "\\r";
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 15]);
    }
    i += n;
  }
  return out;
}

// Items are neither quoted nor escaped, so {"a b", "c"} and {"a", "b", "c"} both give [a b c]; no
// items give [].
std::string list(const std::vector<std::string>& items) {
  // Appended piece by piece: GCC 12 at -O3 warns of "[" + a temporary (-Wrestrict).
  std::string out = "[";
  out += join(items, " ");
  out += ']';
  return out;
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The range stops before the zero width space U+200B, which therefore does not separate
      // words or get trimmed.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The front is cut first; text of white space alone is empty by then and gives an empty string.
std::string trimSpace(std::string_view s) {
  size_t start = leadingSpace(s);
  s.remove_prefix(start);
  return std::string(s.substr(0, trailingSpaceStart(s)));
}

// The cutset is a set of single bytes in no order, not a prefix or suffix: trimming "xy" from
// "yxaxy" leaves "a". A character beyond ASCII in it counts as its separate bytes.
std::string trim(std::string_view s, std::string_view cutset) {
  return trimRight(trimLeft(s, cutset), cutset);
}

std::string trimLeft(std::string_view s, std::string_view cutset) {
  size_t start = s.find_first_not_of(cutset);
  return start == std::string_view::npos ? std::string() : std::string(s.substr(start));
}

std::string trimRight(std::string_view s, std::string_view cutset) {
  size_t last = s.find_last_not_of(cutset);
  return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

bool containsSpace(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    if (isSpace(decodeRune(s, i, &n))) return true;
    i += n;
  }
  return false;
}

// Runs of white space act as one separator and those at the ends are dropped, so no field is
// empty: " a  b" gives "a" and "b", and blank text gives an empty list.
std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  // npos means that the scan is between fields; otherwise this is the byte where the current field
  // began.
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    bool space = isSpace(decodeRune(s, i, &n));
    if (space && start != std::string_view::npos) {
      out.emplace_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start != std::string_view::npos) out.emplace_back(s.substr(start));
  return out;
}

// With a separator there is one piece more than there are matches, empty ones included: "a,,b"
// gives "a", "" and "b", and empty text gives one empty piece. With an empty separator, empty text
// gives no pieces, and an invalid byte is a piece of its own.
std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {  // one piece per character
    for (size_t i = 0; i < s.size();) {
      size_t n = 0;
      decodeRune(s, i, &n);
      out.emplace_back(s.substr(i, n));
      i += n;
    }
    return out;
  }
  size_t start = 0;
  // The search resumes behind the separator, so matches do not overlap: "aaa" split at "aa" gives
  // "" and "a".
  for (size_t at; (at = s.find(sep, start)) != std::string_view::npos; start = at + sep.size()) {
    out.emplace_back(s.substr(start, at - start));
  }
  out.emplace_back(s.substr(start));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(sep);
    out += parts[i];
  }
  return out;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position, so the loop would never end.
  if (from.empty()) return;
  // Going on behind the inserted text keeps a replacement that contains the pattern from being
  // replaced again: "a" to "aa" turns "aba" into "aabaa".
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

std::string toLower(std::string_view s) { return mapRunes(s, lowerRune); }
std::string toUpper(std::string_view s) { return mapRunes(s, upperRune); }

// The length may be null when the caller does not need it. It is 0 only at or past the end; before
// the end it is at least 1, which is what lets the loops that add it to their index finish.
char32_t decodeRune(std::string_view s, size_t i, size_t* length) {
  size_t dummy = 0;
  size_t& len = length ? *length : dummy;
  len = 1;
  if (i >= s.size()) {
    len = 0;
    return kReplacement;
  }
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return b0;
  size_t need;
  char32_t c;
  char32_t min;
  // The lead bytes 0xC0 and 0xC1 could only start overlong forms, and those from 0xF5 up would
  // exceed U+10FFFF, so they fall to the last branch, as does a continuation byte without a lead.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  // A sequence cut off by the end of the text is invalid. Only its lead byte is consumed, so the
  // bytes after it are decoded on their own next.
  if (s.size() - i <= need) return kReplacement;
  for (size_t k = 1; k <= need; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return kReplacement;
    // Each continuation byte adds six bits: for C3 A9, 0x03 shifted by six and joined with 0x29
    // gives U+00E9.
    c = (c << 6) | (b & 0x3F);
  }
  // The bit pattern alone is not enough: E0 80 80 is an overlong zero, ED A0 80 a surrogate and F4
  // 90 80 80 is 0x110000.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  // Set only on success; the earlier failures leave the length at 1.
  len = need + 1;
  return c;
}

void appendRune(std::string& out, char32_t c) {
  // Values that UTF-8 cannot carry become U+FFFD, so whatever is appended is a valid sequence.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC shows the split into 4, 6 and 6 bits: 0x2, 0x02 and 0x2C give E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Each invalid byte counts as one, in step with decodeRune. This is a count of code points, not of
// screen columns: a combining mark counts too.
size_t runeCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {  // most text: no decoding
      ++i;
      continue;
    }
    size_t n = 0;
    decodeRune(s, i, &n);
    i += n;
  }
  return count;
}

bool validUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    if (decodeRune(s, i, &n) == kReplacement && n == 1) return false;
    i += n;
  }
  return true;
}

// The whole text must be the number: an optional sign and at least one digit, with no white space
// around it.
std::optional<int64_t> parseInt64(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Checking the digits after the sign refuses "+-5", which would otherwise reach from_chars as
  // "-5" and be accepted.
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
  }
  // from_chars takes "-" but not "+".
  std::string_view body = s[0] == '+' ? digits : s;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // A value outside the 64-bit range is refused here rather than clamped: 9223372036854775808
  // fails, the same number with a minus passes.
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return value;
}

// Decimal notation only: digits with an optional fraction and exponent. "Inf", "NaN" and
// hexadecimal floats are refused so that a parsed value is always a finite JSON number.
std::optional<double> parseDouble(std::string_view s) {
  size_t i = 0;
  auto digitsAt = [&](size_t from) {
    size_t k = from;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    return k - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t whole = digitsAt(i);
  i += whole;
  size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    fraction = digitsAt(i + 1);
    i += 1 + fraction;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  if (whole + fraction == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = digitsAt(i);
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (exponent == 0) return std::nullopt;
    i += exponent;
  }
  if (i != s.size()) return std::nullopt;

  // strtod_l with the C locale: the process locale must not change the decimal point.
#ifdef _WIN32
  static _locale_t cLocale = _create_locale(LC_ALL, "C");
  std::string text(s);
  errno = 0;
  char* end = nullptr;
  double value = _strtod_l(text.c_str(), &end, cLocale);
#else
  // Made once, on the first call, and kept for the life of the process.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // strtod_l reads up to a terminating zero, which a string_view does not promise, hence the copy.
  std::string text(s);
  // strtod_l sets errno on a range error but does not reset it on success.
  errno = 0;
  char* end = nullptr;
  double value = strtod_l(text.c_str(), &end, cLocale);
#endif
  if (end != text.c_str() + text.size()) return std::nullopt;
  // Overflow such as "1e999" passes the syntax check above and is caught only here.
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;  // underflow to 0 is fine
  return value;
}

// Takes just these spellings, with no trimming or case folding: "tRUE", "yes" and empty text give
// no value.
std::optional<bool> parseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return false;
  }
  return std::nullopt;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool endsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

}  // namespace platform::text
