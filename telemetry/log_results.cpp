/*
 * Reads server replies into result objects, checking types and ranges strictly. Each FromJson
 * parses the text into a JSON object and then fills its fields through the Read overloads, which
 * all look members up with Member. Any failure throws before a result is returned, so callers
 * never see a half-filled one. Unknown members are ignored.
 */
#include "telemetry/log_results.h"

#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace ZR {
namespace {

using nlohmann::json;

[[noreturn]] void Fail(const char* member, const char* expected) {
  throw std::invalid_argument(std::string("member '") + member + "' is not " + expected);
}

json ParseObject(std::string_view text) {
  // Parsing without exceptions lets malformed text raise the same exception type as every other
  // refusal.
  json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) throw std::invalid_argument("reply is not JSON");
  if (!doc.is_object()) throw std::invalid_argument("reply is not a JSON object");
  return doc;
}

// The member, or nullptr when it is absent or null (the field keeps its default).
const json* Member(const json& object, const char* name) {
  // The returned pointer refers into the object, which must stay alive while it is used.
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

void Read(const json& object, const char* name, std::string& field) {
  const json* value = Member(object, name);
  if (value == nullptr) return;
  if (!value->is_string()) Fail(name, "a text");
  field = value->get<std::string>();
}

// The text and double overloads are exact non-template matches and win for their fields, so only
// integer fields come here.
template <typename Int>
void Read(const json& object, const char* name, Int& field) {
  const json* value = Member(object, name);
  if (value == nullptr) return;
  // Tested first because the library also counts unsigned numbers as integers. Read as int64_t,
  // 9223372036854775808 would turn negative and slip past the range check.
  if (value->is_number_unsigned()) {
    auto n = value->get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<Int>::max())) Fail(name, "in range");
    field = static_cast<Int>(n);
  } else if (value->is_number_integer()) {
    auto n = value->get<int64_t>();
    // Unsigned values were handled above, so this mainly guards the lower limit.
    if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max())
      Fail(name, "in range");
    field = static_cast<Int>(n);
  } else {
    // Reached by texts and fractions alike: 1.5 is refused, not rounded.
    Fail(name, "an integer");
  }
}

void Read(const json& object, const char* name, double& field) {
  const json* value = Member(object, name);
  if (value == nullptr) return;
  // Whole numbers pass too, so a score of 7 reads as 7.0.
  if (!value->is_number()) Fail(name, "a number");
  field = value->get<double>();
}

void ReadOperation(const json& doc, OperationResult& out) {
  Read(doc, "resultCode", out.resultCode);
  Read(doc, "resultMessage", out.resultMessage);
  // A text value keeps its JSON quotes in the dump.
  if (const json* data = Member(doc, "data")) out.data = data->dump();
}

ScorePlayer_One ReadPlayer(const json& doc, const char* member) {
  // Needed for nested values, where `member` names the place they came from. A null entry in
  // rankList fails here, while a null selfRank never arrives and keeps its defaults.
  if (!doc.is_object()) Fail(member, "an object");
  ScorePlayer_One out;
  Read(doc, "playerID", out.playerID);
  Read(doc, "name", out.name);
  Read(doc, "rank", out.rank);
  Read(doc, "score", out.score);
  return out;
}

}  // namespace

OperationResult OperationResult::FromJson(std::string_view text) {
  OperationResult out;
  ReadOperation(ParseObject(text), out);
  return out;
}

ScorePlayer_One ScorePlayer_One::FromJson(std::string_view text) {
  return ReadPlayer(ParseObject(text), "reply");
}

StageScoreResult StageScoreResult::FromJson(std::string_view text) {
  // Held in a local because the pointers from Member below refer into it.
  const json doc = ParseObject(text);
  StageScoreResult out;
  ReadOperation(doc, out);
  if (const json* list = Member(doc, "rankList")) {
    if (!list->is_array()) Fail("rankList", "an array");
    for (const json& entry : *list) out.rankList.push_back(ReadPlayer(entry, "rankList"));
  }
  if (const json* self = Member(doc, "selfRank")) out.selfRank = ReadPlayer(*self, "selfRank");
  return out;
}

LoginResult LoginResult::FromJson(std::string_view text) {
  const json doc = ParseObject(text);
  LoginResult out;
  Read(doc, "sign", out.sign);
  Read(doc, "userid", out.userid);
  Read(doc, "currency", out.currency);
  return out;
}

}  // namespace ZR
