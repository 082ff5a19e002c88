#pragma once
// JSON over nlohmann-json. Other tools' text is untrusted: documents are parsed strictly and
// nesting is capped, so no walk of a parsed value can overflow the stack. The compact writer is our
// own: sorted keys, "/" escaped as "\/", integral numbers as integers.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

using Json = nlohmann::json;

inline constexpr int kMaxJsonDepth = 512;

// A document whose top level is an object or an array. Absent for anything else: a scalar,
// a syntax error, nesting deeper than kMaxJsonDepth, invalid UTF-8 inside a string, or a number
// that is not finite (such as 1e400).
std::optional<Json> parseJsonDocument(std::string_view text);
// The same document read through nlohmann's parser callback `filter`, which may leave values out as
// they are read (so that a long array need not stand whole); absent as above.
std::optional<Json> parseJsonDocument(std::string_view text, const Json::parser_callback_t& filter);
// The same rules, but any JSON value is accepted at the top level.
std::optional<Json> parseJsonValue(std::string_view text);

// The elements of a document whose top level is an array, each handed to `visit` (which may move
// from it) as soon as it is parsed and then dropped: memory holds one element, not the whole array.
// False when the text is not such a document under the rules of parseJsonDocument; the elements
// before the fault have been visited then.
bool forEachArrayElement(std::string_view text, const std::function<void(Json& element)>& visit);

// Compact JSON text: no white space, object keys in byte order, "/" written as "\/", control
// characters escaped, other characters unescaped, finite whole numbers of magnitude below 2^53
// (and every integer value) as integers, other finite numbers in shortest round-trip form,
// non-finite numbers as null, invalid UTF-8 replaced by U+FFFD.
std::string writeJsonCompact(const Json& value);

// Whether parseJsonValue of writeJsonCompact's text of the value gives the value back, types and
// all, so that a reader holding the value need not parse its text again: false when the nesting
// passes kMaxJsonDepth, or the value holds a number that would come back as another type (a whole
// or non-finite float, a non-negative signed integer), a string or key of invalid UTF-8, or a
// discarded or binary value. Linear in the value.
bool readsBackAsItself(const Json& value);
// The length of writeJsonCompact's text of the value, counted without writing it.
std::size_t compactJsonSize(const Json& value);
// writeJsonCompact's text of the value appended to `out`, which is grown only as far as it must
// (reserve compactJsonSize for a text of exactly its size).
void appendJsonCompact(std::string& out, const Json& value);
// Pieces of the writer for other writers of JSON text.
void appendJsonString(std::string& out, std::string_view text);
void appendJsonNumber(std::string& out, double value);

// The text that the body of a JSON string (what stands between its quotes) stands for, read
// forgivingly, as text cut from another tool's raw files needs: every escape JSON knows is decoded
// (an unpaired surrogate as U+FFFD), and what JSON would refuse (an unknown escape, a control
// character, a backslash at the end) is kept as written. Linear in the body.
std::string decodedJsonStringBody(std::string_view body);

// Convenience accessors that never throw: the member's value when it has that type.
const Json* jsonMember(const Json& object, std::string_view key);
std::optional<std::string> jsonString(const Json& object, std::string_view key);
std::optional<double> jsonNumber(const Json& object, std::string_view key);
std::optional<bool> jsonBool(const Json& object, std::string_view key);

}  // namespace tolva
