// Records declare their JSON form once, as a field list that the encoder and the decoder
// both walk. A record opts in with a function found by argument-dependent lookup:
//
//   struct Label { int64_t ID = 0; std::string Name; List<std::string> Tags; };
//   template <std::same_as<Label> L>
//   constexpr auto jsonFields(const L*) {
//     using namespace platform::json;
//     return fields("Label",
//                   field("id", &L::ID),                      // if non-empty (default)
//                   field("name", &L::Name, Written::Always),
//                   field("tags", &L::Tags, Written::IfPresent));
//   }
//
// In a header the function is a template constrained to its record, its body naming the
// record only through the parameter: a plain function's tuple type is worked out in every
// file that includes the header, the template's only where the record is encoded or decoded.
// Member types understood by the codec: bool, int64_t (and other integers), double,
// std::string, std::optional<T> and Box<T> (absent when missing or null; a present value is
// always written), List<T> / Map<T> (absent apart from empty), Any (any JSON value, kept as sent),
// RawJSON (the exact text of one value), and nested records with their own jsonFields.
// A record may instead specialise Codec<T> for a custom form (Repository's owner).
// This header stays free of nlohmann's full header so that record headers compile fast.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/error.hpp"
#include "platform/json/box.hpp"

namespace platform::json {

enum class Written { Always, IfNonEmpty, IfPresent, Never };

class Any;
struct RawJSON;

namespace detail {
template <class T>
struct IsStdContainer : std::false_type {};
template <class T>
struct IsStdContainer<std::optional<T>> : std::true_type {};
template <class T, class A>
struct IsStdContainer<std::vector<T, A>> : std::true_type {};
template <class K, class T, class C, class A>
struct IsStdContainer<std::map<K, T, C, A>> : std::true_type {};
template <class T>
struct IsStdContainer<Box<T>> : std::true_type {};

// A record (any class but text, containers and generic values) is held in a list by its
// box. The test needs no complete type: a record may hold a list of its own kind.
template <class T>
concept ListedRecord = std::is_class_v<T> && !std::same_as<T, std::string> && !std::same_as<T, Any> &&
                       !std::same_as<T, RawJSON> && !std::same_as<T, nlohmann::json> &&
                       !std::same_as<T, nlohmann::ordered_json> && !IsStdContainer<T>::value;
}  // namespace detail

// An entry of a list: a record sits in a box, so that an entry sent as null stays absent
// (no table row, written back as null) instead of becoming an empty record.
template <class T>
using Entry = std::conditional_t<detail::ListedRecord<T>, Box<T>, T>;

template <class T>
using Entries = std::vector<Entry<T>>;
template <class T>
using List = std::optional<Entries<T>>;  // absent (null/missing) apart from empty ([])
template <class T>
using Map = std::optional<std::map<std::string, T>>;  // keys written sorted

// The item type of a list type, its box taken off: ItemOf<List<Issue>> is Issue.
template <class L>
struct ListItem;
template <class E>
struct ListItem<std::optional<std::vector<E>>> {
  using type = E;
};
template <class T>
struct ListItem<std::optional<std::vector<Box<T>>>> {
  using type = T;
};
template <class L>
using ItemOf = typename ListItem<L>::type;

class Document;

// Any JSON value, held exactly as decoded (numbers as doubles in generic decoding), and freed
// as a Document is: without taking memory.
class Any {
 public:
  Any();
  explicit Any(nlohmann::json value);
  explicit Any(Document value);
  bool present() const { return value_ != nullptr; }  // false: missing or null
  const nlohmann::json& get() const;                  // requires present()
 private:
  std::shared_ptr<const Document> value_;
};

// The exact text of one JSON value; empty text means absent.
struct RawJSON {
  std::string text;
};

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Written written;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, Written written = Written::IfNonEmpty) {
  return {key, member, written};
}

template <class... F>
struct Fields {
  std::string_view record;  // the record's name, for decoding errors
  std::tuple<F...> list;
};

template <class... F>
constexpr Fields<F...> fields(std::string_view record, F... f) {
  return {record, std::tuple<F...>(f...)};
}

class Reader;

// What a caller keeps of a list of T that it decodes (decodeFirst in decode.hpp): only the
// first `keep` entries are built. Those after them are read over, their syntax checked, and
// stand as empty entries (an absent box for a record), so the list still counts every entry
// sent; a type mismatch in them goes unseen. Lists nested in the entries are whole. Given a
// consumer, each kept entry is handed to it once decoded (null ones too), so that it may take
// the entry away; a later entry can still fail the list. When the list is a member that comes
// again, its later member replaces the earlier one, and `restart` is called before it so that
// the consumer drops what it took of the earlier one.
template <class T>
struct KeepEntries {
  size_t keep = SIZE_MAX;
  void* consumer = nullptr;
  void (*consume)(void* consumer, Entry<T>& entry) = nullptr;
  void (*restart)(void* consumer) = nullptr;
};

// Customisation point: specialise for a record whose form the field list cannot express.
// A specialisation provides either or both of:
//   static void encode(Writer&, const T&);
//   static Result<> decode(Reader&, T&);  // from the text, with decodeFields (decode.hpp)
// A direction left out is served by the field list.
template <class T>
struct Codec;

// The two entry points that every encoding and decoding of a value goes through (codec.hpp,
// decode.hpp), declared here so that a record header can name them below.
class Writer;
template <class T>
void encode(Writer& w, const T& value);
template <class T>
Result<> decodeValue(Reader& in, T& out);

}  // namespace platform::json

// A record's encoder and decoder compiled once: its header says TARN_JSON_EXTERN_CODEC(R),
// so that the files including it call the two functions instead of compiling them, and one
// source file of its library says TARN_JSON_CODEC(R) where both templates' bodies are seen
// (decode.hpp). Compiled anew in every file, the field lists' code of a record and of all the
// records nested in it was a good part of the build. Both at global scope.
#define TARN_JSON_EXTERN_CODEC(R)                                                                  \
  extern template void platform::json::encode<R>(platform::json::Writer&, const R&);               \
  extern template platform::Result<> platform::json::decodeValue<R>(platform::json::Reader&, R&);
#define TARN_JSON_CODEC(R)                                                                         \
  template void platform::json::encode<R>(platform::json::Writer&, const R&);                      \
  template platform::Result<> platform::json::decodeValue<R>(platform::json::Reader&, R&);
