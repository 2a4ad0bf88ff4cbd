/*
 * Prepares the outside services for a run. For telemetry and the identity check, the constructor
 * either records a given address in the settings, or starts a local server and records its address
 * and fresh credentials there. Code that reads these settings must therefore run after
 * construction. The counters ask the local servers directly, and the destructor waits for pending
 * work while those servers still exist.
 */
#include "app/service_stand_ins.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/sdk/service_settings.h"
#include "services/idcheck_stand_in.h"
#include "services/verified_sdk.h"
#include "telemetry/data_server_stand_in.h"
#include "telemetry/zrrbi_mgr.h"

namespace quillhost {
namespace {

// 32 lower-case hex digits from the system's random source: each run's
// stand-ins get credentials of their own, which no file keeps.
std::string RandomHex() {
  std::random_device source;
  // Each digit takes its own draw and keeps the low four bits, so the index stays within 0 to 15:
  // a draw ending in 0x2B gives 11, hence 'b'.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 32; ++i) text += kHex[source() & 0xF];
  return text;
}

}  // namespace

struct ServiceStandIns::Impl {
  // A null pointer means the service runs elsewhere; the query methods test for it.
  std::unique_ptr<ZR::DataServerStandIn> Telemetry;
  std::unique_ptr<IdCheckStandIn> Idcheck;
};

ServiceStandIns::ServiceStandIns(const ServiceOptions& options, const std::filesystem::path& work)
    : m_impl(std::make_unique<Impl>()) {
  using sdk::ServiceSettings;
  namespace keys = sdk::keys;
  // Loaded first, so the values set below are applied after those from the file.
  if (!options.SettingsFile.empty()) ServiceSettings::LoadFile(options.SettingsFile);

  if (!options.TelemetryUrl.empty()) {
    // The signing constant of a real server comes from the environment or
    // the settings file.
    ServiceSettings::Set(keys::TelemetryUrl, options.TelemetryUrl);
  } else {
    // One value goes to both the server and the settings, since both sides must work with the same
    // constant.
    const std::string sign = RandomHex();
    const auto records = work / "telemetry-records.txt";
    m_impl->Telemetry = std::make_unique<ZR::DataServerStandIn>(sign, records);
    m_impl->Telemetry->Start();
    ServiceSettings::Set(keys::TelemetryUrl, m_impl->Telemetry->BaseAddress());
    ServiceSettings::Set(keys::TelemetrySign, sign);
    std::fprintf(stderr, "telemetry: local data server; accepted records go to %s\n", records.c_str());
  }

  if (!options.IdcheckHost.empty()) {
    ServiceSettings::Set(keys::IdcheckHost, options.IdcheckHost);
  } else {
    const std::string appcode = RandomHex();
    m_impl->Idcheck = std::make_unique<IdCheckStandIn>(appcode, work / "idcheck-ca");
    m_impl->Idcheck->Start();
    ServiceSettings::Set(keys::IdcheckHost, m_impl->Idcheck->Host());
    ServiceSettings::Set(keys::IdcheckAppcode, appcode);
    ServiceSettings::Set(keys::IdcheckCaFile, m_impl->Idcheck->CaFile().string());
    std::fprintf(stderr, "identity check: local HTTPS service, trusted through its own CA\n");
  }
}

// The wait runs in the body, before m_impl and the servers it owns are destroyed, so late requests
// can still be answered.
ServiceStandIns::~ServiceStandIns() { WaitIdle(); }

void ServiceStandIns::WaitIdle() {
  ZRRBIMgr::Instance().WaitIdle(std::chrono::seconds(5));
  VerifiedSDK::WaitIdle(std::chrono::seconds(5));
}

// A local server with nothing accepted yet gives 0, which keeps it distinct from -1.
int ServiceStandIns::TelemetryAccepted() const { return m_impl->Telemetry ? m_impl->Telemetry->Accepted() : -1; }

int ServiceStandIns::TelemetryRejected() const { return m_impl->Telemetry ? m_impl->Telemetry->Rejected() : -1; }

// Gives one name per accepted record, repeats included. An empty list can also mean a remote
// server; TelemetryAccepted tells the two apart.
std::vector<std::string> ServiceStandIns::TelemetryModules() const {
  std::vector<std::string> modules;
  if (m_impl->Telemetry)
    for (const auto& record : m_impl->Telemetry->Records()) modules.push_back(record.Model);
  return modules;
}

int ServiceStandIns::IdentityChecks() const {
  return m_impl->Idcheck ? static_cast<int>(m_impl->Idcheck->Requests().size()) : -1;
}

}  // namespace quillhost
