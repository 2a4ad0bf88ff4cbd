/*
 * Turns telemetry records into single lines of separated values. An event record starts from the
 * line of its general part and appends its own values through Add, which puts the separator before
 * each value. The order of the Add calls is therefore the line format: moving, adding or dropping
 * one shifts every later value for whoever reads the line.
 */
#include "telemetry/mo_log.h"

#include <stdexcept>

#include "telemetry/flog_utils.h"

namespace {

using ZR::FLogUtils;

// Appends one separator and one value. Texts go through the null marker;
// numbers never do.
void Add(std::string& line, std::string_view text) {
  FLogUtils::AppendSplit(line);
  line += FLogUtils::GetString(text);
}

void Add(std::string& line, int64_t number) {
  FLogUtils::AppendSplit(line);
  // Zero is written as "0", unlike an empty text, which becomes "null".
  line += std::to_string(number);
}

std::string GeneralLine(const std::shared_ptr<ZR::MoLogGeneral>& general,
                        const char* record) {
  // `record` only names the type in the error, so the message tells which event was incomplete.
  if (!general) throw std::logic_error(std::string(record) + " has no general part");
  return general->ToString();
}

}  // namespace

namespace ZR {

std::string MoLogBase::ToString() const { return "ZR.MoLogBase"; }

std::string MoLogGeneral::ToString() const {
  // The first value goes in without a separator, so fifteen values have fourteen separators
  // between them.
  std::string line = FLogUtils::GetString(time);
  Add(line, appkey);
  Add(line, version);
  Add(line, module);
  Add(line, normversion);
  Add(line, stepnumid);
  Add(line, serverId);
  Add(line, gamechannel);
  Add(line, userid);
  Add(line, roleid);
  Add(line, int64_t{rolelevel});
  Add(line, factionid);
  Add(line, deviceid);
  Add(line, grade);
  Add(line, timezone);
  return line;
}

std::string MoLog_pvefight::ToString() const {
  // Inside this class the name MoLogGeneral means the pointer member, which hides the type of the
  // same name.
  std::string line = GeneralLine(MoLogGeneral, "MoLog_pvefight");
  Add(line, chapterid);
  Add(line, stageid);
  Add(line, type);
  Add(line, level);
  Add(line, result);
  Add(line, int64_t{stepNum});
  Add(line, int64_t{score});
  return line;
}

std::string MoLog_advertisement::ToString() const {
  std::string line = GeneralLine(MoLogGeneral, "MoLog_advertisement");
  Add(line, type);
  return line;
}

std::string MoLog_RealName::ToString() const {
  std::string line = GeneralLine(MoLogGeneral, "MoLog_RealName");
  Add(line, type);
  return line;
}

std::string MoLog_item::ToString() const {
  std::string line = GeneralLine(MoLogGeneral, "MoLog_item");
  Add(line, itemtypeid);
  Add(line, itemid);
  Add(line, causeid);
  Add(line, int64_t{quantity});
  Add(line, vip);
  Add(line, subcauseid);
  Add(line, int64_t{action});
  Add(line, int64_t{total});
  return line;
}

}  // namespace ZR

std::string MoLog_login::ToString() const {
  std::string line = GeneralLine(MoLogGeneral, "MoLog_login");
  Add(line, rolename);
  Add(line, ip);
  Add(line, int64_t{valueamount});
  // Already 64 bits wide, so it needs no widening like the value before it.
  Add(line, gold);
  return line;
}

std::string MoLog_RoleCreate::ToString() const {
  std::string line = GeneralLine(logGeneral, "MoLog_RoleCreate");
  Add(line, rolename);
  Add(line, int64_t{gender});
  // A bare separator leaves the last value truly empty; Add with an empty text would write "null"
  // there.
  FLogUtils::AppendSplit(line);
  return line;
}

std::string MoLog_PlayerHeart::ToString() const {
  // Checked before the write below, which goes through the pointer.
  if (!logGeneral) throw std::logic_error("MoLog_PlayerHeart has no general part");
  // Allowed in a const method because only the pointer is const, not what it points to. Anyone
  // sharing that general part sees the new step as well.
  logGeneral->stepnumid = "b1000";
  return logGeneral->ToString();
}
