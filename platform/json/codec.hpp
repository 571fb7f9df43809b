// Encoding and decoding of records, lists, maps and any values, driven by the field lists
// of record.hpp. Encoding needs only the writer; decoding walks a parsed nlohmann document,
// so decode.hpp (which includes nlohmann's full header) is included only where decoding is.
#pragma once

#include <string>
#include <string_view>

#include "platform/json/record.hpp"
#include "platform/json/writer.hpp"

namespace platform::json {

// Writes one value of any supported type (record, list, map, optional, Any, RawJSON,
// scalar, nlohmann::json document) to the writer.
template <class T>
void encode(Writer& w, const T& value);

// The JSON text of a value, without a final newline.
template <class T>
Result<std::string> marshal(const T& value, bool indent);

// Pieces of the field-list encoder for Codec<T> specialisations: the whole object of a
// record with jsonFields, and one member under its written rule.
template <class T>
void encodeFields(Writer& w, const T& record);
template <class M>
void encodeMember(Writer& w, std::string_view key, const M& value, Written written);
// The object of a record with jsonFields whose member `member`, where its written rule writes
// it, has its value written by `write(w)` instead.
template <class T, class M, class F>
void encodeFields(Writer& w, const T& record, M T::*member, F&& write);

// The JSON key of a member of a record with jsonFields; empty when none names it.
template <class R, class M>
std::string_view keyOf(M R::*member);

// Parsed documents; objects in the order the document holds them (nlohmann::json sorts).
void encodeDocument(Writer& w, const nlohmann::json& doc);
void encodeDocument(Writer& w, const nlohmann::ordered_json& doc);

// A value of any encodable type, erased, for the renderers. It refers to the value, which
// must outlive it (pass it straight to the call that writes it).
class Encodable {
 public:
  template <class T>
  Encodable(const T& value)  // NOLINT: implicit on purpose
      : ptr_(&value), fn_([](Writer& w, const void* p) { encode(w, *static_cast<const T*>(p)); }) {}
  void encodeTo(Writer& w) const { fn_(w, ptr_); }

 private:
  const void* ptr_;
  void (*fn_)(Writer&, const void*);
};

}  // namespace platform::json

#include "platform/json/codec_impl.hpp"
