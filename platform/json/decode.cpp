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

Result<json> parseValue(Reader& in) {
  // The reader has checked the text, so the parser sees one well-formed value.
  return parse(TRY(in.rawValue()));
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
Result<json> readDocument(Reader& in, bool numbersAsDouble) {
  switch (TRY(in.peek())) {
    case Kind::Null:
      TRY(in.null());
      return json(nullptr);
    case Kind::Boolean:
      return json(TRY(in.boolean()));
    case Kind::Number: {
      const Number n = TRY(in.number());
      if (numbersAsDouble) return json(n.asDouble());
      switch (n.form) {
        case Number::Form::Unsigned: return json(n.u);
        case Number::Form::Signed: return json(n.i);
        case Number::Form::Float: return json(n.d);
      }
      return json(n.d);
    }
    case Kind::String: {
      std::string text;
      TRY(in.string(text));
      return json(std::move(text));
    }
    case Kind::Array: {
      json items = json::array();
      TRY(in.array([&]() -> Result<> {
        items.push_back(TRY(readDocument(in, numbersAsDouble)));
        return {};
      }));
      return items;
    }
    case Kind::Object: {
      json members = json::object();
      TRY(in.object([&](std::string_view key) -> Result<> {
        std::string name(key);  // the key's text lasts only until its value is read
        members[std::move(name)] = TRY(readDocument(in, numbersAsDouble));  // last one wins
        return {};
      }));
      return members;
    }
  }
  return fail("json: unknown value kind");
}

Result<json> readWhole(std::string_view text, bool numbersAsDouble) {
  Reader in(text);
  json doc = TRY(readDocument(in, numbersAsDouble));
  TRY(in.end());
  return doc;
}

}  // namespace

Result<json> parse(std::string_view text) { return readWhole(text, false); }

Result<json> parseFirst(std::string_view text) {
  Reader in(text);
  return readDocument(in, false);
}

Result<json> parseGeneric(std::string_view text) { return readWhole(text, true); }

}  // namespace platform::json
