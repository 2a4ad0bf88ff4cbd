/*
 * Answers identity-check requests over loopback HTTPS with made-up results. The server passes each
 * POST on the check's path to Answer, which records it, then gives the fixed reply if SetReply has
 * set one, and otherwise checks the application code and the form fields. Test code and handlers
 * share the reply and the record under one mutex.
 */
#include "services/idcheck_stand_in.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace {

// The value of `key` in a form body, decoded ('+' is a blank).
std::optional<std::string> FormField(const std::string& body, const std::string& key) {
  size_t start = 0;
  while (start <= body.size()) {
    // Without a further '&' the part runs to the end of the body, and start then becomes size + 1,
    // which ends the loop.
    const size_t end = std::min(body.find('&', start), body.size());
    const std::string part = body.substr(start, end - start);
    // Comparing the '=' as well keeps a longer field name that begins with the key from matching.
    // The first match wins.
    if (part.compare(0, key.size() + 1, key + "=") == 0) {
      std::string value = part.substr(key.size() + 1);
      // Done before percent-decoding, so that an encoded plus, "%2B", stays a plus.
      for (char& c : value)
        if (c == '+') c = ' ';
      return net::PercentDecode(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

net::ServerResponse Json(int status, const nlohmann::json& body) {
  return net::ServerResponse{status, body.dump(), "application/json; charset=utf-8", {}};
}

}  // namespace

IdCheckStandIn::IdCheckStandIn(std::string appcode, const std::filesystem::path& certDir)
    : m_appcode(std::move(appcode)), m_certs(sdk::MakeDevCertificates(certDir, {"127.0.0.1", "localhost"})) {
  m_server = std::make_unique<net::LoopbackServer>(net::LoopbackTls{m_certs.CertFile, m_certs.KeyFile});
  m_server->Handle("POST", "/idcheck/Post", [this](const net::ServerRequest& r) { return Answer(r); });
}

// Stops serving while the mutex and the record still exist; they are declared after m_server and
// so destroyed before it.
IdCheckStandIn::~IdCheckStandIn() { m_server->Stop(); }

int IdCheckStandIn::Start(int port) { return m_server->Start(port); }
void IdCheckStandIn::Stop() { m_server->Stop(); }
std::string IdCheckStandIn::Host() const { return m_server->BaseUrl(); }

void IdCheckStandIn::SetReply(int status, std::string body) {
  std::lock_guard lock(m_mutex);
  m_reply = net::ServerResponse{status, std::move(body), "application/json; charset=utf-8", {}};
}

std::vector<IdCheckStandIn::Seen> IdCheckStandIn::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_seen;
}

net::ServerResponse IdCheckStandIn::Answer(const net::ServerRequest& request) {
  std::lock_guard lock(m_mutex);
  // Recorded ahead of the checks, so refused requests show up in Requests() too.
  m_seen.push_back({request.Header("Authorization").value_or(""), request.Header("Content-Type").value_or(""),
                    request.Body});
  if (m_reply) return *m_reply;
  // A missing header compares unequal and is refused like a wrong code.
  if (request.Header("Authorization") != "APPCODE " + m_appcode)
    return Json(403, {{"code", "403"}, {"msg", "Invalid AppCode"}});
  const auto card = FormField(request.Body, "cardNo");
  const auto name = FormField(request.Body, "realName");
  if (!card || !name || card->empty() || name->empty())
    return Json(400, {{"code", "400"}, {"msg", "cardNo and realName are required"}});
  // A card number of 18 characters matches any name: enough for the demo
  // to run its flow both ways.
  const bool match = card->size() == 18;
  return Json(200, {{"code", "0"},
                    {"msg", match ? "一致" : "不一致"},
                    {"result", {{"name", *name}, {"idcard", card->substr(0, 4) + "**********"}, {"res", match ? "1" : "2"}}}});
}
