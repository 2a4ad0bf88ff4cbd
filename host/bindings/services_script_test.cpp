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
#include "telemetry/telemetry.h"

namespace HotDll {
namespace {

using namespace quillrun::testing;
using ::testing::Contains;
using ::testing::HasSubstr;

class ServicesScript : public ::testing::Test {
 protected:
  void SetUp() override { world = engine::Engine::CreateManual(); }
  void TearDown() override {
    EXPECT_TRUE(ZRRBIMgr::Instance().WaitIdle(std::chrono::seconds(20)));
    LogMgr::Instance().playerId.Set("");
    sdk::ServiceSettings::Reset();
    MainScript::Appdomain.reset();
  }

  void Load(const std::string& body) {
    domain = std::shared_ptr<quillrun::AppDomain>(
        LoadDomain(Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}})));
    MainScript::Appdomain = domain;
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  std::string Text(const char* name, std::vector<reflect::Value> args = {}) {
    return Run(name, std::move(args)).AsString();
  }
  // Steps frames until the probe answers something other than nil.
  reflect::Value WaitFor(const char* probe) {
    for (int i = 0; i < 2000 && Run(probe).IsNil(); ++i) {
      world->Step(16.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Run(probe);
  }

  std::unique_ptr<engine::Engine> world;
  std::shared_ptr<quillrun::AppDomain> domain;
  engine::CaptureSink log;
};

TEST_F(ServicesScript, TelemetryHelpersAndTheUploadFromScript) {
  ZR::DataServerStandIn server("00112233445566778899aabbccddeeff");
  server.Start();
  sdk::ServiceSettings::Set(sdk::keys::TelemetryUrl, server.BaseAddress());
  sdk::ServiceSettings::Set(sdk::keys::TelemetrySign, "00112233445566778899aabbccddeeff");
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
  EXPECT_EQ(Text("Tools"), "%31%32%33%34 date=1&playerID=2&token=t true nil true string");
  auto heart = engine::SceneObject::Create("Telemetry")->AddComponent<ZRRBIManager>();
  EXPECT_EQ(Text("Send", {reflect::Value::Object(heart)}), "p-9 p-9 101 UTC");
  for (int i = 0; i < 70; ++i) world->Step(16.0f);  // just over one second: one heartbeat
  ASSERT_TRUE(ZRRBIMgr::Instance().WaitIdle(std::chrono::seconds(20)));
  std::multiset<std::string> models;
  for (const auto& r : server.Records()) models.insert(r.Model);
  EXPECT_EQ(models, (std::multiset<std::string>{"playerHeart", "pvefight"}));
}

}  // namespace
}  // namespace HotDll
