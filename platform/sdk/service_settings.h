// Deployment values and credentials of outside services (server addresses,
// application codes, signing constants, client tokens). They come from the
// environment or from the app's settings file, never from the code, and
// nothing here writes a value to the log or into an error text.
//
// A key "idcheck.appcode" is read, in this order, from a value Set() for this
// run, the environment variable QUILL_IDCHECK_APPCODE (upper case, '.' as
// '_'), then the settings file. Every function may be called from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sdk {

struct ServiceSettings {
  /// The value of `key`, or nullopt when no source has a non-empty one.
  static std::optional<std::string> Get(std::string_view key);
  /// Get, or the empty text.
  static std::string GetOr(std::string_view key, std::string_view fallback = {});

  /// Reads a JSON object of text members ("telemetry.url": "http://...").
  /// Replaces what an earlier file gave. Throws std::runtime_error naming the
  /// file (never a value) when it cannot be read or is not such an object.
  static void LoadFile(const std::filesystem::path& file);
  /// A value for this run that wins over the environment and the file (the
  /// command line, the development stand-ins, tests).
  static void Set(std::string_view key, std::string value);
  /// Forgets every Set() value and the file's values.
  static void Reset();

  /// "QUILL_IDCHECK_APPCODE" for "idcheck.appcode".
  static std::string EnvironmentName(std::string_view key);
};

/// The keys the host reads.
namespace keys {
inline constexpr std::string_view TelemetryUrl = "telemetry.url";    ///< base address, ends in '/'
inline constexpr std::string_view TelemetrySign = "telemetry.sign";  ///< 32 hex digits, never sent
inline constexpr std::string_view IdcheckHost = "idcheck.host";      ///< https://host[:port]
inline constexpr std::string_view IdcheckAppcode = "idcheck.appcode";
inline constexpr std::string_view IdcheckCaFile = "idcheck.ca_file";  ///< PEM CAs to trust; empty: system store
inline constexpr std::string_view StoreClientId = "store.client_id";
inline constexpr std::string_view StoreClientToken = "store.client_token";
inline constexpr std::string_view StoreServerUrl = "store.server_url";
}  // namespace keys

}  // namespace sdk
