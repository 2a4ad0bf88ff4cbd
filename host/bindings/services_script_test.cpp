// Script code calling the telemetry upload, the ads, the store login and the
// identity check through the full set-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/bindings/register_helpers.h"
#include "host/main_script.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"
#include "platform/sdk/service_settings.h"
#include "platform/sdk/simulated_ad_network.h"
#include "platform/sdk/simulated_store_login.h"
#include "services/services.h"
#include "telemetry/telemetry.h"

namespace HotDll {
namespace {

using namespace quillrun::testing;
using ::testing::Contains;
using ::testing::HasSubstr;

// Runs a test's Lua body as the class Probe in a full script domain, with an engine whose frames
// come from explicit Step calls. The managers and settings it touches are process-wide, so
// TearDown puts back what a test may have changed.
class ServicesScript : public ::testing::Test {
 protected:
  void SetUp() override { world = engine::Engine::CreateManual(); }
  void TearDown() override {
    // Uploads still under way are waited for first, because the lines below clear the player id,
    // the settings and the domain's global reference.
    EXPECT_TRUE(ZRRBIMgr::Instance().WaitIdle(std::chrono::seconds(20)));
    LogMgr::Instance().playerId.Set("");
    sdk::ServiceSettings::Reset();
    // This drops the global reference; the fixture's own `domain` member holds the script domain
    // until the fixture is destroyed.
    MainScript::Appdomain.reset();
  }

  // Puts the class declaration in front of `body`, so a test script can define functions on Probe
  // straight away. The domain is published as MainScript::Appdomain before the script runtime is
  // initialised with it.
  void Load(const std::string& body) {
    domain = std::shared_ptr<quillrun::AppDomain>(
        LoadDomain(Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}})));
    MainScript::Appdomain = domain;
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    // The look-up goes by name and argument count, so a call with the wrong number of arguments
    // also ends in the exception below instead of a null dereference.
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    // The instance is null because the probe functions are declared with a dot and take no self.
    return domain->Invoke(*m, nullptr, args);
  }
  std::string Text(const char* name, std::vector<reflect::Value> args = {}) {
    return Run(name, std::move(args)).AsString();
  }
  // Steps frames until the probe answers something other than nil; the
  // bound only keeps a broken test from hanging, nothing is timed.
  reflect::Value WaitFor(const char* probe) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Run(probe).IsNil() && std::chrono::steady_clock::now() < limit) {
      // Frames are stepped on the test's own thread, and the short sleep gives worker threads time
      // to produce their results.
      world->Step(16.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // After a time-out this is still nil, so the caller's comparison fails. The probe is called
    // many times over, so it must be a plain read without side effects.
    return Run(probe);
  }

  // Members are destroyed in reverse order, so the fixture lets go of the domain before the
  // engine.
  std::unique_ptr<engine::Engine> world;
  std::shared_ptr<quillrun::AppDomain> domain;
  engine::CaptureSink log;
};

TEST_F(ServicesScript, TelemetryHelpersAndTheUploadFromScript) {
  ZR::DataServerStandIn server("00112233445566778899aabbccddeeff");
  // The server is started before its base address is read for the settings. It and the client are
  // given the same signing key.
  server.Start();
  sdk::ServiceSettings::Set(sdk::keys::TelemetryUrl, server.BaseAddress());
  sdk::ServiceSettings::Set(sdk::keys::TelemetrySign, "00112233445566778899aabbccddeeff");
  // Tools covers the helpers without any network. Send sets the player id, shortens the heartbeat
  // interval to 1 and logs one event, so both the event and a heartbeat should reach the server.
  Load(R"(
function Probe.Tools()
  local m = RequestDataMap()
  m:Add("date", "1"); m:Add("playerID", "2"); m:Add("sign", "3")
  local token = ZRTools.MakeToken(m)
  m:Remove("sign"); m:Add("token", "t")
  return ZRTools.UrlEncode("1234") .. " " .. ZRTools.genUrlParas(m) .. " " .. tostring(token == ZRTools.Encrypt("1&2&3")) ..
         " " .. tostring(ZRTools.MakeToken(RequestDataMap())) .. " " .. tostring(ZRTools.GetNowTimeInSecond() > 1700000000) ..
         " " .. type(ZRTools.IP(ZRTools.address.IPv4))
end
function Probe.Send(heart)
  local mgr = LogMgr.Instance
  mgr.playerId = "p-9"
  heart.TotalTime = 1
  mgr:LogPvefight(1, 2, 1, LogLevelType.Leave)
  local g = mgr:CreateGeneralMsg()
  return mgr.playerId .. " " .. g.roleid .. " " .. g.gamechannel .. " " .. g.timezone:sub(1, 3)
end
)");
  // Even digits are percent-encoded ("1" is %31), a token equals the encryption of the map's
  // values joined with "&", and an empty map gives nil.
  EXPECT_EQ(Text("Tools"), "%31%32%33%34 date=1&playerID=2&token=t true nil true string");
  auto heart = engine::SceneObject::Create("Telemetry")->AddComponent<ZRRBIManager>();
  // The general message takes its roleid from the player id that the script has just set.
  EXPECT_EQ(Text("Send", {reflect::Value::Object(heart)}), "p-9 p-9 101 UTC");
  // 70 frames of 16 ms make 1120 ms, past the first heartbeat at one second and well before a
  // second one.
  for (int i = 0; i < 70; ++i) world->Step(16.0f);  // just over one second: one heartbeat
  ASSERT_TRUE(ZRRBIMgr::Instance().WaitIdle(std::chrono::seconds(20)));
  // A multiset ignores the order of arrival but still counts duplicates, so a second heartbeat
  // would fail the comparison.
  std::multiset<std::string> models;
  for (const auto& r : server.Records()) models.insert(r.Model);
  EXPECT_EQ(models, (std::multiset<std::string>{"playerHeart", "pvefight"}));
}

TEST_F(ServicesScript, AdsFromScriptCallBackOnTheMainThread) {
  sdk::SimulatedAdNetwork network;
  sdk::AdNetwork::SetCurrent(&network);
  // The manager is a singleton, so an ad left by earlier code is dropped. With no ad, the script's
  // first ShowADS must fail, which Probe.before records as "false".
  RewardAdMgr::Instance().m_ad = nullptr;
  // Start makes the failing call under pcall and then sets the manager up with its load and reward
  // callbacks. Loaded and Reward answer nil until their callback has run, which is what WaitFor
  // polls for.
  Load(R"(
function Probe.Start()
  local ok, err = pcall(function() RewardAdMgr.Instance:ShowADS() end)
  Probe.before = tostring(ok)
  local mgr = RewardAdMgr.Instance
  mgr:InitSDK()
  mgr:SetADSID("123")
  mgr:ADSLoadRewardCallBack(function() Probe.loads = (Probe.loads or 0) + 1 end)
  mgr:ADSRewardCallBack(function() Probe.reward = "rewarded " .. tostring(mgr:GetIsLoadSuccess()) end)
end
function Probe.Loaded() return Probe.loads end
function Probe.Show() RewardAdMgr.Instance:ShowADS() end
function Probe.Reward() return Probe.reward end
function Probe.State() return Probe.before .. " " .. RewardAdMgr.Instance.m_ad.ADSID .. " " .. Probe.loads end
)");
  Run("Start");
  EXPECT_EQ(WaitFor("Loaded"), reflect::Value::Int(1));
  Run("Show");
  EXPECT_EQ(WaitFor("Reward"), reflect::Value::String("rewarded true"));
  // These frames let the remaining load callbacks arrive: the count stood at 1 before the show and
  // is expected to be 3 in State.
  for (int i = 0; i < 5; ++i) world->Step(16.0f);
  // The ADSID is kept but the request still names the fixed code id.
  EXPECT_EQ(Text("State"), "false 123 3");
  EXPECT_EQ(network.Slots().back().CodeId, "901121593");
  // The ad is released before the network is detached, and the network is a local that dies with
  // this test, so neither global may keep pointing at it.
  RewardAdMgr::Instance().m_ad = nullptr;
  sdk::AdNetwork::SetCurrent(nullptr);
}

TEST_F(ServicesScript, StoreLoginFromScript) {
  sdk::SimulatedStoreLogin store;
  sdk::StoreLogin::SetCurrent(&store);
  // Login registers all three callbacks, including the one for the profile, so it has to run
  // before Profile does.
  Load(R"(
function Probe.Login()
  TapSdkMgr.InitSDK()
  TapSdkMgr.SetLoginCallBack(function(info) Probe.login = info.Code .. " " .. info.Msg end)
  TapSdkMgr.SetGetCurrentLoginCallBack(function(has) Probe.current = tostring(has) end)
  TapSdkMgr.SetGetUserInfoCallBack(function(info) Probe.profile = info.Code .. " " .. info.Msg .. " " .. LogMgr.Instance.playerId end)
  Probe.task = TapSdkMgr.LoginSDKAsync()
  TapSdkMgr.GetCurrentLogin()
end
function Probe.Profile() TapSdkMgr.GetUserInfoAsync() end
function Probe.LoginResult() return Probe.login end
function Probe.Current() return Probe.current end
function Probe.ProfileResult() return Probe.profile end
function Probe.TaskDone() return tostring(Probe.task.IsCompleted) end
)");
  Run("Login");
  // The login answer carries the name and avatar with empty ids; the ids are filled in by the
  // later profile request.
  EXPECT_EQ(WaitFor("LoginResult"), reflect::Value::String(
      R"(0 {"name":"Player","avatar":"https://avatar.invalid/1.png","openid":"","unionid":""})"));
  EXPECT_EQ(WaitFor("Current"), reflect::Value::String("true"));
  // The task is checked after the login callback has been seen, so it must be complete by now.
  EXPECT_EQ(Text("TaskDone"), "true");
  Run("Profile");
  // The trailing open-1001 is LogMgr's player id as read inside the callback, so the id was
  // already stored when the script was told.
  EXPECT_EQ(WaitFor("ProfileResult"), reflect::Value::String(
      R"(0 {"name":"Player","avatar":"https://avatar.invalid/1.png","openid":"open-1001","unionid":"union-1001"} open-1001)"));
  // The simulated login is flushed before it is detached and, as a local, destroyed.
  store.FlushWorker();
  sdk::StoreLogin::SetCurrent(nullptr);
}

// The callback records whether Probe.requesting was already false. Had it run inside Request, the
// flag would still be true and the answer would end in "false".
TEST_F(ServicesScript, IdentityCheckAnswersAScriptFunctionOnTheMainThread) {
  // No service configured: the one answer is the no-response text.
  Load(R"(
function Probe.Check()
  Probe.requesting = true
  VerifiedSDK.Request("A", "1", function(answer)
    Probe.answer = answer .. " " .. tostring(not Probe.requesting)
  end)
  Probe.requesting = false
end
function Probe.Answer() return Probe.answer end
function Probe.Valid()
  return tostring(VerifiedSDK.CheckValidationResult(nil, nil, nil, SslPolicyErrors.None)) ..
         tostring(VerifiedSDK.CheckValidationResult(nil, nil, nil, SslPolicyErrors.RemoteCertificateNameMismatch))
end
)");
  Run("Check");
  // The check's thread has handed its answer over; script code sees it only
  // once a frame runs.
  ASSERT_TRUE(VerifiedSDK::WaitIdle(std::chrono::seconds(20)));
  EXPECT_TRUE(Run("Answer").IsNil());
  EXPECT_EQ(WaitFor("Answer"), reflect::Value::String(std::string(VerifiedSDK::kNoResponse) + " true"));
  // A certificate without policy errors is accepted and one with a name mismatch is refused.
  EXPECT_EQ(Text("Valid"), "truefalse");
}

}  // namespace
}  // namespace HotDll
