// What the HTTP helper checks of an address before it makes a request.
#pragma once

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

/// A failure of the network connection itself (resolving, connecting, the
/// TLS handshake).
class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ZR::detail
