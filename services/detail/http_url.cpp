/*
 * Extracts the host and port from an address by narrowing a view step by step: scheme, then
 * everything from the path on, then user information. Whatever rules out a connection goes through
 * Invalid, which throws. The path and query are not checked.
 */
#include "services/detail/http_url.h"

#include "platform/net/http_client.h"

namespace ZR::detail {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

[[noreturn]] void Invalid(std::string_view url, std::string_view why) {
  // Addresses can carry tokens (the telemetry upload's query does), and this
  // text is logged: it shows the address without its credentials.
  throw std::invalid_argument("Invalid URI: '" + net::ShownUrl(url) + "' " + std::string(why));
}

}  // namespace

UrlTarget ParseHttpUrl(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) Invalid(url, "is not an absolute address");
  const std::string scheme = Lower(url.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") Invalid(url, "has no http or https scheme");
  std::string_view rest = url.substr(schemeEnd + 3);
  // Cutting here first keeps an '@' or ':' in the path or query from being taken for part of the
  // authority. With no delimiter, npos keeps the whole rest.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  UrlTarget target;
  std::string_view port;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) Invalid(url, "has a malformed host");
    // Brackets are dropped: "[::1]:8080" gives host "::1" and port "8080".
    target.Host = std::string(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    if (rest.starts_with(':')) port = rest.substr(1);
    else if (!rest.empty()) Invalid(url, "has a malformed host");
  } else {
    const size_t colon = rest.find(':');
    target.Host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
  }
  if (target.Host.empty()) Invalid(url, "has no host");
  if (port.empty()) {
    target.Port = scheme == "https" ? "443" : "80";
  } else {
    for (char c : port) {
      if (c < '0' || c > '9') Invalid(url, "has an invalid port");
    }
    // The length test comes first so that std::stoi cannot overflow on a long digit string.
    if (port.size() > 5 || std::stoi(std::string(port)) > 65535) Invalid(url, "has an invalid port");
    target.Port = std::string(port);
  }
  return target;
}

}  // namespace ZR::detail
