/*
 * Checks the JSON envelope against exact expected text, first around a real heartbeat line and
 * then with hand-made strings for escaping, order and empty content. The model and list fields are
 * filled directly, and the output depends on nothing else.
 */
#include "telemetry/model_log_one.h"

#include <gtest/gtest.h>

#include <memory>

#include "telemetry/mo_log.h"

namespace {

TEST(ModelLogOne, EnvelopeOfAHeartbeatLineByteForByte) {
  MoLog_PlayerHeart heart;
  heart.logGeneral = std::make_shared<ZR::MoLogGeneral>();
  heart.logGeneral->time = "2025-03-03 14:05:09";
  heart.logGeneral->version = "1.0.2";
  heart.logGeneral->module = "playerHeart";
  heart.logGeneral->gamechannel = "101";
  heart.logGeneral->roleid = "1234";
  heart.logGeneral->factionid = "0";
  heart.logGeneral->grade = "0";
  heart.logGeneral->timezone = "UTC+8";

  ZR::ModelLogOne one;
  one.model = "playerHeart";
  // The step code was not set above; ToString supplies the b1000 seen in the expected text.
  one.list.push_back(heart.ToString());
  EXPECT_EQ(ZR::ModelLogOne::EnvelopeJson(one),
            R"([{"model":"playerHeart","list":["2025-03-03 14:05:09\u0001null\u00011.0.2)"
            R"(\u0001playerHeart\u0001null\u0001b1000\u0001null\u0001101\u0001null\u00011234)"
            R"(\u00010\u00010\u0001null\u00010\u0001UTC+8"]}])");
}

TEST(ModelLogOne, UnicodeTextIsWrittenAsUtf8AndControlsAreEscaped) {
  struct Case { const char* text; const char* json; };
  // The slash and 0x7f must come out unchanged: JSON requires escapes only for the quote, the
  // backslash and bytes below 0x20.
  const Case kCases[] = {
      {"勇者\x01" "Ünïcode", "\"勇者\\u0001Ünïcode\""},
      {"quote\" back\\ slash/", R"("quote\" back\\ slash/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\x1f\x7f", "\"\\u001f\x7f\""},
      {"", R"("")"},
  };
  for (const Case& c : kCases) {
    ZR::ModelLogOne one;
    one.model = "login";
    one.list = {c.text};
    EXPECT_EQ(one.ToJson(), std::string(R"({"model":"login","list":[)") + c.json + "]}")
        << c.json;
  }
}

TEST(ModelLogOne, ListKeepsEveryLineInOrder) {
  ZR::ModelLogOne one;
  // An envelope that was never filled is still valid JSON, with an empty name and an empty list.
  EXPECT_EQ(ZR::ModelLogOne::EnvelopeJson(one), R"([{"model":"","list":[]}])");
  one.model = "advertise";
  one.list = {"a", "b"};
  EXPECT_EQ(one.ToJson(), R"({"model":"advertise","list":["a","b"]})");
}

}  // namespace
