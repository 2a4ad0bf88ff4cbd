// Certificates for the development stand-ins of HTTPS services: a CA made
// for one run and a server certificate it signs. The host trusts that CA
// through its settings; nothing switches validation off.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sdk {

struct DevCertificates {
  std::filesystem::path CaFile;    ///< the CA's certificate (PEM): what clients trust
  std::filesystem::path CertFile;  ///< the server's certificate (PEM)
  std::filesystem::path KeyFile;   ///< the server's private key (PEM)
};

/// Writes a fresh CA and a server certificate for `names` (host names, or
/// IP addresses such as "127.0.0.1") into `dir`, created when missing.
/// Throws std::runtime_error when a key or certificate cannot be made.
DevCertificates MakeDevCertificates(const std::filesystem::path& dir, const std::vector<std::string>& names);

}  // namespace sdk
