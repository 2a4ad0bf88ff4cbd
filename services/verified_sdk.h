// The real-name identity check: a name and an identity card number go to
// the identity-check service, and its answer, whatever it says, goes to the
// caller's action as text. Interpreting the answer is the caller's business.
//
// The service's address and the application code are the service settings
// "idcheck.host" and "idcheck.appcode"; "idcheck.ca_file" names extra CAs to
// trust (the development stand-in's). The code travels only in the
// Authorization header and is never logged or shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/reflect/value.h"

/// The certificate problems a validation reports, as flags.
enum class SslPolicyErrors : int32_t {
  None = 0,
  RemoteCertificateNotAvailable = 1,
  RemoteCertificateNameMismatch = 2,
  RemoteCertificateChainErrors = 4,
};

class VerifiedSDK {
 public:
  static constexpr const char* path = "/idcheck/Post";
  static constexpr const char* method = "POST";
  /// What `action` is told when no answer arrived at all (no network, a
  /// refused connection, a failed name lookup or certificate, a time-out,
  /// or no service address set). Service answers never look like it.
  static constexpr const char* kNoResponse =
      R"({"code":-1,"msg":"no response from the identity-check service"})";
  /// The whole exchange's limit, so that `action` is always called.
  static inline std::chrono::milliseconds Timeout{30000};

  /// Starts the check on a thread of its own and returns. `action` runs
  /// exactly once, on that thread, with the answer's body (an HTTP error
  /// status's body included) or kNoResponse.
  static void Request(const std::string& name, const std::string& cardNo, std::function<void(std::string)> action);

  /// A validation hook in the client's shape: true exactly when the
  /// standard validation reported no error. The HTTP client validates the
  /// chain and the host name itself, always.
  static bool CheckValidationResult(const reflect::Value& sender, const reflect::Value& certificate,
                                    const reflect::Value& chain, SslPolicyErrors errors);

  /// "cardNo=…&realName=…", each value form-encoded (UTF-8).
  static std::string FormBody(const std::string& name, const std::string& cardNo);

  /// Checks whose thread has not ended yet; waits for none left.
  static int InFlight();
  static bool WaitIdle(std::chrono::milliseconds limit);
};
