/*
 * Serves HTTP/1.1 and HTTP/1.0 on the loopback interface with one detached thread per connection.
 * AcceptLoop takes connections while there is room below the cap and starts Serve for each, which
 * cuts requests out of a buffer, calls the handler and passes the response to Answer. m_mutex
 * guards the set of open descriptors and m_idle signals when one leaves it, while the atomic flags
 * for stopping and saturation are polled by the workers as they wait in Receive. Stop ends the
 * acceptor first, so that no connection can be added, and then waits for the set to empty.
 */
#include "platform/net/detail/plain_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/net/http_client.h"

namespace net::detail {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The result is a view into the argument, so it lives only as long as the text behind it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// One send may take just part of the data, so the loop advances until all of it is handed over.
// MSG_NOSIGNAL turns writing to a closed peer into an error return; otherwise SIGPIPE would end
// the process by default.
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    // A signal arrived before any byte was taken, so the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A refusal of the request as a whole; the connection closes after it.
void Refuse(int fd, int status) {
  const std::string text = std::string("HTTP/1.1 ") + std::to_string(status) + " " + Reason(status) +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  SendAll(fd, text.data(), text.size());
}

}  // namespace

PlainServer::PlainServer(Handler handler, std::atomic<int>& accepted)
    : m_handler(std::move(handler)), m_accepted(accepted) {}

PlainServer::~PlainServer() { Stop(); }

int PlainServer::Start(int port) {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) throw std::runtime_error("cannot open a socket");
  const int one = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // getsockname overwrites addr with the address really bound; with port 0 this is how the port
  // chosen by the kernel gets into the return value.
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, SOMAXCONN) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    ::close(m_listener);
    m_listener = -1;
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // Cleared before the thread starts, because a flag left from an earlier Stop would end
  // AcceptLoop at once.
  m_stopping = false;
  m_acceptor = std::thread([this] { AcceptLoop(); });
  return ntohs(addr.sin_port);
}

void PlainServer::Stop() {
  // Not joinable means never started or already stopped, so the destructor may follow an explicit
  // Stop.
  if (!m_acceptor.joinable()) return;
  m_stopping = true;
  // The acceptor still polls the listener until it is joined, so the descriptor is closed only
  // afterwards.
  m_acceptor.join();
  ::close(m_listener);
  m_listener = -1;
  std::unique_lock lock(m_mutex);
  // Shutting a socket down wakes its thread from any wait on it.
  for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
  // The wait releases m_mutex, which the workers need in order to take themselves out of the set.
  m_idle.wait(lock, [&] { return m_connections.empty(); });
}

void PlainServer::AcceptLoop() {
  while (!m_stopping) {
    pollfd p{m_listener, POLLIN, 0};
    // The 50 ms limit bounds how long a stop goes unnoticed. A time-out also shows that no client
    // is waiting, so saturation ends.
    if (::poll(&p, 1, 50) <= 0) {
      m_saturated = false;
      continue;
    }
    {
      // A client waits and every worker is taken: connections wait in the
      // kernel's accept queue (a burst is served late, not refused, with the
      // number of threads bounded), and idle keep-alive connections close
      // to make way.
      std::unique_lock lock(m_mutex);
      if (static_cast<int>(m_connections.size()) >= kMaxConnections) {
        m_saturated = true;
        m_idle.wait_for(lock, std::chrono::milliseconds(50),
                        [&] { return static_cast<int>(m_connections.size()) < kMaxConnections; });
        continue;
      }
    }
    m_saturated = false;
    // The client may have gone away since the poll; a failed accept just leads to the next round.
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_accepted;
    std::lock_guard lock(m_mutex);
    // Entered before the thread exists, so Stop counts the connection even if Serve has not begun.
    m_connections.insert(fd);
    std::thread([this, fd] {
      Serve(fd);
      ::close(fd);
      std::lock_guard done(m_mutex);
      m_connections.erase(fd);
      m_idle.notify_all();
    }).detach();
  }
}

bool PlainServer::Receive(int fd, std::string& buffer, std::chrono::milliseconds timeout, bool idle) {
  // Waits in short slices, so that a stop, or clients waiting for a worker
  // while this connection sits idle between requests, is seen soon.
  for (auto left = timeout; left.count() > 0 && !m_stopping; left -= std::chrono::milliseconds(100)) {
    pollfd p{fd, POLLIN, 0};
    // A timeout of 250 ms is waited out as slices of 100, 100 and 50 ms, with the stop and
    // saturation flags looked at in between.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) {
      if (idle && m_saturated) return false;
      continue;
    }
    char chunk[16 * 1024];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // Zero means that the peer has closed its side or that Stop has shut the socket down.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    // Returns after a single chunk; the callers loop until they have what they need.
    return true;
  }
  return false;
}

// One connection: requests are read one after another from one buffer, so
// that requests a client sends before reading the answers (pipelining) are
// all answered, in order.
void PlainServer::Serve(int fd) {
  // Outlives the single request: bytes beyond one request's body are the start of the next.
  std::string in;
  bool answered = false;
  for (;;) {
    size_t headEnd;
    // A started request must arrive within the read time-out; between
    // requests the connection may stay idle for the keep-alive time.
    const auto started = std::chrono::steady_clock::now();
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
      if (in.size() > kMaxHeadBytes) return Refuse(fd, 431);
      const auto limit = in.empty() ? kIdleTimeout : kReadTimeout;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          limit - (std::chrono::steady_clock::now() - started));
      // Only a connection that has had its answer gives way; a new one has
      // its first request still on the way.
      if (left.count() <= 0 || !Receive(fd, in, left, answered && in.empty())) return;
    }
    // The blank line may arrive in the same chunk that passes the limit, and then the check inside
    // the loop never sees the excess.
    if (headEnd > kMaxHeadBytes) return Refuse(fd, 431);

    httplib::Request request;
    std::string_view head(in.data(), headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    // First and last space being the same means a part is missing. In "GET /a?x HTTP/1.1" they are
    // at 3 and 8, which makes the target the 4 characters from index 4.
    if (sp1 == std::string_view::npos || sp2 == sp1) return Refuse(fd, 400);
    request.method = std::string(requestLine.substr(0, sp1));
    request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    request.version = std::string(requestLine.substr(sp2 + 1));
    if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") return Refuse(fd, 400);
    // lineEnd stands on the line break before the next header, hence the + 2. Without headers it
    // is npos and the loop is skipped; the last header has no break after it and runs to the end
    // of head.
    while (lineEnd != std::string_view::npos && lineEnd < head.size()) {
      const size_t next = head.find("\r\n", lineEnd + 2);
      const std::string_view line = head.substr(lineEnd + 2, next == std::string_view::npos ? head.npos : next - lineEnd - 2);
      lineEnd = next;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0) return Refuse(fd, 400);
      request.headers.emplace(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
    }
    // Comes only after parsing, since head and the views cut from it point into this buffer. The 4
    // covers the blank line's two line breaks.
    in.erase(0, headEnd + 4);

    // The query is cut off before decoding, so an encoded question mark (%3F) stays part of the
    // path.
    const std::string_view target = std::string_view(request.target).substr(0, request.target.find('?'));
    std::optional<std::string> path = PercentDecode(target);
    if (!path) return Refuse(fd, 400);
    request.path = std::move(*path);

    // Bodies are measured by Content-Length alone. The refusal closes the connection, so a body in
    // another framing is not taken for the next request.
    if (request.has_header("Transfer-Encoding")) return Refuse(fd, 411);
    size_t bodyLength = 0;
    if (request.has_header("Content-Length")) {
      const std::string text = request.get_header_value("Content-Length");
      // std::stoull would accept a sign or leading blanks, so only digits pass. Twelve of them
      // always fit 64 bits, which leaves the size limit to the next check.
      if (text.empty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), ::isdigit)) return Refuse(fd, 400);
      bodyLength = std::stoull(text);
      if (bodyLength > kMaxBodyBytes) return Refuse(fd, 413);
    }
    // Such a client holds its body back until told to go on; if the body is already in the buffer,
    // no interim answer is needed.
    if (bodyLength > in.size() && EqualsNoCase(request.get_header_value("Expect"), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      if (!SendAll(fd, kContinue.data(), kContinue.size())) return;
    }
    const auto bodyStarted = std::chrono::steady_clock::now();
    while (in.size() < bodyLength) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          kReadTimeout - (std::chrono::steady_clock::now() - bodyStarted));
      if (left.count() <= 0 || !Receive(fd, in, left, false)) return;
    }
    // Only the announced length is taken; anything after it stays for the next round.
    request.body = in.substr(0, bodyLength);
    in.erase(0, bodyLength);

    const std::string connection = request.get_header_value("Connection");
    // HTTP/1.1 connections persist unless the client says close, HTTP/1.0 ones close unless it
    // asks for keep-alive.
    bool keepAlive = request.version == "HTTP/1.1" ? !EqualsNoCase(connection, "close")
                                                   : EqualsNoCase(connection, "keep-alive");
    httplib::Response response;
    try {
      m_handler(request, response);
    } catch (const std::exception&) {
      // Nothing of the response has been sent yet at this point, so a plain 500 can still replace
      // it.
      return Refuse(fd, 500);
    }
    // While clients wait for a worker, a connection with nothing more sent
    // on it closes after its answer and makes way.
    if (m_saturated && in.empty()) keepAlive = false;
    if (!Answer(fd, request, response, keepAlive) || !keepAlive) return;
    answered = true;
  }
}

// Sends head and body; false means that the connection can't carry another answer. For HEAD the
// head still states the body's length, but no body follows.
bool PlainServer::Answer(int fd, const httplib::Request& request, httplib::Response& response, bool keepAlive) {
  const bool streamed = static_cast<bool>(response.content_provider_);
  const size_t length = streamed ? response.content_length_ : response.body.size();
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) {
    // Both headers are written below from what is really sent; a second copy from the handler
    // could contradict them.
    if (EqualsNoCase(name, "Content-Length") || EqualsNoCase(name, "Connection")) continue;
    head += name + ": " + value + "\r\n";
  }
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  if (!keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  if (!SendAll(fd, head.data(), head.size())) return false;
  if (request.method == "HEAD" || length == 0) return true;
  if (!streamed) return SendAll(fd, response.body.data(), response.body.size());

  size_t offset = 0;
  bool sent = true;
  httplib::DataSink sink;
  sink.write = [&](const char* data, size_t size) {
    // Clamped to what the announced length leaves, since surplus bytes would be read by the client
    // as the start of the next answer.
    size = std::min(size, length - offset);
    sent = SendAll(fd, data, size);
    // Advances even when the send failed; the loop then ends on the sent flag, not on the offset.
    offset += size;
    return sent;
  };
  sink.is_writable = [&] { return sent; };
  sink.done = [] {};
  while (offset < length) {
    // Compared after the call, because a provider that returns true without writing would
    // otherwise keep this loop running forever.
    const size_t before = offset;
    // A provider that gives up, or sends nothing, ends the connection: the
    // client sees a body shorter than its length.
    if (!response.content_provider_(offset, length - offset, sink) || !sent || offset == before) return false;
  }
  // Set only once the offset has reached the full length; the early returns leave the flag alone.
  response.content_provider_success_ = true;
  return true;
}

}  // namespace net::detail
