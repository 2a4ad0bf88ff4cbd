// Telemetry records as script code sees them: "ZR.FLogUtils", "ZR.MoLogBase",
// "ZR.MoLogGeneral", the event records (MoLog_login, MoLog_RoleCreate and
// MoLog_PlayerHeart in the global namespace, the others under "ZR"), the
// envelope "ZR.ModelLogOne", the reply shapes and the five enumerations.
// Every record answers ToString with its line.
#include <memory>
#include <string>
#include <string_view>

#include "platform/reflect/builder.h"
#include "telemetry/flog_utils.h"
#include "telemetry/log_enums.h"
#include "telemetry/log_results.h"
#include "telemetry/model_log_one.h"
#include "telemetry/mo_log.h"

// In each enumeration the string is the name script code uses. Renaming a C++ enumerator leaves
// scripts working, while changing the string breaks them.
QUILL_REFLECT(LogLevelType, "LogLevelType") {
  t.Value("None", LogLevelType::None);
  t.Value("Enter", LogLevelType::Enter);
  t.Value("Leave", LogLevelType::Leave);
}

QUILL_REFLECT(CurrLevelType, "CurrLevelType") {
  t.Value("None", CurrLevelType::None);
  t.Value("Fail", CurrLevelType::Fail);
  t.Value("Victory", CurrLevelType::Victory);
}

QUILL_REFLECT(AdvertisementType, "AdvertisementType") {
  t.Value("None", AdvertisementType::None);
  t.Value("Gold", AdvertisementType::Gold);
  t.Value("Step", AdvertisementType::Step);
}

// Each name is tied to its enumerator, so the order of these lines sets no numeric value.
QUILL_REFLECT(LogItemType, "LogItemType") {
  t.Value("Use", LogItemType::Use);
  t.Value("None", LogItemType::None);
  t.Value("Add", LogItemType::Add);
}

// The spelling of the type name is part of what scripts refer to and has to stay as it is in both
// places.
QUILL_REFLECT(ItemChnageType, "ItemChnageType") {
  t.Value("None", ItemChnageType::None);
  t.Value("StageSelect", ItemChnageType::StageSelect);
  t.Value("Reward", ItemChnageType::Reward);
  t.Value("Attack", ItemChnageType::Attack);
}

QUILL_REFLECT(ZR::FLogUtils, "ZR.FLogUtils") {
  t.Static();
  // Script texts are values, not builders: AppendSplit gives the text with
  // the separator appended.
  t.StaticMethod("AppendSplit", [](std::string builder) {
    // The parameter is taken by value, so the in-place append changes this copy alone and the
    // result has to be returned: "a" comes back as "a" followed by U+0001.
    ZR::FLogUtils::AppendSplit(builder);
    return builder;
  });
  t.StaticMethod("GetString", [](const reflect::Value& text) {
    // Nil is tested first and passed on as a null pointer, for which GetString answers "null", the
    // same as for empty text. Other values are read as text.
    return text.IsNil() ? ZR::FLogUtils::GetString(nullptr) : ZR::FLogUtils::GetString(std::string_view(text.AsString()));
  });
}

QUILL_REFLECT(ZR::MoLogBase, "ZR.MoLogBase") {
  t.Constructor<>();
  t.Field("moduleName", &ZR::MoLogBase::moduleName);
  // Registered on the base alone. A member pointer to a virtual method still dispatches on the
  // object, so a login record called through this entry gives its own line.
  t.Method("ToString", &ZR::MoLogBase::ToString);
}

QUILL_REFLECT(ZR::MoLogGeneral, "ZR.MoLogGeneral") {
  using G = ZR::MoLogGeneral;
  // Naming the base is what gives this type moduleName and ToString, which are not listed again
  // below; the event records rely on the same.
  t.Base<ZR::MoLogBase>();
  t.Constructor<>();
  // The fields are listed in the order of the line, but that order is set by ToString in C++;
  // moving an entry here does not move its value.
  t.Field("time", &G::time);
  t.Field("appkey", &G::appkey);
  t.Field("version", &G::version);
  t.Field("module", &G::module);
  t.Field("normversion", &G::normversion);
  t.Field("stepnumid", &G::stepnumid);
  t.Field("serverId", &G::serverId);
  t.Field("gamechannel", &G::gamechannel);
  t.Field("userid", &G::userid);
  t.Field("roleid", &G::roleid);
  // The one number among the fifteen: left alone it prints 0, where an unset text prints "null".
  t.Field("rolelevel", &G::rolelevel);
  t.Field("factionid", &G::factionid);
  t.Field("deviceid", &G::deviceid);
  t.Field("grade", &G::grade);
  t.Field("timezone", &G::timezone);
}

QUILL_REFLECT(MoLog_login, "MoLog_login") {
  t.Base<ZR::MoLogBase>();
  t.Constructor<>();
  // Holds the shared general part. It must be set before ToString, which throws std::logic_error
  // without it.
  t.Field("MoLogGeneral", &MoLog_login::MoLogGeneral);
  t.Field("rolename", &MoLog_login::rolename);
  t.Field("ip", &MoLog_login::ip);
  t.Field("valueamount", &MoLog_login::valueamount);
  // Wider than valueamount: amounts such as 8589934592 must get through without being cut to 32
  // bits.
  t.Field("gold", &MoLog_login::gold);
}

QUILL_REFLECT(MoLog_RoleCreate, "MoLog_RoleCreate") {
  t.Base<ZR::MoLogBase>();
  t.Constructor<>();
  // Here and in MoLog_PlayerHeart the general part is called logGeneral, while the other event
  // records call it MoLogGeneral; a script has to use the name that belongs to the record.
  t.Field("logGeneral", &MoLog_RoleCreate::logGeneral);
  t.Field("rolename", &MoLog_RoleCreate::rolename);
  t.Field("gender", &MoLog_RoleCreate::gender);
}

QUILL_REFLECT(MoLog_PlayerHeart, "MoLog_PlayerHeart") {
  t.Base<ZR::MoLogBase>();
  t.Constructor<>();
  // ToString on this record stores the step code "b1000" in the general part. A script that reuses
  // one general object for several records will find its stepnumid changed after a heartbeat line.
  t.Field("logGeneral", &MoLog_PlayerHeart::logGeneral);
}

QUILL_REFLECT(ZR::MoLog_pvefight, "ZR.MoLog_pvefight") {
  using R = ZR::MoLog_pvefight;
  t.Base<ZR::MoLogBase>();
  t.Constructor<>();
  t.Field("MoLogGeneral", &R::MoLogGeneral);
  t.Field("chapterid", &R::chapterid);
  t.Field("stageid", &R::stageid);
  t.Field("type", &R::type);
  t.Field("level", &R::level);
  t.Field("result", &R::result);
  // A number, like score: it prints 0 when unset, unlike the text fields above, which print
  // "null".
  t.Field("stepNum", &R::stepNum);
  t.Field("score", &R::score);
}

QUILL_REFLECT(ZR::MoLog_advertisement, "ZR.MoLog_advertisement") {
  t.Base<ZR::MoLogBase>();
  t.Constructor<>();
  t.Field("MoLogGeneral", &ZR::MoLog_advertisement::MoLogGeneral);
  t.Field("type", &ZR::MoLog_advertisement::type);
}

QUILL_REFLECT(ZR::MoLog_RealName, "ZR.MoLog_RealName") {
  t.Base<ZR::MoLogBase>();
  t.Constructor<>();
  t.Field("MoLogGeneral", &ZR::MoLog_RealName::MoLogGeneral);
  // Left empty, it still takes its place in the line as "null", so the number of values stays the
  // same.
  t.Field("type", &ZR::MoLog_RealName::type);
}

QUILL_REFLECT(ZR::MoLog_item, "ZR.MoLog_item") {
  using R = ZR::MoLog_item;
  t.Base<ZR::MoLogBase>();
  t.Constructor<>();
  t.Field("MoLogGeneral", &R::MoLogGeneral);
  t.Field("itemtypeid", &R::itemtypeid);
  t.Field("itemid", &R::itemid);
  t.Field("causeid", &R::causeid);
  t.Field("quantity", &R::quantity);
  t.Field("vip", &R::vip);
  t.Field("subcauseid", &R::subcauseid);
  // Signed: an action of -1 is printed with its sign.
  t.Field("action", &R::action);
  t.Field("total", &R::total);
}

QUILL_REFLECT(ZR::ModelLogOne, "ZR.ModelLogOne") {
  t.Constructor<>();
  t.Field("model", &ZR::ModelLogOne::model);
  // Each element is one complete record line; ToJson writes them in list order and escapes their
  // separators.
  t.Field("list", &ZR::ModelLogOne::list);
  t.Method("ToJson", &ZR::ModelLogOne::ToJson);
  // Static, so the envelope is passed as the argument; the result is the array text, while ToJson
  // gives the bare object.
  t.StaticMethod("EnvelopeJson", &ZR::ModelLogOne::EnvelopeJson);
}

QUILL_REFLECT(ZR::OperationResult, "ZR.OperationResult") {
  t.Constructor<>();
  t.Field("resultCode", &ZR::OperationResult::resultCode);
  t.Field("resultMessage", &ZR::OperationResult::resultMessage);
  t.Field("data", &ZR::OperationResult::data);
  t.StaticMethod("FromJson", [](std::string_view json) {
    // The C++ parser returns a plain value; it is moved into a shared object so that script code
    // can hold it by reference.
    return std::make_shared<ZR::OperationResult>(ZR::OperationResult::FromJson(json));
  });
}

QUILL_REFLECT(ZR::ScorePlayer_One, "ZR.ScorePlayer_One") {
  // Registered as a value type, so FromJson below is bound directly, without the shared wrapper
  // that the other replies use.
  t.ValueType();
  t.Constructor<>();
  t.Field("playerID", &ZR::ScorePlayer_One::playerID);
  t.Field("name", &ZR::ScorePlayer_One::name);
  t.Field("rank", &ZR::ScorePlayer_One::rank);
  t.Field("score", &ZR::ScorePlayer_One::score);
  t.StaticMethod("FromJson", &ZR::ScorePlayer_One::FromJson);
}

QUILL_REFLECT(ZR::StageScoreResult, "ZR.StageScoreResult") {
  // resultCode, resultMessage and data come from the base entry; only the ranking fields are added
  // here.
  t.Base<ZR::OperationResult>();
  t.Constructor<>();
  t.Field("rankList", &ZR::StageScoreResult::rankList);
  t.Field("selfRank", &ZR::StageScoreResult::selfRank);
  // The type needs its own FromJson: the base version builds a plain OperationResult, which has no
  // rankList or selfRank.
  t.StaticMethod("FromJson", [](std::string_view json) {
    return std::make_shared<ZR::StageScoreResult>(ZR::StageScoreResult::FromJson(json));
  });
}

// No base is registered here, so a script finds no resultCode on this reply, only the three fields
// below.
QUILL_REFLECT(ZR::LoginResult, "ZR.LoginResult") {
  t.Constructor<>();
  t.Field("sign", &ZR::LoginResult::sign);
  t.Field("userid", &ZR::LoginResult::userid);
  t.Field("currency", &ZR::LoginResult::currency);
  t.StaticMethod("FromJson", [](std::string_view json) {
    return std::make_shared<ZR::LoginResult>(ZR::LoginResult::FromJson(json));
  });
}
