// Decoding JSON text into records and generic values. Unknown keys are ignored, missing
// keys leave fields empty, null leaves optional values absent, and a type mismatch is an
// error naming the record and key. Parser exceptions never leave this module.
// Text is decoded by walking it with the Reader straight into the fields; only Any, RawJSON
// and Codec<T> members with a document form get a document, of their own value alone.
// Our choices: a RawJSON member holds the value re-written compactly (same meaning, keys
// sorted), as from a parsed document; keys match exactly; of duplicated keys the last wins,
// a record's whole.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json/codec.hpp"
#include "platform/json/reader.hpp"

namespace platform::json {

// Decodes a parsed document into a value of a supported type.
template <class T>
Result<> decodeValue(const nlohmann::json& doc, T& out);
// The same, walking the text: the next value of the reader.
template <class T>
Result<> decodeValue(Reader& in, T& out);

// Pieces of the field-list decoder for Codec<T> specialisations: every declared key of a
// record except `skipKey`, and one key of an object into `out` (a missing key leaves it as
// it is; a type mismatch names record.key).
template <class T>
Result<> decodeFields(const nlohmann::json& doc, T& record, std::string_view skipKey = {});
template <class M>
Result<> decodeMember(const nlohmann::json& object, std::string_view record, std::string_view key,
                      M& out);

// The whole text is one JSON value; trailing text is an error.
Result<nlohmann::json> parse(std::string_view text);
// The first JSON value of the text; what follows it is not examined. Empty text fails
// with an end-of-input error.
Result<nlohmann::json> parseFirst(std::string_view text);
// Generic decoding: like parse, but every number becomes a double (the jq input, api --json).
Result<nlohmann::json> parseGeneric(std::string_view text);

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

// The whole text is one JSON value of type T; trailing text is an error.
template <class T>
Result<T> unmarshal(std::string_view text);

}  // namespace platform::json

#include "platform/json/decode_impl.hpp"
