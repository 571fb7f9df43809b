// Any values and the encoding of parsed documents.
#include <nlohmann/json.hpp>

#include "platform/json/codec.hpp"
#include "platform/json/document.hpp"

namespace platform::json {

Any::Any() = default;

Any::Any(nlohmann::json value) : Any(Document(std::move(value))) {}

// A null document is not stored: value_ stays empty, needs no allocation, and get() answers for
// it.
Any::Any(Document value) {
  // Should the holder's memory be missing, `value` is still freed as a Document.
  if (!value->is_null()) value_ = std::make_shared<const Document>(std::move(value));
}

const nlohmann::json& Any::get() const {
  static const nlohmann::json null;
  // An absent value and a null one look the same to callers. The first star reaches the Document,
  // the second its JSON; a reference to a stored value is good only while its holder lives.
  return value_ ? **value_ : null;
}

namespace {

// Serves both document types, writing keys in the document's own order: sorted for json, as
// inserted for ordered_json. It recurses once per nesting level, so stack use grows with depth.
template <class J>
void encodeDoc(Writer& w, const J& doc) {
  using nlohmann::detail::value_t;
  switch (doc.type()) {
    case value_t::object:
      w.beginObject();
      for (auto it = doc.begin(); it != doc.end(); ++it) {
        w.key(it.key());
        encodeDoc(w, it.value());
      }
      w.endObject();
      return;
    case value_t::array:
      w.beginArray();
      for (const auto& element : doc) encodeDoc(w, element);
      w.endArray();
      return;
    case value_t::string: return w.string(doc.template get_ref<const typename J::string_t&>());
    case value_t::boolean: return w.boolean(doc.template get<bool>());
    case value_t::number_integer: return w.integer(doc.template get<int64_t>());
    // Kept apart from signed integers because 18446744073709551615 does not fit an int64 and would
    // come out as -1.
    case value_t::number_unsigned: return w.unsignedInteger(doc.template get<uint64_t>());
    case value_t::number_float: return w.number(doc.template get<double>());
    // JSON text never yields binary or discarded values.
    case value_t::binary:
    case value_t::discarded:
    case value_t::null: return w.null();
  }
}

}  // namespace

void encodeDocument(Writer& w, const nlohmann::json& doc) { encodeDoc(w, doc); }
void encodeDocument(Writer& w, const nlohmann::ordered_json& doc) { encodeDoc(w, doc); }

namespace detail {
bool isNullDocument(const nlohmann::json& doc) { return doc.is_null(); }
bool isNullDocument(const nlohmann::ordered_json& doc) { return doc.is_null(); }
}  // namespace detail

}  // namespace platform::json
