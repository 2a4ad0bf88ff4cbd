// Opening a TCP connection to a URL's server on the calling thread.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ZR::detail {

/// The parts of an absolute http or https address that a connection needs.
struct UrlTarget {
  std::string Host;
  std::string Port;
};

/// Parses `url`; throws std::invalid_argument ("Invalid URI: ...") when no
/// request can be made for it.
UrlTarget ParseHttpUrl(std::string_view url);

/// A failure of the network connection itself (resolving, connecting).
class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Resolves the host and connects to it, then closes the connection again.
/// Throws SocketError when that fails or takes longer than `timeout`.
void ProbeConnection(const UrlTarget& target, std::chrono::milliseconds timeout);

}  // namespace ZR::detail
