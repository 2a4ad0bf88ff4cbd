/*
 * Checks the text that telemetry records turn into, byte for byte, along with the helper that
 * writes "null" for missing text. The two MoLogGeneral tests fix the fifteen shared values and
 * their order. The event tests can therefore take the general line as a given prefix and compare
 * just what a record appends to it. Records hold the general part through a shared pointer, which
 * must be set before ToString is called.
 */
#include "telemetry/mo_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "telemetry/flog_utils.h"

namespace {

// Test lines are written with ␁ standing for the U+0001 separator.
std::string Line(std::string readable) {
  // In UTF-8 the mark is three bytes long and shrinks to one, so the search can resume at the same
  // position: the byte now there is U+0001, which cannot match the mark again.
  const std::string mark = "\u2401";
  for (size_t at = readable.find(mark); at != std::string::npos; at = readable.find(mark, at))
    readable.replace(at, mark.size(), 1, '\x01');
  return readable;
}

// The general part as the uploader fills it for player 1234 at UTC+8.
std::shared_ptr<ZR::MoLogGeneral> General(const std::string& module, const std::string& step) {
  // appkey, normversion, serverId, userid and deviceid stay unset here and come out as "null";
  // rolelevel stays 0.
  auto general = std::make_shared<ZR::MoLogGeneral>();
  general->time = "2025-03-03 14:05:09";
  general->version = "1.0.2";
  general->module = module;
  general->stepnumid = step;
  general->gamechannel = "101";
  general->roleid = "1234";
  general->factionid = "0";
  general->grade = "0";
  general->timezone = "UTC+8";
  return general;
}

TEST(FLogUtils, NullMarksOnlyMissingOrEmptyText) {
  EXPECT_EQ(ZR::FLogUtils::GetString(""), "null");
  EXPECT_EQ(ZR::FLogUtils::GetString(static_cast<const char*>(nullptr)), "null");
  EXPECT_EQ(ZR::FLogUtils::GetString(std::string()), "null");
  // Blanks count as text. Only a null pointer or zero length gives the marker, so nothing is
  // trimmed.
  EXPECT_EQ(ZR::FLogUtils::GetString(" "), " ");
  EXPECT_EQ(ZR::FLogUtils::GetString("\t\n"), "\t\n");
  // In a finished line, a value that really reads "null" looks the same as a missing one.
  EXPECT_EQ(ZR::FLogUtils::GetString("null"), "null");
  EXPECT_EQ(ZR::FLogUtils::GetString("玩家"), "玩家");

  std::string builder = "a";
  ZR::FLogUtils::AppendSplit(builder);
  EXPECT_EQ(builder, std::string("a\x01", 2));
}

TEST(MoLogGeneral, EmptyPartIsFifteenNullsAndZeroLevel) {
  ZR::MoLogGeneral general;
  // The eleventh value is rolelevel, a number, so it prints 0 where the unset texts print "null".
  EXPECT_EQ(general.ToString(),
            Line("null␁null␁null␁null␁null␁null␁null␁null␁null␁null␁0␁null␁null␁null␁null"));
}

TEST(MoLogGeneral, ValuesKeepTheirFieldOrder) {
  ZR::MoLogGeneral general;
  // Each field gets a value of its own, so swapping any two of them in ToString changes the line.
  general.time = "t";
  general.appkey = "ak";
  general.version = "v";
  general.module = "m";
  general.normversion = "nv";
  general.stepnumid = "s";
  general.serverId = "sv";
  general.gamechannel = "gc";
  general.userid = "u";
  general.roleid = "r";
  general.rolelevel = -7;
  general.factionid = "f";
  general.deviceid = "d";
  general.grade = "g";
  general.timezone = "UTC-5";
  EXPECT_EQ(general.ToString(), Line("t␁ak␁v␁m␁nv␁s␁sv␁gc␁u␁r␁-7␁f␁d␁g␁UTC-5"));
}

TEST(MoLog_PlayerHeart, HeartbeatLineMatchesTheReferenceBytes) {
  MoLog_PlayerHeart heart;
  heart.logGeneral = General("playerHeart", "");
  // The literal is split wherever a digit follows a separator, because a \x escape takes in every
  // hex digit after it: "\x011" would be read as one character, not as U+0001 and "1".
  const std::string expected =
      "2025-03-03 14:05:09\x01null\x01" "1.0.2\x01playerHeart\x01null\x01"
      "b1000\x01null\x01" "101\x01null\x01" "1234\x01" "0\x01" "0\x01null\x01" "0\x01UTC+8";
  EXPECT_EQ(heart.ToString(), expected);
  // ToString fills the step code into the general part itself, so other holders of the same object
  // see "b1000" afterwards.
  EXPECT_EQ(heart.logGeneral->stepnumid, "b1000");
}

TEST(EventRecords, LinesAppendTheirFieldsAfterTheGeneralPart) {
  auto general = General("m", "s");
  // Taken once, before any record is printed: the comparisons below hold only while no record
  // changes the general part they share.
  const std::string g = general->ToString();

  MoLog_login login;
  login.MoLogGeneral = general;
  login.rolename = "Alice";
  login.ip = "A";
  login.valueamount = 100;
  login.gold = 5000;
  EXPECT_EQ(login.ToString(), g + Line("␁Alice␁A␁100␁5000"));

  MoLog_RoleCreate create;
  create.logGeneral = general;
  create.gender = 1;
  // The record line closes with a separator, so splitting it gives an empty last value after the
  // gender.
  EXPECT_EQ(create.ToString(), g + Line("␁null␁1␁"));

  ZR::MoLog_pvefight fight;
  fight.MoLogGeneral = general;
  fight.chapterid = "3";
  fight.stageid = "12";
  fight.type = "1";
  fight.level = "1";
  fight.result = "0";
  fight.score = -1;
  // stepNum was not set and prints as the second 0; the first 0 is the text in result.
  EXPECT_EQ(fight.ToString(), g + Line("␁3␁12␁1␁1␁0␁0␁-1"));

  ZR::MoLog_advertisement ad;
  ad.MoLogGeneral = general;
  ad.type = "gold";
  EXPECT_EQ(ad.ToString(), g + Line("␁gold"));

  ZR::MoLog_RealName real;
  real.MoLogGeneral = general;
  EXPECT_EQ(real.ToString(), g + Line("␁null"));

  ZR::MoLog_item item;
  item.MoLogGeneral = general;
  item.itemtypeid = "2";
  item.itemid = "905";
  item.quantity = 3;
  item.vip = " ";
  item.action = -1;
  item.total = 12;
  // causeid and subcauseid are unset and print "null", while the single blank in vip is kept.
  EXPECT_EQ(item.ToString(), g + Line("␁2␁905␁null␁3␁ ␁null␁-1␁12"));
}

TEST(EventRecords, NumbersPrintInFullWithSign) {
  MoLog_login login;
  login.MoLogGeneral = std::make_shared<ZR::MoLogGeneral>();
  const std::string g = login.MoLogGeneral->ToString();
  struct Case { int32_t amount; int64_t gold; const char* tail; };
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int
  // literal. 8589934592 is 2 to the power 33, so gold would print as 0 if it were cut to 32 bits.
  const Case kCases[] = {
      {0, -5000, "␁null␁null␁0␁-5000"},
      {-2147483647 - 1, 8589934592, "␁null␁null␁-2147483648␁8589934592"},
      {2147483647, INT64_MIN, "␁null␁null␁2147483647␁-9223372036854775808"},
  };
  for (const Case& c : kCases) {
    login.valueamount = c.amount;
    login.gold = c.gold;
    EXPECT_EQ(login.ToString(), g + Line(c.tail)) << c.tail;
  }
}

TEST(EventRecords, SeparatorInsideAValueIsNotEscaped) {
  ZR::MoLog_advertisement ad;
  ad.MoLogGeneral = std::make_shared<ZR::MoLogGeneral>();
  ad.type = Line("a␁b");
  const std::string line = ad.ToString();
  // The last four bytes are separator, a, separator, b: a reader that splits the line gets two
  // values from the one type field.
  EXPECT_EQ(line.substr(line.size() - 4), Line("␁a␁b"));
}

TEST(EventRecords, RecordWithoutGeneralPartCannotMakeALine) {
  // With no general part set, ToString must throw instead of following the null pointer.
  EXPECT_THROW(MoLog_login().ToString(), std::logic_error);
  EXPECT_THROW(MoLog_RoleCreate().ToString(), std::logic_error);
  EXPECT_THROW(MoLog_PlayerHeart().ToString(), std::logic_error);
  EXPECT_THROW(ZR::MoLog_item().ToString(), std::logic_error);
}

TEST(EventRecords, TextFormIsTheVirtualConversion) {
  auto general = General("login", "2050");
  MoLog_login login;
  login.MoLogGeneral = general;
  // The call through the base reference reaches the record's own ToString only if that overrides
  // the virtual one; a method that merely hid it would give a different line here.
  const ZR::MoLogBase& base = login;
  EXPECT_EQ(base.ToString(), login.ToString());
  const ZR::MoLogBase& asBase = *general;
  EXPECT_EQ(asBase.ToString(), general->ToString());
}

}  // namespace
