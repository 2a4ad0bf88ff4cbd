// The outside services of `quillhost run`: local stand-ins of the telemetry
// data server and the identity-check service unless the command line points
// at real ones, and the settings that tell the host where they are. The ad
// network and the store login are the platform's simulated ones.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillhost {

struct ServiceOptions {
  std::string TelemetryUrl;  ///< a real data server's base address; empty: the stand-in
  std::string IdcheckHost;   ///< a real identity-check host; empty: the stand-in
  std::string SettingsFile;  ///< the app's service settings file, when given
};

class ServiceStandIns {
 public:
  /// Loads the settings file, then starts what is not given elsewhere. The
  /// stand-ins' credentials are made for this run; their files go to `work`.
  ServiceStandIns(const ServiceOptions& options, const std::filesystem::path& work);
  /// Waits (a bounded time) for uploads and checks still running, then
  /// stops the stand-ins.
  ~ServiceStandIns();
  ServiceStandIns(const ServiceStandIns&) = delete;
  ServiceStandIns& operator=(const ServiceStandIns&) = delete;

  /// Waits (a bounded time) for uploads and identity checks still running.
  void WaitIdle();
  /// What the local stand-ins saw; -1 for a service that runs elsewhere.
  /// Records accepted carried a valid signed token; rejected ones did not.
  int TelemetryAccepted() const;
  int TelemetryRejected() const;
  /// Record modules ("login", "pvefight", ...) of the accepted uploads.
  std::vector<std::string> TelemetryModules() const;
  int IdentityChecks() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace quillhost
