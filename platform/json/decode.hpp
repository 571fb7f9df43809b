// Decoding JSON text into records and generic values. Unknown keys are ignored, missing
// keys leave fields empty, null leaves optional values absent, and a type mismatch is an
// error naming the record and key. Parser exceptions never leave this module.
// Typed values are decoded on one path: the Reader walks the text straight into the fields,
// custom record forms included (Codec<T>::decode(Reader&, T&)). Documents are built only
// for what is generic by nature: Any members and parse* below (api, jq input). Skipping an
// unknown key's value and capturing a RawJSON member check only the syntax; a number that
// fits no double fails only where it is converted (typed fields, Any, parse*).
// Our choices: a RawJSON member holds the value re-written compactly (keys in the text's
// order, numbers with their own digits); keys match exactly; of duplicated keys the last
// wins, a record's whole.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json/codec.hpp"
#include "platform/json/document.hpp"
#include "platform/json/reader.hpp"

namespace platform::json {

// Decodes the reader's next value into a value of a supported type.
template <class T>
Result<> decodeValue(Reader& in, T& out);

// The whole text is one JSON value; trailing text is an error. Memory running out while the
// document is built throws std::bad_alloc, with what was built already freed.
Result<Document> parse(std::string_view text);
// The first JSON value of the text; what follows it is not examined. Empty text fails
// with an end-of-input error.
Result<Document> parseFirst(std::string_view text);
// Generic decoding: like parse, but every number becomes a double (the jq input, api --json).
Result<Document> parseGeneric(std::string_view text);

// Pieces for Codec<T> specialisations that read the text (static Result<> decode(Reader&, T&)):
// the object of a record with jsonFields, where `custom(key)` (returning Result<bool>) is
// asked first for each key and answers true when it has read the value itself; and one
// value into a member, a type mismatch naming record.key. Such a decode, failing for any
// reason but a syntax error, must still have read its value whole (these pieces do), as
// the decoding goes on after it.
template <class T>
Result<> decodeFields(Reader& in, T& record);
template <class T, class Custom>
Result<> decodeFields(Reader& in, T& record, Custom&& custom);
template <class M>
Result<> decodeMember(Reader& in, std::string_view record, std::string_view key, M& out);

// The first JSON value of the text into `out`; what follows it is not examined. Empty text
// fails with the end-of-input error.
template <class T>
Result<> decodeFirst(std::string_view text, T& out);

// decodeFirst into a list, or into a record whose member `items` is the list, building only
// the entries `keep` names (see KeepEntries). A record decoded so has no Codec of its own.
template <class T>
Result<> decodeFirst(std::string_view text, List<T>& out, const KeepEntries<T>& keep);
template <class R, class T>
Result<> decodeFirst(std::string_view text, R& out, List<T> R::*items, const KeepEntries<T>& keep);

// The whole text is one JSON value of type T; trailing text is an error.
template <class T>
Result<T> unmarshal(std::string_view text);

}  // namespace platform::json

#include "platform/json/decode_impl.hpp"
