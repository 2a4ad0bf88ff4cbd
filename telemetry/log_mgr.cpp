/*
 * Builds one telemetry record per player event and passes it on for upload. Each operation gets a
 * general part stamped with the current time and player id, adds its own values and calls Send,
 * which turns the record into a line, wraps it in a JSON envelope and gives it to ZRRBIMgr.
 * Nothing is kept here between calls except the player id.
 */
#include "telemetry/log_mgr.h"

#include <chrono>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "telemetry/detail/error_text.h"
#include "telemetry/local_clock.h"
#include "telemetry/zr_tools.h"
#include "telemetry/zrrbi_mgr.h"

namespace {

std::shared_ptr<ZR::MoLogGeneral> General(const std::string& module, const std::string& step) {
  auto general = LogMgr::Instance().CreateGeneralMsg();
  general->module = module;
  general->stepnumid = step;
  return general;
}

}  // namespace

std::shared_ptr<ZR::MoLogGeneral> LogMgr::CreateGeneralMsg() {
  // One reading serves both the time text and the zone, so the two agree even across a daylight
  // saving change.
  const auto now = std::chrono::system_clock::now();
  auto g = std::make_shared<ZR::MoLogGeneral>();
  g->time = ZR::LocalClock::DateTimeText(now);
  g->version = engine::Application::Version();
  g->gamechannel = "101";
  // Copied now; a later change of player does not alter this record. Texts not set here, such as
  // appkey and userid, appear as "null" in the line.
  g->roleid = playerId.Get();
  g->rolelevel = 0;
  g->factionid = "0";
  g->grade = "0";
  g->timezone = ZR::LocalClock::TimezoneText(ZR::LocalClock::OffsetSeconds(now));
  return g;
}

std::string LogMgr::GetModellLogOneJson(const ZR::ModelLogOne& modelLogOne) {
  return ZR::ModelLogOne::EnvelopeJson(modelLogOne);
}

// The module is also inside the general part, so callers pass the same name to General and to
// Send. The general part must be set first, or ToString throws.
void LogMgr::Send(ZR::MoLogBase& record, const std::string& module) {
  record.moduleName = module;
  ZR::ModelLogOne one;
  one.model = module;
  one.list.push_back(record.ToString());
  ZRRBIMgr::Instance().PutLog(GetModellLogOneJson(one));
}

void LogMgr::LoginRequest(const std::string& name, int32_t diamond, int32_t gold) {
  MoLog_login record;
  record.MoLogGeneral = General("login", "2050");
  record.rolename = name;
  // Without an address the text is empty and the line carries "null".
  record.ip = ZRTools::IP(ZRTools::address::IPv4).value_or("");
  record.valueamount = diamond;
  record.gold = gold;
  Send(record, "login");
}

void LogMgr::CreateRoleRequest() {
  try {
    MoLog_RoleCreate record;
    record.logGeneral = General("rolebuild", "3025");
    // The role name stays unset, so its place in the line reads "null".
    record.gender = 1;
    Send(record, "rolebuild");
  } catch (const std::exception& e) {
    engine::Debug::LogError("CreateRoleRequest" + ZR::detail::FullText(e));
  }
}

void LogMgr::HeartRequest() {
  MoLog_PlayerHeart record;
  record.logGeneral = General("playerHeart", "b1000");
  Send(record, "playerHeart");
}

void LogMgr::LogPvefight(int32_t chapterid, int32_t stageid, int32_t result, LogLevelType levelType) {
  ZR::MoLog_pvefight record;
  // Anything but Leave, None included, gets the entry code.
  record.MoLogGeneral = General("pvefight", levelType == LogLevelType::Leave ? "B4120" : "B4110");
  record.chapterid = std::to_string(chapterid);
  record.stageid = std::to_string(stageid);
  record.result = std::to_string(result);
  record.type = "1";
  record.level = "1";
  record.stepNum = 0;
  record.score = 0;
  Send(record, "pvefight");
}

void LogMgr::LogAdvertiseMent(const std::string& _type) {
  ZR::MoLog_advertisement record;
  record.MoLogGeneral = General("advertise", "B5100");
  record.type = _type;
  Send(record, "advertise");
}
