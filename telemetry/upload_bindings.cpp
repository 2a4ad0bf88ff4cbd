// The telemetry upload as script code sees it: "LogMgr" with its Instance,
// the player id and the event operations, "ZRRBIMgr" with PutLog, the
// heartbeat component "ZRRBIManager", "ZRTools" with "ZRTools.address", and
// the ordered "RequestDataMap" that MakeToken and genUrlParas read.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/reflect/builder.h"
#include "telemetry/log_mgr.h"
#include "telemetry/zr_tools.h"
#include "telemetry/zrrbi_manager.h"
#include "telemetry/zrrbi_mgr.h"

namespace {

// The managers live for the whole run; script code holds them without
// owning them.
template <class T>
std::shared_ptr<T> Unowned(T& instance) {
  // Aliasing an empty shared_ptr gives a pointer that is not null but has no owner and no deleter.
  // Dropping the last copy destroys nothing, which is right only for objects that outlive every
  // script reference.
  return std::shared_ptr<T>(std::shared_ptr<T>(), &instance);
}

// Only an absent value becomes nil; empty text that is present stays a string.
reflect::Value TextOrNil(const std::optional<std::string>& text) {
  return text ? reflect::Value::String(*text) : reflect::Value();
}

// A nil map reads as an empty one: no token, no query.
const RequestDataMap& Map(const std::shared_ptr<RequestDataMap>& map) {
  // Static, so the returned reference stays valid after the call. For a real map, the caller must
  // keep its shared_ptr alive while it uses the reference.
  static const RequestDataMap empty;
  return map ? *map : empty;
}

}  // namespace

QUILL_REFLECT(LogMgr, "LogMgr") {
  t.StaticProperty("Instance", [] { return Unowned(LogMgr::Instance()); });
  // playerId is an object with Get and Set and not a plain string, so it is exposed through a pair
  // of accessors and not as a field.
  t.Property(
      "playerId", [](const LogMgr& m) { return m.playerId.Get(); },
      [](LogMgr& m, std::string id) { m.playerId.Set(std::move(id)); });
  t.Method("LoginRequest", &LogMgr::LoginRequest);
  t.Method("CreateRoleRequest", &LogMgr::CreateRoleRequest);
  t.Method("HeartRequest", &LogMgr::HeartRequest);
  t.Method("LogPvefight", &LogMgr::LogPvefight);
  t.Method("LogAdvertiseMent", &LogMgr::LogAdvertiseMent);
  t.Method("CreateGeneralMsg", &LogMgr::CreateGeneralMsg);
  t.Method("GetModellLogOneJson", [](LogMgr& m, std::shared_ptr<ZR::ModelLogOne> one) {
    // The method takes a reference, so nil has to be stopped before the pointer is followed.
    if (!one) throw std::invalid_argument("modelLogOne is nil");
    return m.GetModellLogOneJson(*one);
  });
}

QUILL_REFLECT(ZRRBIMgr, "ZRRBIMgr") {
  t.StaticProperty("Instance", [] { return Unowned(ZRRBIMgr::Instance()); });
  t.Method("PutLog", &ZRRBIMgr::PutLog);
}

QUILL_REFLECT(ZRRBIManager, "ZRRBIManager") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("TotalTime", &ZRRBIManager::TotalTime);
  // Time gathered towards the next heartbeat; it stands still while no player id is set.
  t.Field("CurrentTime", &ZRRBIManager::CurrentTime);
}

QUILL_REFLECT(RequestDataMap, "RequestDataMap") {
  t.Constructor<>();
  // Calls Set, so adding a key that is already there replaces its value and raises no error.
  t.Method("Add", [](RequestDataMap& m, std::string key, std::string value) { m.Set(std::move(key), std::move(value)); });
  t.Method("Remove", [](RequestDataMap& m, const std::string& key) { return m.Remove(key); });
  t.Method("Get", [](const RequestDataMap& m, const std::string& key) -> reflect::Value {
    const std::string* value = m.Find(key);
    // A missing key gives nil, while a key stored with empty text gives an empty string, so
    // scripts can tell the two apart.
    return value ? reflect::Value::String(*value) : reflect::Value();
  });
  t.Method("Clear", &RequestDataMap::Clear);
  t.Property("Count", [](const RequestDataMap& m) { return static_cast<int32_t>(m.Count()); });
}

QUILL_REFLECT(ZRTools::address, "ZRTools.address") {
  t.Value("IPv4", ZRTools::address::IPv4);
  t.Value("IPv6", ZRTools::address::IPv6);
}

QUILL_REFLECT(ZRTools, "ZRTools") {
  t.Static();
  // Both a nil and an empty map give nil. The shared_ptr parameter keeps the map alive until the
  // token is made.
  t.StaticMethod("MakeToken", [](std::shared_ptr<RequestDataMap> map) { return TextOrNil(ZRTools::MakeToken(Map(map))); });
  t.StaticMethod("Encrypt", [](const std::string& input) { return ZRTools::Encrypt(input); });
  t.StaticMethod("genUrlParas", [](std::shared_ptr<RequestDataMap> map) { return TextOrNil(ZRTools::genUrlParas(Map(map))); });
  t.StaticMethod("UrlEncode", [](const std::string& str) { return ZRTools::UrlEncode(str); });
  t.StaticMethod("GetNowTimeInSecond", &ZRTools::GetNowTimeInSecond);
  // Nil means that IPv6 was asked for and is not supported; when no address is found the answer is
  // the text "null".
  t.StaticMethod("IP", [](ZRTools::address fam) { return TextOrNil(ZRTools::IP(fam)); });
}
