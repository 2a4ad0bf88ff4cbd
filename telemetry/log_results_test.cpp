/*
 * Checks the reply readers with literal JSON: which members are read, which defaults remain and
 * which input is refused. No server is involved.
 */
#include "telemetry/log_results.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Member order differs from the read order and "extra" is unknown; neither matters. A null
// resultCode counts as absent.
TEST(OperationResult, ReadsMembersByNameAndKeepsDataAsJson) {
  auto r = ZR::OperationResult::FromJson(
      R"({"data":{"k":[1,"二"]},"resultMessage":"成功","resultCode":1,"extra":true})");
  EXPECT_EQ(r.resultCode, 1);
  EXPECT_EQ(r.resultMessage, "成功");
  EXPECT_EQ(r.data, R"({"k":[1,"二"]})");

  auto empty = ZR::OperationResult::FromJson(R"({"resultCode":null})");
  EXPECT_EQ(empty.resultCode, 0);
  EXPECT_EQ(empty.resultMessage, "");
  EXPECT_EQ(empty.data, "");
}

TEST(OperationResult, RefusesWhatIsNotSuchAReply) {
  // 4294967297 is 2^32 + 1 and would become a plausible 1 if it were cut to 32 bits instead of
  // refused.
  const char* kBad[] = {
      "",
      "not json",
      "[1]",
      R"({"resultCode":"1"})",
      R"({"resultCode":1.5})",
      R"({"resultCode":4294967297})",
      R"({"resultMessage":3})",
  };
  for (const char* text : kBad)
    EXPECT_THROW(ZR::OperationResult::FromJson(text), std::invalid_argument) << text;
}

TEST(StageScoreResult, ReadsRankListAndSelfRank) {
  auto r = ZR::StageScoreResult::FromJson(
      R"({"resultCode":1,"rankList":[{"playerID":"p1","name":"甲","rank":1,"score":99.5},)"
      R"({"playerID":"p2","rank":2,"score":7}],"selfRank":{"playerID":"me","rank":-1}})");
  EXPECT_EQ(r.resultCode, 1);
  ASSERT_EQ(r.rankList.size(), 2u);
  EXPECT_EQ(r.rankList[0].name, "甲");
  EXPECT_DOUBLE_EQ(r.rankList[0].score, 99.5);
  EXPECT_EQ(r.rankList[1].playerID, "p2");
  // The second player has no name, and its whole-number score must still be read as a double.
  EXPECT_EQ(r.rankList[1].name, "");
  EXPECT_DOUBLE_EQ(r.rankList[1].score, 7.0);
  EXPECT_EQ(r.selfRank.playerID, "me");
  // A negative number takes the signed branch of the integer reader.
  EXPECT_EQ(r.selfRank.rank, -1);

  EXPECT_THROW(ZR::StageScoreResult::FromJson(R"({"rankList":{}})"), std::invalid_argument);
  // The list itself is valid here; its entry is not an object.
  EXPECT_THROW(ZR::StageScoreResult::FromJson(R"({"rankList":[3]})"), std::invalid_argument);
}

TEST(LoginResult, ReadsSixtyFourBitNumbers) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would show. The currency lies below the 32-bit range.
  auto r = ZR::LoginResult::FromJson(
      R"({"sign":"ab12","userid":9007199254740993,"currency":-8589934592})");
  EXPECT_EQ(r.sign, "ab12");
  EXPECT_EQ(r.userid, 9007199254740993);
  EXPECT_EQ(r.currency, -8589934592);
  // One more than the largest int64_t.
  EXPECT_THROW(ZR::LoginResult::FromJson(R"({"userid":9223372036854775808})"),
               std::invalid_argument);
}

}  // namespace
