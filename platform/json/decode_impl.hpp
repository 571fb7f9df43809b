// Template bodies of decode.hpp: the decoder's dispatch on the target's type and the walk
// over a record's field list, both reading the text. Included by decode.hpp only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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

Error mismatchText(std::string got, std::string_view want);
Error inMember(Error error, std::string_view record, std::string_view key);

Error mismatch(Kind kind, std::string_view want);

Result<int64_t> decodeSigned(const Number& n, int64_t min, int64_t max);
Result<uint64_t> decodeUnsigned(const Number& n, uint64_t max);
// The reader's next value re-written compactly, its syntax checked and nothing more.
Result<std::string> rawText(Reader& in);
// The document of the reader's next value, for the members that keep one.
Result<Document> parseValue(Reader& in);

// Reads over the value a mismatch was found at and fails with the mismatch (or with the
// syntax error found reading over it).
Result<> skipMismatch(Reader& in, Kind kind, std::string_view want);
bool isSyntaxError(const Error& error);

template <class T>
concept HasReaderCodec = requires(Reader& in, T& v) { Codec<T>::decode(in, v); };

}  // namespace detail

namespace detail {

struct NoCustomKeys {
  Result<bool> operator()(std::string_view) const { return false; }
};

// Members whose value failed to decode, each error waiting until the whole object has been
// read: a later duplicate key may still replace the value, and the one reported is the
// first in the field list's order (a map's: in key order), as a document's walk finds it.
class PendingMembers {
 public:
  // Takes one member's outcome; a syntax error comes back at once.
  Result<> settle(size_t index, std::string_view key, Result<> decoded) {
    if (decoded && members_.empty()) return {};
    return settleRest(index, key, std::move(decoded));
  }
  Result<> result() {
    if (members_.empty()) return {};
    return first();
  }

 private:
  Result<> settleRest(size_t index, std::string_view key, Result<> decoded);
  Result<> first();
  struct Member {
    size_t index;  // in the field list; custom keys come after it
    std::string key;
    Error error;
  };
  std::vector<Member> members_;
};

// The field list of T as a table searched by key, each entry decoding its own member. The
// table holds no pointer: its keys sit in one character array and a member's decoder is
// chosen by index. In a position-independent program every page of pointers in static data
// is written by the loader, and so copied, at each start; there is one such table per record.
template <class T>
struct FieldTable {
  static constexpr auto list = jsonFields(static_cast<const T*>(nullptr));
  static constexpr size_t size = std::tuple_size_v<decltype(list.list)>;
  static constexpr size_t npos = size;

  struct Entry {
    uint32_t offset;  // of the key in the layout's text
    uint32_t length;
    bool decoded;  // false for Written::Never
  };

  static constexpr size_t textSize = []<size_t... I>(std::index_sequence<I...>) {
    return (size_t{0} + ... + std::get<I>(list.list).key.size());
  }(std::make_index_sequence<size>{});

  // The keys side by side, and each entry's place among them, laid out in one walk.
  static constexpr auto layout = []<size_t... I>(std::index_sequence<I...>) {
    struct {
      std::array<char, textSize> text{};
      std::array<Entry, size> entries{};
    } out;
    uint32_t at = 0;
    auto put = [&](size_t i, std::string_view key, Written written) {
      out.entries[i] = Entry{at, static_cast<uint32_t>(key.size()), written != Written::Never};
      for (char c : key) out.text[at++] = c;
    };
    (put(I, std::get<I>(list.list).key, std::get<I>(list.list).written), ...);
    return out;
  }(std::make_index_sequence<size>{});

  static std::string_view keyAt(size_t i) {
    const Entry& e = layout.entries[i];
    return {layout.text.data() + e.offset, e.length};
  }

  template <size_t I>
  static Result<> decodeAt(Reader& in, T& record, bool repeated) {
    constexpr auto f = std::get<I>(list.list);
    constexpr std::string_view name = list.record;
    auto& member = record.*(f.member);
    // A repeated key replaces what the earlier one gave, as in a parsed document.
    if (repeated) member = {};
    return decodeMember(in, name, f.key, member);
  }

  static Result<> decode(size_t i, Reader& in, T& record, bool repeated) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      Result<> out;
      (void)((i == I && (out = decodeAt<I>(in, record, repeated), true)) || ...);
      return out;
    }(std::make_index_sequence<size>{});
  }

  // Keys mostly come in the order of the list, so the search starts after the last match.
  static size_t find(std::string_view key, size_t& next) {
    for (size_t k = 0; k < size; ++k) {
      size_t i = next + k < size ? next + k : next + k - size;
      if (layout.entries[i].decoded && keyAt(i) == key) {
        next = i + 1 < size ? i + 1 : 0;
        return i;
      }
    }
    return npos;
  }
};

// The elements of the array the reader is at, into `out`; given a budget (a KeepEntries),
// only the first entries it keeps are built and handed to its consumer.
template <class V, class Keep>
Result<> decodeEntries(Reader& in, V& out, const Keep* budget) {
  out.clear();
  // The first failing element is the error; the rest are only read over.
  Result<> first;
  size_t keep = SIZE_MAX;
  if constexpr (!std::is_null_pointer_v<Keep>) keep = budget->keep;
  size_t at = 0;
  TRY(in.array([&]() -> Result<> {
    if (!first) return in.skip();
    out.emplace_back();
    if (at++ >= keep) return in.skip();
    auto decoded = decodeValue(in, out.back());
    if (decoded) {
      if constexpr (!std::is_null_pointer_v<Keep>) {
        if (budget->consume != nullptr) budget->consume(budget->consumer, out.back());
      }
      return {};
    }
    if (isSyntaxError(decoded.error())) return decoded;
    first = std::move(decoded);
    return {};
  }));
  return first;
}

// A list with a budget, as decodeValue decodes one without.
template <class T>
Result<> decodeKept(Reader& in, List<T>& out, const KeepEntries<T>& keep) {
  const Kind kind = TRY(in.peek());
  if (kind == Kind::Null) {
    TRY(in.null());
    out.reset();
    return {};
  }
  if (!out.has_value()) out.emplace();
  if (kind != Kind::Array) return skipMismatch(in, kind, "list");
  return decodeEntries(in, *out, &keep);
}

// The object of a record with jsonFields: `custom(key)` is asked first for each key, and
// `member(index, repeated)` decodes the value of the field list's entry `index`.
template <class T, class Custom, class Member>
Result<> decodeObject(Reader& in, Custom& custom, Member& member) {
  using Table = FieldTable<T>;
  Kind kind = TRY(in.peek());
  if (kind == Kind::Null) return in.null();  // null leaves a record as it is
  constexpr std::string_view name = Table::list.record;
  if (kind != Kind::Object) return skipMismatch(in, kind, name);
  size_t next = 0;
  std::bitset<Table::size> seen;
  PendingMembers pending;
  TRY(in.object([&](std::string_view key) -> Result<> {
    Result<bool> handled = custom(key);
    if (handled && !*handled) {
      size_t index = Table::find(key, next);
      if (index == Table::npos) return in.skip();
      bool repeated = seen.test(index);
      seen.set(index);
      return pending.settle(index, key, member(index, repeated));
    }
    return pending.settle(Table::size, key, handled ? Result<>() : fail(std::move(handled).error()));
  }));
  return pending.result();
}

template <class T>
Result<> decodeText(std::string_view text, T& out, bool whole) {
  Reader in(text);
  auto decoded = decodeValue(in, out);
  // A failed value has still been read whole, so trailing text is checked either way: a
  // syntax error wins over a mismatch, as parsing first would have it.
  if (whole && (decoded || !isSyntaxError(decoded.error()))) TRY(in.end());
  return decoded;
}

}  // namespace detail

// Whatever the target, a value that fails to decode for any reason but a syntax error has
// been read over whole, so that decoding can go on after it.
template <class T>
Result<> decodeValue(Reader& in, T& out) {
  using namespace detail;
  if constexpr (HasReaderCodec<T>) {
    return Codec<T>::decode(in, out);
  } else if constexpr (std::same_as<T, Any>) {
    if (TRY(in.peek()) == Kind::Null) {
      TRY(in.null());
      out = Any();
    } else {
      out = Any(TRY(parseValue(in)));
    }
  } else if constexpr (std::same_as<T, RawJSON>) {
    out.text = TRY(rawText(in));
  } else if constexpr (std::same_as<T, nlohmann::json>) {
    out = TRY(parseValue(in)).take();
  } else if constexpr (HasFields<T>) {
    return decodeFields(in, out);
  } else {
    Kind kind = TRY(in.peek());
    if (kind == Kind::Null) {
      TRY(in.null());
      if constexpr (IsOptional<T>::value) {
        out.reset();
      } else if constexpr (std::is_arithmetic_v<T>) {
        out = 0;
      } else {
        out.clear();  // strings, lists and maps
      }
      return {};
    }
    if constexpr (IsOptional<T>::value) {
      if (!out.has_value()) out.emplace();
      return decodeValue(in, *out);
    } else if constexpr (std::same_as<T, bool>) {
      if (kind != Kind::Boolean) return skipMismatch(in, kind, "boolean");
      out = TRY(in.boolean());
    } else if constexpr (std::is_integral_v<T>) {
      if (kind != Kind::Number) return skipMismatch(in, kind, "integer");
      Number n = TRY(in.number());
      if constexpr (std::is_signed_v<T>) {
        out = static_cast<T>(
            TRY(decodeSigned(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())));
      } else {
        out = static_cast<T>(TRY(decodeUnsigned(n, std::numeric_limits<T>::max())));
      }
    } else if constexpr (std::is_floating_point_v<T>) {
      if (kind != Kind::Number) return skipMismatch(in, kind, "number");
      out = static_cast<T>(TRY(in.number()).asDouble());
    } else if constexpr (std::same_as<T, std::string>) {
      if (kind != Kind::String) return skipMismatch(in, kind, "string");
      return in.string(out);
    } else if constexpr (IsVector<T>::value) {
      if (kind != Kind::Array) return skipMismatch(in, kind, "list");
      return decodeEntries<T, std::nullptr_t>(in, out, nullptr);
    } else if constexpr (IsStringMap<T>::value) {
      if (kind != Kind::Object) return skipMismatch(in, kind, "object");
      out.clear();
      PendingMembers pending;
      TRY(in.object([&](std::string_view key) -> Result<> {
        typename T::mapped_type v{};
        auto decoded = decodeValue(in, v);
        if (decoded) out.insert_or_assign(std::string(key), std::move(v));
        return pending.settle(0, key, std::move(decoded));
      }));
      return pending.result();
    } else {
      static_assert(unsupported<T>, "no JSON form for this type: give it jsonFields or a Codec");
    }
  }
  return {};
}

template <class M>
Result<> decodeMember(Reader& in, std::string_view record, std::string_view key, M& out) {
  auto decoded = decodeValue(in, out);
  if (!decoded) return fail(detail::inMember(std::move(decoded).error(), record, key));
  return {};
}

template <class T, class Custom>
Result<> decodeFields(Reader& in, T& record, Custom&& custom) {
  auto member = [&](size_t index, bool repeated) {
    return detail::FieldTable<T>::decode(index, in, record, repeated);
  };
  return detail::decodeObject<T>(in, custom, member);
}

template <class T>
Result<> decodeFields(Reader& in, T& record) {
  return decodeFields(in, record, detail::NoCustomKeys{});
}

template <class T>
Result<> decodeFirst(std::string_view text, T& out) {
  return detail::decodeText(text, out, false);
}

template <class T>
Result<> decodeFirst(std::string_view text, List<T>& out, const KeepEntries<T>& keep) {
  Reader in(text);
  return detail::decodeKept(in, out, keep);
}

template <class R, class T>
Result<> decodeFirst(std::string_view text, R& out, List<T> R::*items, const KeepEntries<T>& keep) {
  static_assert(!detail::HasReaderCodec<R>, "the record's own decoding would not keep the entries");
  using Table = detail::FieldTable<R>;
  size_t kept = Table::npos;
  size_t at = 0;
  auto match = [&](const auto& f) {
    if constexpr (std::same_as<decltype(f.member), List<T> R::*>) {
      if (f.member == items) kept = at;
    }
    ++at;
  };
  std::apply([&](const auto&... f) { (match(f), ...); }, Table::list.list);
  if (kept == Table::npos) return fail("json: the kept list is no field of " + std::string(Table::list.record));
  Reader in(text);
  detail::NoCustomKeys none;
  auto member = [&](size_t index, bool repeated) -> Result<> {
    if (index != kept) return Table::decode(index, in, out, repeated);
    auto& list = out.*items;
    if (repeated) {
      // The later member replaces the earlier one, and so does what the consumer took of it.
      list.reset();
      if (keep.restart != nullptr) keep.restart(keep.consumer);
    }
    auto decoded = detail::decodeKept(in, list, keep);
    if (!decoded) return fail(detail::inMember(std::move(decoded).error(), Table::list.record, Table::keyAt(index)));
    return {};
  };
  return detail::decodeObject<R>(in, none, member);
}

template <class T>
Result<T> unmarshal(std::string_view text) {
  T out{};
  TRY(detail::decodeText(text, out, true));
  return out;
}

}  // namespace platform::json
