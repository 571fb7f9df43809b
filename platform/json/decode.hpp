// Decoding JSON text into records and generic values. Unknown keys are ignored, missing
// keys leave fields empty, null leaves optional values absent, and a type mismatch is an
// error naming the record and key. Parser exceptions never leave this module.
// Our choices: a RawJSON member holds the value re-written compactly (same meaning, keys
// sorted), since the parsed document no longer has the text; keys match exactly.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json/codec.hpp"

namespace platform::json {

// Decodes a parsed document into a value of a supported type.
template <class T>
Result<> decodeValue(const nlohmann::json& doc, T& out);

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

template <class T>
Result<T> unmarshal(std::string_view text) {
  T out{};
  TRY(decodeValue(TRY(parse(text)), out));
  return out;
}

}  // namespace platform::json

#include "platform/json/decode_impl.hpp"
