// Template bodies of codec.hpp: the encoder's dispatch on the value's type and the written
// rules of record fields. Included by codec.hpp only.
#pragma once

#include <concepts>
#include <type_traits>

#include "platform/json/codec.hpp"

namespace platform::json {

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
// Box counts as an optional, so a boxed record follows the same null and written rules as one in
// std::optional.
template <class T>
struct IsOptional<Box<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
// Only maps keyed by std::string match, since an object key must be text. A map with another key
// type has no branch of its own in encode.
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
concept Sequence = IsVector<T>::value || IsStringMap<T>::value;

// The match is exact because nlohmann documents convert implicitly from many types; a test for
// convertibility would also accept strings and numbers.
template <class T>
concept NlohmannDocument = std::same_as<T, nlohmann::json> || std::same_as<T, nlohmann::ordered_json>;

// The array forms are for literals: passing "text" deduces T as char[5]. Such text ends at its
// first null character.
template <class T>
concept Text = std::same_as<T, std::string> || std::same_as<T, std::string_view> ||
               std::same_as<T, const char*> || std::same_as<T, char*> ||
               (std::is_array_v<T> && std::same_as<std::remove_extent_t<T>, char>) ||
               (std::is_array_v<T> && std::same_as<std::remove_extent_t<T>, const char>);

template <class T>
concept HasEncodeCodec = requires(Writer& w, const T& v) { Codec<T>::encode(w, v); };

// The null pointer only selects the overload by type, so a jsonFields function must not read
// through it.
template <class T>
concept HasFields = requires { jsonFields(static_cast<const T*>(nullptr)); };

// Depends on T so that the static_assert in encode fires only when an unsupported type is really
// encoded, not when the template is parsed.
template <class T>
inline constexpr bool unsupported = false;

bool isNullDocument(const nlohmann::json& doc);
bool isNullDocument(const nlohmann::ordered_json& doc);

// Absent: the value a key is left out for under IfPresent.
template <class M>
bool isAbsent(const M& v) {
  if constexpr (IsOptional<M>::value) {
    return !v.has_value();
  } else if constexpr (std::same_as<M, Any>) {
    return !v.present();
  } else if constexpr (std::same_as<M, RawJSON>) {
    return v.text.empty();
  } else if constexpr (NlohmannDocument<M>) {
    return isNullDocument(v);
  } else {
    // Plain scalars, strings, vectors and records have no absent state, so IfPresent writes them
    // even as false, 0, "" or [].
    return false;
  }
}

// Empty: the value a key is left out for under IfNonEmpty. A present optional is never
// empty (that is how an update tells "set to false" from "left alone"), except a list or
// map, which is empty without items whether it is optional or not.
template <class M>
bool isEmpty(const M& v) {
  if constexpr (IsOptional<M>::value) {
    if (!v.has_value()) return true;
    // Looks inside the optional only for a list or map: a present empty list is empty, while an
    // optional holding false or "" is not.
    if constexpr (Sequence<typename M::value_type>) return v->empty();
    return false;
  } else if constexpr (std::same_as<M, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<M>) {
    // Negative zero equals 0 and is left out; NaN does not, so it goes on to the writer, which
    // reports it as an error.
    return v == 0;
  } else if constexpr (std::same_as<M, std::string> || std::same_as<M, std::string_view>) {
    return v.empty();
  } else if constexpr (Sequence<M>) {
    return v.empty();
  } else {
    return isAbsent(v);
  }
}

}  // namespace detail

// The order of the branches matters. A Codec comes first, so it overrides the built-in form even
// for a record with jsonFields, and bool precedes the integers because it is itself an integral
// type.
template <class T>
void encode(Writer& w, const T& value) {
  using namespace detail;
  if constexpr (HasEncodeCodec<T>) {
    Codec<T>::encode(w, value);
  } else if constexpr (std::same_as<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_integral_v<T>) {
    // Wide unsigned values need their own call: cast to int64_t, 18446744073709551615 would come
    // out as -1. Narrower ones, such as uint16_t, fit the signed path.
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      w.unsignedInteger(value);
    } else {
      w.integer(static_cast<int64_t>(value));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    w.number(static_cast<double>(value));
  } else if constexpr (NlohmannDocument<T>) {
    encodeDocument(w, value);
  } else if constexpr (Text<T>) {
    if constexpr (std::is_pointer_v<T>) {
      // Must precede the string_view, which may not be built from a null pointer.
      if (value == nullptr) return w.null();
    }
    w.string(std::string_view(value));
  } else if constexpr (std::same_as<T, Any>) {
    if (value.present()) {
      encodeDocument(w, value.get());
    } else {
      w.null();
    }
  } else if constexpr (std::same_as<T, RawJSON>) {
    // Empty raw text is no JSON value, so null stands in for it and a key already written still
    // gets a value.
    if (value.text.empty()) {
      w.null();
    } else {
      w.rawValue(value.text);
    }
  } else if constexpr (std::same_as<T, Encodable>) {
    value.encodeTo(w);
  } else if constexpr (IsOptional<T>::value) {
    if (value.has_value()) {
      encode(w, *value);
    } else {
      w.null();
    }
  } else if constexpr (IsVector<T>::value) {
    w.beginArray();
    for (const auto& element : value) encode(w, element);
    w.endArray();
  } else if constexpr (IsStringMap<T>::value) {
    // std::map<std::string> already iterates in byte order (char_traits compares unsigned).
    w.beginObject();
    for (const auto& [k, v] : value) {
      w.key(k);
      encode(w, v);
    }
    w.endObject();
  } else if constexpr (HasFields<T>) {
    encodeFields(w, value);
  } else {
    static_assert(unsupported<T>, "no JSON form for this type: give it jsonFields or a Codec");
  }
}

namespace detail {

template <class M>
bool isWritten(const M& value, Written written) {
  switch (written) {
    case Written::Never: return false;
    case Written::IfNonEmpty: return !isEmpty(value);
    case Written::IfPresent: return !isAbsent(value);
    case Written::Always: return true;
  }
  // Reached only by a value outside the enumerators, which is then treated like Always.
  return true;
}

}  // namespace detail

template <class M>
void encodeMember(Writer& w, std::string_view key, const M& value, Written written) {
  // Decided before the key is written, because a key without a value would break the object.
  if (!detail::isWritten(value, written)) return;
  w.key(key);
  encode(w, value);
}

template <class T>
void encodeFields(Writer& w, const T& record) {
  const auto list = jsonFields(static_cast<const T*>(nullptr));
  w.beginObject();
  // The comma fold runs left to right, so keys come out in the order of the jsonFields list.
  std::apply([&](const auto&... f) { (encodeMember(w, f.key, record.*(f.member), f.written), ...); },
             list.list);
  w.endObject();
}

template <class T, class M, class F>
void encodeFields(Writer& w, const T& record, M T::*member, F&& write) {
  static_assert(!detail::HasEncodeCodec<T>, "the record's own encoding would not write the member");
  const auto list = jsonFields(static_cast<const T*>(nullptr));
  auto one = [&](const auto& f) {
    // Member pointers of different types cannot be compared, so the type is checked at compile
    // time and the pointer value, which tells apart members of the same type, at run time.
    if constexpr (std::same_as<decltype(f.member), M T::*>) {
      if (f.member == member) {
        // The rule judges the member's own value, not what write would produce: an empty list
        // under IfNonEmpty means write is not called. When called, write must put exactly one
        // value.
        if (!detail::isWritten(record.*(f.member), f.written)) return;
        w.key(f.key);
        write(w);
        return;
      }
    }
    encodeMember(w, f.key, record.*(f.member), f.written);
  };
  w.beginObject();
  std::apply([&](const auto&... f) { (one(f), ...); }, list.list);
  w.endObject();
}

template <class R, class M>
std::string_view keyOf(M R::*member) {
  std::string_view key;
  auto match = [&](const auto& f) {
    if constexpr (std::same_as<decltype(f.member), M R::*>) {
      // The view must outlive the field list, which is a temporary, so a key needs characters that
      // last, as a string literal has. If a member is listed twice, the later key wins.
      if (f.member == member) key = f.key;
    }
  };
  std::apply([&](const auto&... f) { (match(f), ...); }, jsonFields(static_cast<const R*>(nullptr)).list);
  return key;
}

template <class T>
Result<std::string> marshal(const T& value, bool indent) {
  std::string out;
  Writer w(out, indent);
  encode(w, value);
  // The encode calls return nothing, so a failure shows only in the writer's status. It must be
  // read after encoding; otherwise incomplete text would be returned as a success.
  TRY(w.status());
  return out;
}

}  // namespace platform::json
