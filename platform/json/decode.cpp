#include "platform/json/decode.hpp"

#include <algorithm>

namespace platform::json {

namespace {

using nlohmann::json;

Error mismatchError(detail::TypeMismatch m) {
  std::string target = m.record.empty() ? "value" : m.record + "." + m.path;
  std::string message = "json: cannot decode " + m.got + " into " + target + " of type " + m.want;
  return Error::withPayload(std::move(message), std::move(m));
}

// The number as the document parser would hold it, for the text of the error.
Error outOfRange(const Number& n) {
  json doc = n.form == Number::Form::Unsigned ? json(n.u) : n.form == Number::Form::Signed ? json(n.i) : json(n.d);
  return detail::mismatchText("number " + doc.dump(), "integer");
}

}  // namespace

namespace detail {

Error mismatchText(std::string got, std::string_view want) {
  return mismatchError({std::move(got), std::string(want), "", ""});
}

Error mismatch(Kind kind, std::string_view want) { return mismatchText(std::string(kindName(kind)), want); }

Error inMember(Error error, std::string_view record, std::string_view key) {
  // Only our own mismatch, not one a Codec has already put words around.
  const TypeMismatch* m = error.cause() == nullptr ? error.as<TypeMismatch>() : nullptr;
  if (m == nullptr) return error;
  std::string path(key);
  if (!m->path.empty()) path += "." + m->path;
  return mismatchError({m->got, m->want, std::string(record), std::move(path)});
}

Result<int64_t> decodeSigned(const Number& n, int64_t min, int64_t max) {
  if (n.form == Number::Form::Unsigned) {
    if (n.u > static_cast<uint64_t>(max)) return fail(outOfRange(n));
    return static_cast<int64_t>(n.u);
  }
  // A fraction or an exponent (1.5, 1e2) is no integer, even when its value is whole.
  if (n.form == Number::Form::Float || n.i < min || n.i > max) return fail(outOfRange(n));
  return n.i;
}

Result<uint64_t> decodeUnsigned(const Number& n, uint64_t max) {
  // Negative or not whole otherwise.
  if (n.form != Number::Form::Unsigned || n.u > max) return fail(outOfRange(n));
  return n.u;
}

Result<std::string> rawText(Reader& in) {
  std::string out;
  Writer w(out, false);
  TRY(copyValue(in, w));
  return out;
}

Result<> skipMismatch(Reader& in, Kind kind, std::string_view want) {
  TRY(in.skip());
  return fail(mismatch(kind, want));
}

bool isSyntaxError(const Error& error) { return error.as<SyntaxError>() != nullptr; }

Result<> PendingMembers::settleRest(size_t index, std::string_view key, Result<> decoded) {
  if (!decoded && isSyntaxError(decoded.error())) return decoded;
  std::erase_if(members_, [&](const Member& m) { return m.index == index && m.key == key; });
  if (!decoded) members_.push_back({index, std::string(key), std::move(decoded).error()});
  return {};
}

Result<> PendingMembers::first() {
  auto first = std::min_element(members_.begin(), members_.end(), [](const Member& a, const Member& b) {
    return a.index != b.index ? a.index < b.index : a.key < b.key;
  });
  return fail(std::move(first->error));
}

}  // namespace detail

namespace {

// Documents are built by our own reader too, so that every path reads JSON alike: a byte
// that is not UTF-8, or an unpaired surrogate, becomes U+FFFD instead of an error.
// The value is built in place inside `out`, so that however the reading ends (an error,
// memory running out) all that was built hangs in one document, which its Document frees.
Result<> readDocument(Reader& in, bool numbersAsDouble, json& out) {
  switch (TRY(in.peek())) {
    case Kind::Null:
      TRY(in.null());
      out = nullptr;
      return {};
    case Kind::Boolean:
      out = TRY(in.boolean());
      return {};
    case Kind::Number: {
      const Number n = TRY(in.number());
      // -0 is a double's: no integer keeps its sign.
      if (numbersAsDouble || (n.form == Number::Form::Signed && n.i == 0)) {
        out = n.asDouble();
        return {};
      }
      switch (n.form) {
        case Number::Form::Unsigned: out = n.u; break;
        case Number::Form::Signed: out = n.i; break;
        case Number::Form::Float: out = n.d; break;
      }
      return {};
    }
    case Kind::String: {
      std::string text;
      TRY(in.string(text));
      out = std::move(text);
      return {};
    }
    case Kind::Array: {
      out = json::array();
      auto& items = out.get_ref<json::array_t&>();
      return in.array([&]() -> Result<> {
        items.emplace_back();
        return readDocument(in, numbersAsDouble, items.back());
      });
    }
    case Kind::Object: {
      out = json::object();
      auto& members = out.get_ref<json::object_t&>();
      return in.object([&](std::string_view key) -> Result<> {
        json& member = members[std::string(key)];  // the key's text lasts only until its value is read
        release(member);  // of a duplicated key, the last one wins
        return readDocument(in, numbersAsDouble, member);
      });
    }
  }
  return fail("json: unknown value kind");
}

Result<Document> readFirst(Reader& in, bool numbersAsDouble) {
  Document doc;
  TRY(readDocument(in, numbersAsDouble, *doc));
  return doc;
}

Result<Document> readWhole(std::string_view text, bool numbersAsDouble) {
  Reader in(text);
  Document doc = TRY(readFirst(in, numbersAsDouble));
  TRY(in.end());
  return doc;
}

}  // namespace

namespace detail {

// On the reader of the whole text, so that the member's levels count from the text's root.
Result<Document> parseValue(Reader& in) { return readFirst(in, false); }

}  // namespace detail

Result<Document> parse(std::string_view text) { return readWhole(text, false); }

Result<Document> parseFirst(std::string_view text) {
  Reader in(text);
  return readFirst(in, false);
}

Result<Document> parseGeneric(std::string_view text) { return readWhole(text, true); }

}  // namespace platform::json
