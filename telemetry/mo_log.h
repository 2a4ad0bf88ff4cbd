// Telemetry records: the general part shared by every event and the event
// records built on it. Each record turns into one line of values joined by
// U+0001 (see FLogUtils).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ZR {

/// Base of every record. `moduleName` names the record's module for the
/// upload envelope; it is not part of the line.
class MoLogBase {
 public:
  MoLogBase() = default;
  virtual ~MoLogBase() = default;
  MoLogBase(const MoLogBase&) = default;
  MoLogBase& operator=(const MoLogBase&) = default;

  /// The record's line. The base itself has no values and answers its type
  /// name, like any object without a text form of its own.
  virtual std::string ToString() const;

  std::string moduleName;
};

/// The fifteen values that open every record line, in line order.
class MoLogGeneral : public MoLogBase {
 public:
  std::string ToString() const override;

  std::string time;
  std::string appkey;
  std::string version;
  std::string module;
  std::string normversion;
  std::string stepnumid;
  std::string serverId;
  std::string gamechannel;
  std::string userid;
  std::string roleid;
  int32_t rolelevel = 0;
  std::string factionid;
  std::string deviceid;
  std::string grade;
  std::string timezone;
};

}  // namespace ZR

// The event records. Each holds its general part by pointer; a record without
// one cannot produce a line and its ToString throws std::logic_error.

class MoLog_login : public ZR::MoLogBase {
 public:
  std::string ToString() const override;

  std::shared_ptr<ZR::MoLogGeneral> MoLogGeneral;
  std::string rolename;
  std::string ip;
  int32_t valueamount = 0;
  int64_t gold = 0;
};

/// The only record whose line ends with a separator (an empty last value).
class MoLog_RoleCreate : public ZR::MoLogBase {
 public:
  std::string ToString() const override;

  std::shared_ptr<ZR::MoLogGeneral> logGeneral;
  std::string rolename;
  int32_t gender = 0;
};

/// The heartbeat: its line is the general part's, with `stepnumid` forced to
/// "b1000" (written into the held general part).
class MoLog_PlayerHeart : public ZR::MoLogBase {
 public:
  std::string ToString() const override;

  std::shared_ptr<ZR::MoLogGeneral> logGeneral;
};

namespace ZR {

class MoLog_pvefight : public MoLogBase {
 public:
  std::string ToString() const override;

  std::shared_ptr<ZR::MoLogGeneral> MoLogGeneral;
  std::string chapterid;
  std::string stageid;
  std::string type;
  std::string level;
  std::string result;
  int32_t stepNum = 0;
  int32_t score = 0;
};

class MoLog_advertisement : public MoLogBase {
 public:
  std::string ToString() const override;

  std::shared_ptr<ZR::MoLogGeneral> MoLogGeneral;
  std::string type;
};

class MoLog_RealName : public MoLogBase {
 public:
  std::string ToString() const override;

  std::shared_ptr<ZR::MoLogGeneral> MoLogGeneral;
  std::string type;
};

class MoLog_item : public MoLogBase {
 public:
  std::string ToString() const override;

  std::shared_ptr<ZR::MoLogGeneral> MoLogGeneral;
  std::string itemtypeid;
  std::string itemid;
  std::string causeid;
  int32_t quantity = 0;
  std::string vip;
  std::string subcauseid;
  int32_t action = 0;
  int32_t total = 0;
};

}  // namespace ZR
