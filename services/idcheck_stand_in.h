// A development stand-in for the identity-check service: HTTPS on loopback
// with a certificate from a CA made for it, the application code checked on
// every request, and a plausible answer to a well-formed check.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/loopback_server.h"
#include "platform/sdk/dev_certificates.h"

class IdCheckStandIn {
 public:
  struct Seen {
    std::string Authorization;
    std::string ContentType;
    std::string Body;
  };

  /// Makes its certificates in `certDir`; `appcode` is the code requests
  /// must carry.
  IdCheckStandIn(std::string appcode, const std::filesystem::path& certDir);
  ~IdCheckStandIn();

  int Start(int port = 0);
  void Stop();
  /// "https://127.0.0.1:PORT": the "idcheck.host" setting.
  std::string Host() const;
  /// The CA to trust: the "idcheck.ca_file" setting.
  const std::filesystem::path& CaFile() const { return m_certs.CaFile; }

  /// Answers every request with this status and body from now on.
  void SetReply(int status, std::string body);
  std::vector<Seen> Requests() const;

 private:
  net::ServerResponse Answer(const net::ServerRequest& request);

  const std::string m_appcode;
  sdk::DevCertificates m_certs;
  std::unique_ptr<net::LoopbackServer> m_server;
  mutable std::mutex m_mutex;
  std::optional<net::ServerResponse> m_reply;
  std::vector<Seen> m_seen;
};
