// The upload against the loopback stand-in of the data server->
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <system_error>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/sdk/service_settings.h"
#include "telemetry/data_server_stand_in.h"
#include "telemetry/log_mgr.h"
#include "telemetry/zr_tools.h"
#include "telemetry/zrrbi_manager.h"
#include "telemetry/zrrbi_mgr.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSign = "0123456789abcdef0123456789abcdef";

// The values of a record line.
std::vector<std::string> Values(const std::string& line) {
  // Starts with one empty value, so "a" gives one entry, and a line that ends in a separator gives
  // a final empty one.
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\x01') out.emplace_back();
    else out.back().push_back(c);
  }
  return out;
}

// Shared setup for tests that send real uploads to the loopback server. The server lives for the
// whole suite, while settings, player id and hooks are set or restored around each test.
class Upload : public ::testing::Test {
 protected:
  // One server for the suite: stopping one waits out the client's kept-alive
  // connection.
  static void SetUpTestSuite() {
    // Reads the project settings once, before any test watches the log.
    engine::Application::Version();
    server = new ZR::DataServerStandIn(kSign);
    server->Start();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // The server is shared, so what earlier tests sent has to go before this one counts or indexes
    // anything.
    server->Clear();
    sdk::ServiceSettings::Set(sdk::keys::TelemetryUrl, server->BaseAddress());
    sdk::ServiceSettings::Set(sdk::keys::TelemetrySign, kSign);
    LogMgr::Instance().playerId.Set("1234");
  }
  void TearDown() override {
    // Has to come first: uploads run in the background, and one still under way would otherwise
    // meet the cleared hooks and settings below.
    EXPECT_TRUE(ZRRBIMgr::Instance().WaitIdle(std::chrono::seconds(20)));
    LogMgr::Instance().playerId.Set("");
    ZRRBIMgr::StartThread = nullptr;
    // With no hook set, ZRTools::IP goes back to reading the system's interfaces.
    ZRTools::Interfaces = nullptr;
    sdk::ServiceSettings::Reset();
    // No secret reaches the log, whatever the test did.
    for (const std::string& text : log.Texts()) EXPECT_THAT(text, Not(HasSubstr(kSign)));
  }
  // A failed ASSERT returns from this helper only, so the test body goes on after a timeout,
  // already marked as failed.
  void Idle() { ASSERT_TRUE(ZRRBIMgr::Instance().WaitIdle(std::chrono::seconds(20))); }

  static inline ZR::DataServerStandIn* server = nullptr;
  // A fixture object is built for each test, so every test starts with its own empty sink.
  engine::CaptureSink log;
};

TEST_F(Upload, SignedQueryCarriesDatePlayerAndTokenOnly) {
  LogMgr::Instance().HeartRequest();
  Idle();
  ASSERT_EQ(server->Accepted(), 1);
  const std::string query = server->Queries().at(0);
  // date=<ticks>&playerID=%31%32%33%34&token=<md5 of ticks&1234&sign>
  const size_t player = query.find("&playerID=");
  // "date=" is five characters long, so the ticks run from index 5 up to the player parameter.
  const std::string date = query.substr(5, player - 5);
  EXPECT_EQ(query.substr(0, 5), "date=");
  // The token is the MD5 of the raw values joined by &, with the signing constant last. The player
  // id is percent-encoded in the query but plain in the hash, and the constant appears only in the
  // hash.
  EXPECT_EQ(query.substr(player), "&playerID=%31%32%33%34&token=" + ZRTools::Encrypt(date + "&1234&" + kSign));
  EXPECT_THAT(query, Not(HasSubstr("sign")));
  const auto record = server->Records().at(0);
  EXPECT_EQ(record.Model, "playerHeart");
  // Positions count from zero: 5 is stepnumid and 9 is roleid.
  EXPECT_EQ(Values(record.Line).at(5), "b1000");
  EXPECT_EQ(Values(record.Line).at(9), "1234");
  EXPECT_THAT(log.Texts(), Contains(" 打点发送成功 "));
}

TEST_F(Upload, NoPlayerIdStopsTheUploadButNotTheLine) {
  LogMgr::Instance().playerId.Set("");
  // The general part can still be built without a player; its roleid just reads "null".
  EXPECT_EQ(Values(LogMgr::Instance().CreateGeneralMsg()->ToString()).at(9), "null");
  LogMgr::Instance().HeartRequest();
  Idle();
  EXPECT_THAT(log.Texts(), Contains("登录信息id获取失败"));
  EXPECT_TRUE(server->Queries().empty());
}

TEST_F(Upload, EventRecordsCarryTheirStepCodesAndValues) {
  // With no interfaces the address lookup answers "null", which makes the ip value of the login
  // record the same on every machine.
  ZRTools::Interfaces = [] { return std::vector<NetworkInterfaceInfo>{}; };  // no interface up
  LogMgr& m = LogMgr::Instance();
  m.LogPvefight(3, 7, 1, LogLevelType::Enter);
  m.LogPvefight(3, 7, 1, LogLevelType::None);
  m.LogPvefight(3, 7, 0, LogLevelType::Leave);
  m.LogAdvertiseMent("gold");
  m.LoginRequest("Alice", 100, -5);
  m.CreateRoleRequest();
  Idle();
  // Grouping by model makes the arrival order harmless for models sent once; for the three fights
  // only counts and sizes are compared.
  std::map<std::string, std::vector<std::vector<std::string>>> byModel;
  for (const auto& r : server->Records()) byModel[r.Model].push_back(Values(r.Line));
  // Records may arrive in any order; the stage codes are counted.
  ASSERT_EQ(byModel["pvefight"].size(), 3u);
  std::multiset<std::string> codes;
  for (const auto& v : byModel["pvefight"]) codes.insert(v.at(5));
  EXPECT_EQ(codes, (std::multiset<std::string>{"B4110", "B4110", "B4120"}));
  // Fifteen general values plus the seven that the fight record appends.
  EXPECT_EQ(byModel["pvefight"][0].size(), 15u + 7u);
  ASSERT_EQ(byModel["advertise"].size(), 1u);
  EXPECT_EQ(byModel["advertise"][0].at(5), "B5100");
  EXPECT_EQ(byModel["advertise"][0].at(15), "gold");
  ASSERT_EQ(byModel["login"].size(), 1u);
  const auto& login = byModel["login"][0];
  // Skips the fifteen general values and leaves rolename, ip, valueamount and gold.
  EXPECT_EQ(std::vector<std::string>(login.begin() + 15, login.end()),
            (std::vector<std::string>{"Alice", "null", "100", "-5"}));
  EXPECT_EQ(login.at(5), "2050");
  EXPECT_EQ(login.at(7), "101");
  ASSERT_EQ(byModel["rolebuild"].size(), 1u);
  EXPECT_EQ(byModel["rolebuild"][0].at(5), "3025");
  EXPECT_EQ(byModel["rolebuild"][0].back(), "");  // the line ends with a separator
}

TEST_F(Upload, OnlyResultCodeOneIsLoggedAsSent) {
  server->SetReply(R"({"resultCode":0,"resultMessage":"no"})");
  LogMgr::Instance().HeartRequest();
  Idle();
  // The server took the request, yet nothing is logged: success is judged by the resultCode in the
  // reply and not by delivery.
  EXPECT_EQ(server->Accepted(), 1);
  EXPECT_TRUE(log.Texts().empty());
  // An unreachable server: the helper's "Send  " line and nothing more.
  sdk::ServiceSettings::Set(sdk::keys::TelemetryUrl, "http://127.0.0.1:1/ZR_Game_Data_ServerKTPW/");
  LogMgr::Instance().HeartRequest();
  Idle();
  // The first upload logged nothing, so this single line belongs to the second.
  ASSERT_EQ(log.Texts().size(), 1u);
  EXPECT_THAT(log.Texts()[0], ::testing::StartsWith("Send  "));
}

TEST_F(Upload, AWrongSigningConstantIsRejectedByTheServer) {
  // Only the client's setting changes. The server was built with kSign, so the token no longer
  // matches what it expects.
  sdk::ServiceSettings::Set(sdk::keys::TelemetrySign, "ffffffffffffffffffffffffffffffff");
  LogMgr::Instance().HeartRequest();
  Idle();
  EXPECT_EQ(server->Accepted(), 0);
  EXPECT_EQ(server->Rejected(), 1);
}

TEST_F(Upload, AThreadThatCannotStartIsLoggedAndDropped) {
  // Throws the kind of error std::thread raises when the system has no thread to give.
  ZRRBIMgr::StartThread = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  LogMgr::Instance().HeartRequest();
  // The wait would time out if the dropped upload still counted as pending.
  Idle();
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].Level, engine::LogLevel::Error);
  EXPECT_THAT(log.Texts()[0], HasSubstr("std::system_error"));
  EXPECT_TRUE(server->Queries().empty());
}

// Drives the heartbeat component with a hand-stepped clock. It does not use the fixture, so it has
// to restore the player id, the hook and the time scale itself.
TEST(Heartbeat, EveryThirtySecondsOfScaledTimeWhileAPlayerIsKnown) {
  auto world = engine::Engine::CreateManual();
  int beats = 0;
  ZRRBIMgr::StartThread = [&](std::function<void()>) { ++beats; };  // counts uploads, sends none
  auto object = engine::SceneObject::Create("Telemetry");
  auto heart = object->AddComponent<ZRRBIManager>();
  auto seconds = [&](int s) {
    // One step is 100 milliseconds, so ten make a second.
    for (int i = 0; i < s * 10; ++i) world->Step(100.0f);
  };
  seconds(40);  // no player yet: nothing gathers
  EXPECT_EQ(beats, 0);
  EXPECT_EQ(heart->CurrentTime, 0.0f);
  LogMgr::Instance().playerId.Set("p1");
  seconds(29);
  EXPECT_EQ(beats, 0);
  // Now 31 seconds have been counted. Checking a second before and a second after the mark leaves
  // room for rounding in the summed steps.
  seconds(2);
  EXPECT_EQ(beats, 1);
  seconds(30);
  EXPECT_EQ(beats, 2);
  // Clearing the id pauses the count; setting it resumes from where it was.
  seconds(20);
  LogMgr::Instance().playerId.Set("");
  seconds(60);
  EXPECT_EQ(beats, 2);
  LogMgr::Instance().playerId.Set("p1");
  // Before the pause 81 seconds had been counted, 21 of them since the second beat; 11 more make
  // 32 and bring the third. Had the count restarted, 11 would not be enough.
  seconds(11);
  EXPECT_EQ(beats, 3);
  // A paused game sends nothing.
  engine::Time::SetTimeScale(0.0f);
  // At normal speed this stretch would bring three more beats.
  seconds(90);
  EXPECT_EQ(beats, 3);
  // The time scale is global, so leaving it at zero would stop the clock for tests that run later.
  engine::Time::SetTimeScale(1.0f);
  LogMgr::Instance().playerId.Set("");
  // The hook refers to the local beats, so it must not outlive this test.
  ZRRBIMgr::StartThread = nullptr;
}

}  // namespace
