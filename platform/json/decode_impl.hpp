// Template bodies of decode.hpp: the decoder's dispatch on the target's type and the walk
// over a record's field list. Included by decode.hpp only.
#pragma once

#include <limits>
#include <type_traits>

#include "platform/json/decode.hpp"

namespace platform::json {

namespace detail {

// Payload of a type mismatch, so that each enclosing record can put its name and key in
// front: "json: cannot decode string into Repository.owner.id of type integer".
struct TypeMismatch {
  std::string got;     // "string", "number 1.5"
  std::string want;    // "integer", "User"
  std::string record;  // outermost record named so far, empty at the value itself
  std::string path;    // keys from that record down
};

Error mismatch(const nlohmann::json& doc, std::string_view want);
Error mismatchText(std::string got, std::string_view want);
Error inMember(Error error, std::string_view record, std::string_view key);

Result<int64_t> decodeSigned(const nlohmann::json& doc, int64_t min, int64_t max);
Result<uint64_t> decodeUnsigned(const nlohmann::json& doc, uint64_t max);
Result<std::string> rawText(const nlohmann::json& doc);

template <class T>
concept HasDecodeCodec = requires(const nlohmann::json& doc, T& v) { Codec<T>::decode(doc, v); };

}  // namespace detail

template <class T>
Result<> decodeValue(const nlohmann::json& doc, T& out) {
  using namespace detail;
  if constexpr (HasDecodeCodec<T>) {
    return Codec<T>::decode(doc, out);
  } else if constexpr (std::same_as<T, bool>) {
    if (doc.is_null()) {
      out = false;
    } else if (doc.is_boolean()) {
      out = doc.get<bool>();
    } else {
      return fail(mismatch(doc, "boolean"));
    }
  } else if constexpr (std::is_integral_v<T>) {
    if (doc.is_null()) {
      out = 0;
    } else if constexpr (std::is_signed_v<T>) {
      out = static_cast<T>(
          TRY(decodeSigned(doc, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())));
    } else {
      out = static_cast<T>(TRY(decodeUnsigned(doc, std::numeric_limits<T>::max())));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (doc.is_null()) {
      out = 0;
    } else if (doc.is_number()) {
      out = doc.get<double>();
    } else {
      return fail(mismatch(doc, "number"));
    }
  } else if constexpr (std::same_as<T, std::string>) {
    if (doc.is_null()) {
      out.clear();
    } else if (doc.is_string()) {
      out = doc.get_ref<const std::string&>();
    } else {
      return fail(mismatch(doc, "string"));
    }
  } else if constexpr (std::same_as<T, Any>) {
    out = Any(doc);
  } else if constexpr (std::same_as<T, RawJSON>) {
    out.text = TRY(rawText(doc));
  } else if constexpr (std::same_as<T, nlohmann::json>) {
    out = doc;
  } else if constexpr (IsOptional<T>::value) {
    if (doc.is_null()) {
      out.reset();
    } else {
      if (!out.has_value()) out.emplace();
      return decodeValue(doc, *out);
    }
  } else if constexpr (IsVector<T>::value) {
    if (doc.is_null()) {
      out.clear();
    } else if (doc.is_array()) {
      out.clear();
      out.reserve(doc.size());
      for (const auto& element : doc) {
        typename T::value_type v{};
        TRY(decodeValue(element, v));
        out.push_back(std::move(v));
      }
    } else {
      return fail(mismatch(doc, "list"));
    }
  } else if constexpr (IsStringMap<T>::value) {
    if (doc.is_null()) {
      out.clear();
    } else if (doc.is_object()) {
      out.clear();
      for (auto it = doc.begin(); it != doc.end(); ++it) {
        typename T::mapped_type v{};
        TRY(decodeValue(it.value(), v));
        out.emplace(it.key(), std::move(v));
      }
    } else {
      return fail(mismatch(doc, "object"));
    }
  } else if constexpr (HasFields<T>) {
    return decodeFields(doc, out);
  } else {
    static_assert(unsupported<T>, "no JSON form for this type: give it jsonFields or a Codec");
  }
  return {};
}

template <class M>
Result<> decodeMember(const nlohmann::json& object, std::string_view record, std::string_view key,
                      M& out) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  auto decoded = decodeValue(*it, out);
  if (!decoded) return fail(detail::inMember(std::move(decoded).error(), record, key));
  return {};
}

template <class T>
Result<> decodeFields(const nlohmann::json& doc, T& record, std::string_view skipKey) {
  const auto list = jsonFields(static_cast<const T*>(nullptr));
  if (doc.is_null()) return {};  // null leaves a record as it is
  if (!doc.is_object()) return fail(detail::mismatch(doc, list.record));
  Result<> result;
  std::apply(
      [&](const auto&... f) {
        // Stops at the first failing field.
        ((f.written == Written::Never || f.key == skipKey ||
          (result = decodeMember(doc, list.record, f.key, record.*(f.member))).has_value()) &&
         ...);
      },
      list.list);
  return result;
}

}  // namespace platform::json
