/*
 * Answers telemetry uploads over loopback and keeps what passes its checks. A request runs on a
 * server thread through Answer, which stores the raw query, checks its shape, player id and token,
 * then the JSON body, and finally stores each text line. One mutex guards the lists, the reply,
 * the reject count and writes to the file, so tests can read results while uploads arrive.
 * Construct the object, call Start, and only then use the base address.
 */
#include "telemetry/data_server_stand_in.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <utility>

#include "telemetry/zr_tools.h"

namespace ZR {
namespace {

// "a=1&b=2" as ordered pairs, nothing decoded.
std::vector<std::pair<std::string, std::string>> SplitQuery(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  // An empty query gives no pairs. "a=1&b" gives ("a","1") and ("b",""), and a trailing "&" adds
  // an empty pair, which then fails the size check in Answer.
  while (start <= query.size() && !query.empty()) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string part = query.substr(start, end - start);
    const size_t eq = part.find('=');
    // Splits at the first "=" only, so a value may itself contain "=": "t=a=b" gives "a=b".
    out.emplace_back(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

std::string Readable(std::string line) {
  // The search resumes three characters on, past the text just inserted.
  for (size_t at = line.find('\x01'); at != std::string::npos; at = line.find('\x01', at + 3))
    line.replace(at, 1, " | ");
  return line;
}

net::ServerResponse Json(int status, int code, const char* message) {
  nlohmann::json reply = {{"resultCode", code}, {"resultMessage", message}, {"data", nullptr}};
  return net::ServerResponse{status, reply.dump(), "application/json", {}};
}

}  // namespace

DataServerStandIn::DataServerStandIn(std::string sign, std::filesystem::path recordFile)
    : m_sign(std::move(sign)), m_reply(Json(200, 1, "ok").Body) {
  if (!recordFile.empty()) {
    // Append mode keeps the lines of earlier runs.
    m_file.open(recordFile, std::ios::app);
    if (!m_file) throw std::runtime_error("cannot open the telemetry record file " + recordFile.string());
  }
  m_server.Handle("POST", kPath, [this](const net::ServerRequest& r) { return Answer(r); });
  // Uploads come in bursts of one connection each.
  m_server.SetWorkerThreads(32);
  m_server.SetKeepAlive(false);
}

// Stopping here matters because m_server is declared before the mutex and the lists, so it is
// destroyed after them; a handler still running would use dead members.
DataServerStandIn::~DataServerStandIn() { m_server.Stop(); }

int DataServerStandIn::Start(int port) { return m_server.Start(port); }
void DataServerStandIn::Stop() { m_server.Stop(); }

std::string DataServerStandIn::BaseAddress() const { return m_server.BaseUrl() + "/ZR_Game_Data_ServerKTPW/"; }

void DataServerStandIn::SetReply(std::string json) {
  std::lock_guard lock(m_mutex);
  m_reply = std::move(json);
}

net::ServerResponse DataServerStandIn::Answer(const net::ServerRequest& request) {
  // Takes the mutex itself, so it must not be called while Answer holds it.
  auto reject = [&](int status, const char* why) {
    std::lock_guard lock(m_mutex);
    ++m_rejected;
    return Json(status, 0, why);
  };
  {
    std::lock_guard lock(m_mutex);
    // Stored before any check, so rejected requests appear in Queries too.
    m_queries.push_back(request.Query);
  }
  const auto query = SplitQuery(request.Query);
  if (query.size() != 3 || query[0].first != "date" || query[1].first != "playerID" || query[2].first != "token")
    return reject(400, "the query must be date, playerID and token");
  const auto player = net::PercentDecode(query[1].second);
  if (!player || player->empty()) return reject(400, "bad player id");
  // The token is made from the plain id; only the query carries it encoded.
  if (ZRTools::Encrypt(query[0].second + "&" + *player + "&" + m_sign) != query[2].second)
    return reject(403, "bad token");

  // Malformed JSON yields a discarded value rather than an exception. It is not an array, so it
  // ends in the 400 below.
  nlohmann::json body = nlohmann::json::parse(request.Body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_array() || body.size() != 1 || !body[0].is_object() || !body[0].value("model", nlohmann::json()).is_string() ||
      !body[0].value("list", nlohmann::json()).is_array())
    return reject(400, "the body must be one envelope");
  // Held over the whole loop, so the lines of one upload stay together and the file has the same
  // order as memory.
  std::lock_guard lock(m_mutex);
  for (const auto& line : body[0]["list"]) {
    // An entry that is not text is skipped without rejecting the upload.
    if (!line.is_string()) continue;
    Record record{query[0].second, *player, body[0]["model"].get<std::string>(), line.get<std::string>()};
    if (m_file.is_open()) {
      m_file << record.Date << '\t' << record.PlayerId << '\t' << record.Model << '\t' << Readable(record.Line)
             << '\n';
      // Makes each line readable while the server is still running.
      m_file.flush();
    }
    m_records.push_back(std::move(record));
  }
  return net::ServerResponse{200, m_reply, "application/json", {}};
}

// The record file is left as it is.
void DataServerStandIn::Clear() {
  std::lock_guard lock(m_mutex);
  m_records.clear();
  m_queries.clear();
  m_rejected = 0;
  m_reply = Json(200, 1, "ok").Body;
}

// Counts record lines, not uploads: one envelope with three text lines adds three.
int DataServerStandIn::Accepted() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_records.size());
}

int DataServerStandIn::Rejected() const {
  std::lock_guard lock(m_mutex);
  return m_rejected;
}

std::vector<DataServerStandIn::Record> DataServerStandIn::Records() const {
  std::lock_guard lock(m_mutex);
  return m_records;
}

std::vector<std::string> DataServerStandIn::Queries() const {
  std::lock_guard lock(m_mutex);
  return m_queries;
}

}  // namespace ZR
