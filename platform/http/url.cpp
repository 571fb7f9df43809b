/*
 * Splits URL text into the fields of URL, joins them again, and resolves one URL against another.
 * parseURL runs parseReference, which cuts off fragment, scheme, query and authority in turn and
 * leaves the path to setPath. The path is kept decoded, with its escaped spelling beside it only
 * where the default escaping would not give that back; escapedPath chooses between the two for
 * toString and resolveReference. The public escape and unescape functions are thin wrappers around
 * escapeKeeping and unescape, which differ by the characters kept and by how blanks are treated.
 */
#include "platform/http/url.hpp"

#include <algorithm>

#include "platform/http/ascii.hpp"
#include "platform/text/text.hpp"

namespace platform::http {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Compares ASCII ranges directly, so the answer does not depend on the locale and bytes from 0x80
// up are not letters.
bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isUnreserved(unsigned char c) { return isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }
bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that isHex accepted; the last return takes everything else for an upper-case
// digit.
int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Works byte by byte, so a UTF-8 character becomes several escapes. The byte is made unsigned
// first, since a negative char would index outside kHex: 0xC3 gives digits 12 and 3, "%C3".
std::string escapeKeeping(std::string_view s, std::string_view alsoKept, bool blankAsPlus) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c) || (c != 0 && alsoKept.find(ch) != std::string_view::npos)) {
      out.push_back(ch);
    } else if (c == ' ' && blankAsPlus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// A segment does not keep "/", so a name holding a slash becomes "%2F" and stays one segment.
// Neither set holds "?", "#" or "%", which would otherwise start a query, a fragment or an escape.
constexpr std::string_view kSegmentKept = "$&+:=@";
constexpr std::string_view kPathKept = "$&+:=@/,;";

Result<std::string> unescape(std::string_view s, bool plusAsBlank) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // An escape needs two characters after "%", so "%4" at the end fails here; the quoted text
      // is then just what is left.
      if (i + 2 >= s.size()) return fail("invalid URL escape " + text::quote(s.substr(i, 3)));
      auto a = static_cast<unsigned char>(s[i + 1]);
      auto b = static_cast<unsigned char>(s[i + 2]);
      if (!isHex(a) || !isHex(b)) return fail("invalid URL escape " + text::quote(s.substr(i, 3)));
      // For "%2F" the digits are 2 and 15, and 2 << 4 | 15 is 47, the slash.
      out.push_back(static_cast<char>(hexValue(a) << 4 | hexValue(b)));
      i += 2;
    } else if (c == '+' && plusAsBlank) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A raw path may spell a byte either way; it must only hold characters a path may carry.
bool validEncodedPath(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // "%" passes without a look at its digits; escapedPath unescapes the text afterwards and
    // catches a bad escape there.
    if (isUnreserved(c) || c == '%') continue;
    if (std::string_view("!$&'()*+,;=:@[]/").find(ch) != std::string_view::npos) continue;
    return false;
  }
  return true;
}

// "@" is allowed because the authority is split at its last "@", so earlier ones belong to the
// userinfo. The text is stored still escaped, and "%" is not checked for digits.
bool validUserinfo(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) continue;
    if (std::string_view(":!$&'()*+,;=%@").find(ch) == std::string_view::npos) return false;
  }
  return true;
}

// Checks host[:port] and returns it unchanged. In brackets the port is looked for after "]", so
// the colons of "[::1]:8080" do not count; otherwise the last colon starts it. An empty port, as
// in "h:", passes.
Result<std::string> checkHost(std::string_view host) {
  std::string_view rest = host;
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return fail("missing ']' in host");
    rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') {
      return fail("invalid port " + text::quote(rest) + " after host");
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    rest = host.substr(colon);
  } else {
    rest = {};
  }
  if (!rest.empty()) {
    std::string_view digits = rest.substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return fail("invalid port " + text::quote(rest) + " after host");
    }
  }
  for (char ch : host) {
    auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up are let through, so a host name in UTF-8 is accepted as written.
    if (c >= 0x80 || isUnreserved(c)) continue;
    if (std::string_view("!$&'()*+,;=:[]%").find(ch) == std::string_view::npos) {
      return fail("invalid character " + text::quote(std::string_view(&ch, 1)) + " in host name");
    }
  }
  return std::string(host);
}

// Splits "scheme:rest"; no scheme when the text before the first ":" is not one.
Result<std::pair<std::string, std::string_view>> splitScheme(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      // A scheme must begin with a letter, so "1a:b" has none and the whole text is handed back as
      // the rest.
      if (i == 0) return std::pair{std::string(), s};
      continue;
    }
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      // The scheme is lowered here, which lets other code compare schemes exactly; the rest is a
      // view into the caller's text.
      return std::pair{ascii::toLower(s.substr(0, i)), s.substr(i + 1)};
    }
    return std::pair{std::string(), s};
  }
  return std::pair{std::string(), s};
}

// Takes the path in escaped form. "/a%20b" decodes to "/a b", which escapes back to the same text,
// so rawPath stays empty; "/a%2Fb" decodes to "/a/b", and only rawPath remembers that the slash
// was escaped. On a bad escape the URL is left as it was.
Result<> setPath(URL& u, std::string_view escaped) {
  u.path = TRY(unescape(escaped, false));
  u.rawPath = pathEscape(u.path) == escaped ? "" : std::string(escaped);
  return {};
}

Result<URL> parseReference(std::string_view s) {
  URL u;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return fail("invalid control character in URL");
  }
  // The fragment goes first, since it may hold "?" and ":" that must not be taken for a query or a
  // scheme.
  if (size_t hash = s.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(s.substr(hash + 1));
    s = s.substr(0, hash);
  }
  auto [scheme, rest] = TRY(splitScheme(s));
  u.scheme = std::move(scheme);
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with('/')) {
    if (!u.scheme.empty()) {
      // With a scheme but no leading slash, as in "mailto:x", the rest is opaque and neither
      // authority nor path is parsed; the query has already been taken off.
      u.opaque = std::string(rest);
      return u;
    }
    // "a:b/c" without a scheme would read back as one, so it is refused.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return fail("first path segment in URL cannot contain colon");
    }
  }
  if (rest.starts_with("//") && (!u.scheme.empty() || !rest.starts_with("///"))) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      if (!validUserinfo(userinfo)) return fail("invalid userinfo");
      u.userinfo = std::string(userinfo);
      authority = authority.substr(at + 1);
    }
    u.host = TRY(checkHost(authority));
  }
  TRY(setPath(u, rest));
  return u;
}

// Merges a reference path into a base path and removes "." and ".." segments; the
// result starts with "/" and keeps a trailing "/" where the last segment was a dot one.
std::string resolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    // An empty reference keeps the base path whole; resolveReference also uses this to clean the
    // path of a URL that has its own host.
    full = base;
  } else if (ref.front() != '/') {
    size_t slash = base.rfind('/');
    // Keeps the base up to and including its last slash: "/a/b/c" with "d" gives "/a/b/d".
    full = std::string(base.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    full += ref;
  } else {
    full = ref;
  }
  if (full.empty()) return "";
  // The segments are views into full, which must not change while they are in use.
  std::vector<std::string_view> out;
  std::string_view rest = full;
  if (rest.front() == '/') rest.remove_prefix(1);
  std::string_view last;
  for (;;) {
    size_t slash = rest.find('/');
    last = rest.substr(0, slash);
    if (last == "..") {
      // At the root there is nothing left to remove, so surplus ".." segments are ignored: "/../x"
      // gives "/x".
      if (!out.empty()) out.pop_back();
    } else if (last != ".") {
      out.push_back(last);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string result;
  for (auto seg : out) {
    result += '/';
    result += seg;
  }
  // "/a/b/.." leaves only "a" and becomes "/a/", because a dot segment names a directory.
  if (last == "." || last == ".." || result.empty()) result += '/';
  return result;
}

}  // namespace

std::string URL::hostname() const {
  std::string_view h = host;
  if (h.starts_with('[')) {
    size_t close = h.find(']');
    return std::string(h.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(h.substr(0, h.rfind(':')));
}

std::string URL::port() const {
  std::string_view h = host;
  // The search for the port's colon starts at "]" for a bracketed host, past the colons of the
  // IPv6 address.
  size_t from = h.starts_with('[') ? h.find(']') : 0;
  if (from == std::string_view::npos) return "";
  size_t colon = h.find(':', from);
  return colon == std::string_view::npos ? "" : std::string(h.substr(colon + 1));
}

// rawPath counts only while it still decodes to path. Code that changes path alone therefore gets
// the new path escaped afresh, not the stale spelling.
std::string URL::escapedPath() const {
  if (!rawPath.empty() && validEncodedPath(rawPath)) {
    auto decoded = unescape(rawPath, false);
    if (decoded && *decoded == path) return rawPath;
  }
  return pathEscape(path);
}

std::string URL::toString() const {
  std::string out;
  if (!opaque.empty()) {
    out = scheme + ":" + opaque;
  } else {
    if (!scheme.empty()) out = scheme + ":";
    if (!scheme.empty() || !host.empty() || !userinfo.empty()) {
      if (!host.empty() || !path.empty() || !userinfo.empty()) out += "//";
      if (!userinfo.empty()) out += userinfo + "@";
      out += host;
    }
    std::string p = escapedPath();
    if (!p.empty() && p.front() != '/' && !host.empty()) out += '/';
    // A relative path whose first segment holds ":" would read back as a scheme.
    if (out.empty() && p.substr(0, p.find('/')).find(':') != std::string::npos) out += "./";
    out += p;
  }
  if (!rawQuery.empty()) out += "?" + rawQuery;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

std::string withoutPassword(std::string_view url) {
  size_t start = url.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  // Stops at the end of the authority, so an "@" in a path or query is not taken for the end of
  // userinfo.
  size_t end = std::min(url.find_first_of("/?#", start), url.size());
  size_t at = url.rfind('@', end);
  if (at == std::string_view::npos || at < start) return std::string(url);
  // The first colon ends the user name, as a password may hold more: "user:pw@proxy:3128" becomes
  // "user:***@proxy:3128". Without a colon before the "@" there is no password and the text comes
  // back unchanged.
  size_t colon = url.find(':', start);
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

Result<URL> parseURL(std::string_view text) {
  auto u = parseReference(text);
  if (!u) return fail(Error::wrap("parse " + text::quote(text), std::move(u).error()));
  return u;
}

// Paths are merged in escaped form, so an escaped slash does not split a segment. The results of
// setPath are ignored because escapedPath yields only valid escapes and resolvePath cuts at
// slashes, never inside an escape.
URL resolveReference(const URL& base, const URL& ref) {
  URL u = ref;
  if (ref.scheme.empty()) u.scheme = base.scheme;
  // A reference with its own scheme or authority takes at most the scheme from the base; its path
  // is only cleaned of dot segments.
  if (!ref.scheme.empty() || !ref.host.empty() || !ref.userinfo.empty()) {
    (void)setPath(u, resolvePath(ref.escapedPath(), ""));
    return u;
  }
  if (!ref.opaque.empty()) {
    u.userinfo.clear();
    u.host.clear();
    u.path.clear();
    u.rawPath.clear();
    return u;
  }
  // A reference of just "#f" stays on the same document and keeps the base query; an empty one
  // keeps the base fragment too.
  if (ref.path.empty() && ref.rawQuery.empty()) {
    u.rawQuery = base.rawQuery;
    if (ref.fragment.empty()) u.fragment = base.fragment;
  }
  u.host = base.host;
  u.userinfo = base.userinfo;
  (void)setPath(u, resolvePath(base.escapedPath(), ref.escapedPath()));
  return u;
}

std::string pathSegmentEscape(std::string_view s) { return escapeKeeping(s, kSegmentKept, false); }
std::string pathEscape(std::string_view s) { return escapeKeeping(s, kPathKept, false); }
std::string queryEscape(std::string_view s) { return escapeKeeping(s, "", true); }

Result<std::string> unescapePath(std::string_view s) { return unescape(s, false); }
Result<std::string> unescapeQuery(std::string_view s) { return unescape(s, true); }

// A key with several values is written once for each, "a=1&a=2"; a key with an empty list leaves
// no trace.
std::string encodeQuery(const QueryValues& values) {
  std::string out;
  for (const auto& [key, list] : values) {  // std::map iterates keys in byte order
    std::string k = queryEscape(key);
    for (const auto& v : list) {
      if (!out.empty()) out += '&';
      out += k;
      out += '=';
      out += queryEscape(v);
    }
  }
  return out;
}

QueryValues parseQuery(std::string_view rawQuery) {
  QueryValues values;
  while (!rawQuery.empty()) {
    size_t amp = rawQuery.find('&');
    std::string_view piece = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    // ";" once separated pairs too; a piece holding one is ambiguous and skipped.
    if (piece.empty() || piece.find(';') != std::string_view::npos) continue;
    size_t eq = piece.find('=');
    // Unescaping comes after the split, so "%26" and "%3D" can stand for "&" and "=" inside a key
    // or value. Only the first "=" splits: "a=b=c" gives "a" the value "b=c", and a bare "a" gets
    // an empty value.
    auto key = unescapeQuery(piece.substr(0, eq));
    auto value = unescapeQuery(eq == std::string_view::npos ? "" : piece.substr(eq + 1));
    if (!key || !value) continue;
    values[*key].push_back(std::move(*value));
  }
  return values;
}

}  // namespace platform::http
