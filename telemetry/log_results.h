// Replies of the telemetry data server, read from JSON by member name.
//
// Reading rules: a member that is absent or null keeps its default; a member
// of the wrong JSON type, or a number that does not fit its field, makes the
// whole read fail with std::invalid_argument naming the member, as does text
// that is not JSON or is not an object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZR {

class OperationResult {
 public:
  virtual ~OperationResult() = default;
  OperationResult() = default;
  OperationResult(const OperationResult&) = default;
  OperationResult& operator=(const OperationResult&) = default;

  /// 1 means success to the uploader.
  int32_t resultCode = 0;
  std::string resultMessage;
  /// Any JSON value, kept as its compact JSON text; empty when absent.
  std::string data;

  static OperationResult FromJson(std::string_view json);
};

class ScorePlayer_One {
 public:
  std::string playerID;
  std::string name;
  int32_t rank = 0;
  double score = 0.0;

  static ScorePlayer_One FromJson(std::string_view json);
};

class StageScoreResult : public OperationResult {
 public:
  std::vector<ScorePlayer_One> rankList;
  ScorePlayer_One selfRank;

  static StageScoreResult FromJson(std::string_view json);
};

class LoginResult {
 public:
  std::string sign;
  int64_t userid = 0;
  int64_t currency = 0;

  static LoginResult FromJson(std::string_view json);
};

}  // namespace ZR
