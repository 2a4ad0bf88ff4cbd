#include "platform/net/loopback_server.h"

#include "platform/net/detail/plain_server.h"

#include <httplib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace net {

namespace fs = std::filesystem;

namespace {

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can hold, hence the
           // casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The lookup is case-sensitive and uses the last extension only: "a.b.zip" is a zip, while "a.ZIP"
// falls back to application/octet-stream.
std::string ContentTypeOf(const fs::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".json", "application/json"}, {".txt", "text/plain"}, {".hash", "text/plain"},
      {".html", "text/html"},        {".png", "image/png"},  {".zip", "application/zip"},
  };
  auto it = kTypes.find(file.extension().string());
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

// An offset and a count, unlike the header's form, which names the first and last byte
// inclusively.
struct ByteRange {
  int64_t Start = 0;
  int64_t Length = 0;
};

// Dispatch turns None into the whole body, Ok into a 206 and Unsatisfiable into a 416.
enum class RangeParse { None, Ok, Unsatisfiable };

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range. Several ranges at once are
// answered with the whole body, which the protocol allows.
RangeParse ParseRange(const std::string& header, int64_t size, ByteRange& out) {
  if (header.empty()) return RangeParse::None;
  if (!header.starts_with("bytes=") || header.find(',') != std::string::npos) return RangeParse::None;
  std::string spec = header.substr(6);
  auto dash = spec.find('-');
  if (dash == std::string::npos) return RangeParse::None;
  std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  // At most 18 digits are accepted, so the value fits in int64_t and std::stoll cannot throw.
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), ::isdigit);
  };
  // A suffix range asks for the last n bytes. With size 1000, "bytes=-200" gives Start 800 and
  // Length 200; an n larger than the file is clamped to the whole file.
  if (a.empty()) {
    if (!digits(b)) return RangeParse::None;
    int64_t n = std::stoll(b);
    if (n == 0 || size == 0) return RangeParse::Unsatisfiable;
    out.Start = std::max<int64_t>(0, size - n);
    out.Length = size - out.Start;
    return RangeParse::Ok;
  }
  if (!digits(a) || (!b.empty() && !digits(b))) return RangeParse::None;
  // A last byte before the first makes the range invalid, not
  // unsatisfiable: the header is ignored, as any unparseable one is.
  if (!b.empty() && std::stoll(b) < std::stoll(a)) return RangeParse::None;
  int64_t start = std::stoll(a);
  // A last byte beyond the end is clamped: with size 100, "bytes=90-200" gives last 99 and Length
  // 10. A start at or past the size is unsatisfiable, which covers every such range on an empty
  // file.
  int64_t last = b.empty() ? size - 1 : std::min<int64_t>(std::stoll(b), size - 1);
  if (start >= size || last < start) return RangeParse::Unsatisfiable;
  out.Start = start;
  out.Length = last - start + 1;
  return RangeParse::Ok;
}

}  // namespace

// With repeated headers, the first match in stored order is returned.
std::optional<std::string> ServerRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    if (EqualsNoCase(key, name)) return value;
  }
  return std::nullopt;
}

// Takes ownership of the descriptor, which the destructor closes.
ServedFile::ServedFile(int fd, int64_t size) : m_fd(fd), m_size(size) {}
// The source is left with -1 so that its destructor does not close the descriptor the new object
// now owns.
ServedFile::ServedFile(ServedFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size) {}
ServedFile::~ServedFile() {
  if (m_fd >= 0) ::close(m_fd);
}

// pread takes an explicit offset and leaves the descriptor's file position alone. The result may
// be shorter than the span, is 0 at the end of the file and -1 on error.
int64_t ServedFile::ReadAt(int64_t offset, std::span<char> out) const {
  const ssize_t n = ::pread(m_fd, out.data(), out.size(), static_cast<off_t>(offset));
  return n < 0 ? -1 : static_cast<int64_t>(n);
}

// Maps a decoded request path to a regular file below root. Every refusal or failure yields
// nullopt, which Dispatch answers with the same 404.
std::optional<ServedFile> OpenServedFile(const fs::path& root, std::string_view decodedPath) {
  if (decodedPath.empty() || decodedPath.front() != '/') return std::nullopt;
  std::string_view rel = decodedPath.substr(1);
  // The names are later passed as C strings, so an embedded NUL would silently shorten one and
  // open a different file from the one checked.
  if (rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos ||
      rel.find(':') != std::string_view::npos || rel.starts_with("/")) {
    return std::nullopt;
  }
  std::vector<std::string> segments;
  size_t pos = 0;
  // The bound includes rel.size() so that a final empty segment is visited too; pos then becomes
  // size + 1 and ends the loop. "/a//./b.txt" yields "a" and "b.txt".
  while (pos <= rel.size()) {
    size_t end = rel.find('/', pos);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view segment = rel.substr(pos, end - pos);
    // Parent segments are refused outright, not resolved, even where the result would still lie
    // inside the folder.
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") segments.emplace_back(segment);
    pos = end + 1;
  }
  // A path such as "/" names the folder itself, and no listing is produced.
  if (segments.empty()) return std::nullopt;
  // Walked from the folder's own handle, one name at a time, following no
  // link: what is opened is what was checked, whatever is renamed or linked
  // in meanwhile, and the bytes are then read from that handle only.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  // Opens every segment but the last as a directory. The parent is closed once the child has been
  // tried, so each exit from the loop leaves no handle behind.
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    const int next = ::openat(dir, segments[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (next < 0) return std::nullopt;
    dir = next;
  }
  // O_NONBLOCK: a fifo put in the folder must not hang the worker on open.
  const int fd = ::openat(dir, segments.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  ::close(dir);
  if (fd < 0) return std::nullopt;
  // Wrapped before the checks so that the early return below closes the descriptor.
  ServedFile file(fd, 0);
  struct stat st {};
  // Opening a directory read-only succeeds, so the type must be checked on the open handle. The
  // size taken here fixes the length of the answer, even if the file grows later.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  file.m_size = static_cast<int64_t>(st.st_size);
  return file;
}

// The server's worker pool, counting the connections it is handed: the
// server library gives each accepted connection to the pool as one task.
class CountingPool final : public httplib::TaskQueue {
 public:
  // A thread count of zero selects PlainServer::kMaxConnections.
  CountingPool(std::atomic<int>& accepted, size_t threads)
      : m_pool(threads > 0 ? threads : detail::PlainServer::kMaxConnections), m_accepted(accepted) {}
  void enqueue(std::function<void()> fn) override {
    // Counted before a worker is free, so connections still waiting in the queue are included. The
    // counter is atomic because m_mutex is not held here.
    ++m_accepted;
    m_pool.enqueue(std::move(fn));
  }
  void shutdown() override { m_pool.shutdown(); }

 private:
  httplib::ThreadPool m_pool;
  std::atomic<int>& m_accepted;
};

// Exactly one of m_plain and m_server is set, and that choice selects the branch in Start and
// Stop. Where both mutexes are needed, m_startMutex is taken before m_mutex. The listening thread
// takes only m_mutex, so it can finish while Stop holds m_startMutex and joins it.
class LoopbackServer::Impl {
 public:
  // Plain HTTP runs on our own connection loop (keep-alive, pipelining,
  // read time-outs, ranges left to Dispatch); TLS, which only tests use, on
  // the HTTP library's server.
  Impl() : m_tls(false) {
    m_plain = std::make_unique<detail::PlainServer>(
        [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); }, m_connections);
  }

  Impl(std::unique_ptr<httplib::Server> server, bool tls) : m_server(std::move(server)), m_tls(tls) {
    // The library calls this when it begins to listen and then owns the pool, so m_workers is read
    // at that point.
    m_server->new_task_queue = [this] { return new CountingPool(m_connections, m_workers); };
    // Range headers are handled here, byte for byte, so that faults can cut
    // a ranged body too; the server library must not slice bodies again.
    m_server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      // Only the parsed list is cleared; the Range header stays in the request for Dispatch to
      // read. Unhandled lets normal routing continue.
      const_cast<httplib::Request&>(req).ranges.clear();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
      Dispatch(req, res);
    };
    // The library also routes HEAD requests to Get handlers, so Dispatch can see either method
    // from this registration.
    m_server->Get(".*", dispatch);
    m_server->Post(".*", dispatch);
    m_server->Put(".*", dispatch);
    m_server->Delete(".*", dispatch);
    m_server->Patch(".*", dispatch);
    m_server->set_keep_alive_timeout(2);
    m_server->set_keep_alive_max_count(1000);
    m_server->set_read_timeout(detail::PlainServer::kReadTimeout);
    // Keeps the listening socket for Start, which widens its accept queue.
    m_server->set_socket_options([this](socket_t sock) {
      // Installing a callback replaces the library's own, so its default options must be applied
      // explicitly.
      httplib::default_socket_options(sock);
      m_listenSocket = sock;
    });
  }

  // Workers use this object's members through captured pointers, so serving must end before those
  // members are destroyed. Destroying a std::thread that is still joinable would also terminate
  // the process.
  ~Impl() { Stop(); }

  // Calling this while the server runs returns the current port and ignores the argument. Port 0
  // lets the system choose a free one.
  int Start(int port) {
    std::lock_guard startLock(m_startMutex);
    if (m_plain) {
      if (m_plainRunning) return m_port;
      m_port = m_plain->Start(port);
      m_plainRunning = true;
      std::lock_guard lock(m_mutex);
      m_finished = false;
      return m_port;
    }
    if (m_thread.joinable()) return m_port;
    int bound = port == 0 ? m_server->bind_to_any_port("127.0.0.1")
                          : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    m_port = bound;
    // The library listens with a queue of five connections; a burst of
    // clients would see connects dropped and retried for seconds.
    if (m_listenSocket >= 0) ::listen(m_listenSocket, SOMAXCONN);
    {
      std::lock_guard lock(m_mutex);
      // Cleared before the thread exists. Done afterwards, it could overwrite the true set by a
      // listener that ended at once, and Wait would never return.
      m_finished = false;
    }
    m_thread = std::thread([this] {
      m_server->listen_after_bind();
      {
        std::lock_guard lock(m_mutex);
        m_finished = true;
      }
      m_finishedCv.notify_all();
    });
    // stop() is a no-op until the server runs, so Start returns only once it
    // does; a Stop right after Start would otherwise leave it serving.
    while (!m_server->is_running()) {
      {
        std::lock_guard lock(m_mutex);
        // If listening fails immediately, is_running never becomes true; this flag is what ends
        // the loop.
        if (m_finished) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_port;
  }

  // Does nothing if the server is not started. With the TLS engine, the listening thread sets
  // m_finished and wakes waiters itself, so joining it is enough here.
  void Stop() {
    std::lock_guard startLock(m_startMutex);
    if (m_plain) {
      if (!m_plainRunning) return;
      m_plain->Stop();
      m_plainRunning = false;
      {
        std::lock_guard lock(m_mutex);
        m_finished = true;
      }
      m_finishedCv.notify_all();
      return;
    }
    if (!m_thread.joinable()) return;
    m_server->stop();
    m_thread.join();
  }

  // m_finished starts as true, so waiting on a server that was never started returns at once.
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_finishedCv.wait(lock, [&] { return m_finished; });
  }

  void Dispatch(const httplib::Request& req, httplib::Response& res);

  // Counts one request as being answered for as long as it lives; the
  // streamed body holds it, so it ends with the answer's last byte.
  class Answering {
   public:
    explicit Answering(Impl& owner) : m_owner(owner) {
      std::lock_guard lock(m_owner.m_mutex);
      m_owner.m_maxInFlight = std::max(m_owner.m_maxInFlight, ++m_owner.m_inFlight);
    }
    ~Answering() {
      std::lock_guard lock(m_owner.m_mutex);
      --m_owner.m_inFlight;
    }
    // A copy would decrement m_inFlight a second time; Dispatch shares one instance through a
    // shared_ptr instead.
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

   private:
    Impl& m_owner;
  };

  std::unique_ptr<httplib::Server> m_server;
  std::unique_ptr<detail::PlainServer> m_plain;
  bool m_plainRunning = false;
  bool m_tls = false;
  std::thread m_thread;
  std::mutex m_startMutex;
  int m_port = 0;

  // Status 0 and DropBytes -1 mean that the fault is not set, and BytesPerSecond 0 means no limit.
  // A times value counts down to 0, where the fault stops; a negative one is never decremented and
  // so lasts until changed or cleared.
  struct Fault {
    int Status = 0;
    int StatusTimes = 0;
    int64_t DropBytes = -1;
    int DropTimes = 0;
    int64_t BytesPerSecond = 0;
  };

  // Guards the members below it except m_connections, m_workers and m_listenSocket.
  mutable std::mutex m_mutex;
  std::condition_variable m_finishedCv;
  bool m_finished = true;
  std::optional<fs::path> m_folder;
  std::map<std::pair<std::string, std::string>, Handler> m_handlers;
  std::map<std::string, Fault> m_faults;
  std::map<std::string, std::vector<std::string>> m_ranges;
  std::map<std::string, int> m_counts;
  int m_total = 0;
  int m_inFlight = 0;
  int m_maxInFlight = 0;
  std::atomic<int> m_connections{0};
  size_t m_workers = 0;  // 0: the library's pool size
  socket_t m_listenSocket = -1;
};

// Runs on several workers at once. The lock covers only the bookkeeping and the copying of
// settings, so a slow handler does not block other requests and may itself call methods that take
// m_mutex.
void LoopbackServer::Impl::Dispatch(const httplib::Request& req, httplib::Response& res) {
  auto answering = std::make_shared<Answering>(*this);
  std::string range = req.get_header_value("Range");
  int injectedStatus = 0;
  int64_t dropAfter = -1;
  int64_t bytesPerSecond = 0;
  Handler handler;
  std::optional<fs::path> folder;
  {
    std::lock_guard lock(m_mutex);
    ++m_total;
    auto counted = m_counts.find(req.path);
    // Once the table is full, new paths count only towards m_total, while paths already recorded
    // keep counting.
    if (counted == m_counts.end() && m_counts.size() < kRecordedPaths) {
      counted = m_counts.emplace(req.path, 0).first;
    }
    if (counted != m_counts.end()) {
      ++counted->second;
      auto& ranges = m_ranges[req.path];
      // The oldest entry makes room for the newest. A request without a Range header adds an empty
      // string, so entries stay in step with requests.
      if (ranges.size() >= kRecordedRanges) ranges.erase(ranges.begin());
      ranges.push_back(range);
    }
    if (auto it = m_faults.find(req.path); it != m_faults.end()) {
      Fault& f = it->second;
      bytesPerSecond = f.BytesPerSecond;
      // A status takes precedence and leaves the drop count untouched. With a 503 set for two
      // requests and a drop for one, the first two get 503, the third is cut and the fourth is
      // normal.
      if (f.Status != 0 && f.StatusTimes != 0) {
        injectedStatus = f.Status;
        if (f.StatusTimes > 0) --f.StatusTimes;
      } else if (f.DropBytes >= 0 && f.DropTimes != 0) {
        dropAfter = f.DropBytes;
        if (f.DropTimes > 0) --f.DropTimes;
      }
    }
    if (auto it = m_handlers.find({req.method, req.path}); it != m_handlers.end()) {
      handler = it->second;
    } else if (req.method == "HEAD") {
      // An explicit HEAD handler wins; otherwise the GET handler supplies the status and headers.
      if (auto get = m_handlers.find({"GET", req.path}); get != m_handlers.end()) handler = get->second;
    }
    folder = m_folder;
  }

  if (injectedStatus != 0) {
    res.status = injectedStatus;
    res.set_content("injected failure " + std::to_string(injectedStatus), "text/plain");
    return;
  }

  // The body comes from a string or from a file; either way it is streamed,
  // so that a dropped connection can cut it at any byte.
  std::shared_ptr<std::string> text;
  std::shared_ptr<ServedFile> file;
  int64_t size = 0;
  std::string contentType;
  if (handler) {
    ServerRequest request{req.method, req.path, {}, req.body, {}};
    // The query is everything after the first '?', copied as it stands.
    if (auto mark = req.target.find('?'); mark != std::string::npos) request.Query = req.target.substr(mark + 1);
    for (const auto& [k, v] : req.headers) request.Headers.emplace_back(k, v);
    ServerResponse reply = handler(request);
    res.status = reply.Status;
    for (const auto& [k, v] : reply.Headers) res.set_header(k.c_str(), v);
    text = std::make_shared<std::string>(std::move(reply.Body));
    size = static_cast<int64_t>(text->size());
    contentType = reply.ContentType;
  } else if (folder && (req.method == "GET" || req.method == "HEAD")) {
    std::optional<ServedFile> opened = OpenServedFile(*folder, req.path);
    if (!opened) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    size = opened->Size();
    // The provider below is stored in a std::function, which needs copyable captures, while
    // ServedFile can only be moved; hence the shared pointer.
    file = std::make_shared<ServedFile>(std::move(*opened));
    res.status = 200;
    contentType = ContentTypeOf(fs::path(req.path));
  } else {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }

  // Only files honour ranges; a handler's answer is sent as it is, so tests
  // can play a server that ignores them.
  ByteRange window{0, size};
  if (file) {
    res.set_header("Accept-Ranges", "bytes");
    switch (ParseRange(range, size, window)) {
      case RangeParse::None:
        window = {0, size};
        break;
      case RangeParse::Ok:
        // For a 1000-byte file, "bytes=200-299" gives the window {200, 100} and the header "bytes
        // 200-299/1000".
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(window.Start) + "-" +
                                            std::to_string(window.Start + window.Length - 1) +
                                            "/" + std::to_string(size));
        break;
      case RangeParse::Unsatisfiable:
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("", "text/plain");
        return;
    }
  }
  // An empty body is sent without the provider, so drop and throttle settings have no effect on
  // it.
  if (window.Length == 0) {
    res.set_content("", contentType);
    return;
  }

  // The count must persist between calls of the provider, whose own captures are read-only, so it
  // lives behind a shared pointer.
  auto sent = std::make_shared<int64_t>(0);
  res.set_content_provider(
      static_cast<size_t>(window.Length), contentType,
      [text, file, sent, window, dropAfter, bytesPerSecond, answering](size_t offset, size_t length,
                                                                         httplib::DataSink& sink) {
        int64_t want = static_cast<int64_t>(std::min<size_t>(length, 64 * 1024));
        if (bytesPerSecond > 0) {
          // A tenth of a second's worth, then a pause.
          want = std::min(want, std::max<int64_t>(1, bytesPerSecond / 10));
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (dropAfter >= 0) {
          // The limit counts body bytes sent, not file offsets: a range starting at 200 with a
          // limit of 50 ends after byte 249. A limit of 0 cuts before the first body byte, and one
          // at or above the body's length never cuts.
          int64_t room = dropAfter - *sent;
          if (room <= 0) return false;  // drops the connection mid-body
          want = std::min(want, room);
        }
        // The library's offset is relative to the body, so the window's start is added to find the
        // position in the file.
        int64_t at = window.Start + static_cast<int64_t>(offset);
        std::string chunk;
        if (text) {
          chunk = text->substr(static_cast<size_t>(at), static_cast<size_t>(want));
        } else {
          chunk.resize(static_cast<size_t>(want));
          const int64_t got = file->ReadAt(at, chunk);
          // A file shortened after it was opened ends here, since the announced length can no
          // longer be delivered.
          if (got <= 0) return false;
          // A short read is fine: the library calls again with the offset advanced by what was
          // written.
          chunk.resize(static_cast<size_t>(got));
        }
        *sent += static_cast<int64_t>(chunk.size());
        return sink.write(chunk.data(), chunk.size());
      });
}

LoopbackServer::LoopbackServer() : m_impl(std::make_unique<Impl>()) {}

LoopbackServer::LoopbackServer(const LoopbackTls& tls) {
  auto server = std::make_unique<httplib::SSLServer>(tls.CertFile.c_str(), tls.KeyFile.c_str());
  // The library's constructor reports a bad certificate or key through is_valid, not by throwing.
  if (!server->is_valid()) {
    throw std::runtime_error("cannot serve TLS with the certificate " + tls.CertFile.string() + " and the key " +
                             tls.KeyFile.string());
  }
  m_impl = std::make_unique<Impl>(std::move(server), true);
}
// Defaulted here because destroying m_impl needs the complete Impl type.
LoopbackServer::~LoopbackServer() = default;

void LoopbackServer::ServeFolder(fs::path dir) {
  std::lock_guard lock(m_impl->m_mutex);
  m_impl->m_folder = std::move(dir);
}

// Registering the same method and path again replaces the earlier handler; requests already past
// the lookup finish with their own copy.
void LoopbackServer::Handle(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(m_impl->m_mutex);
  m_impl->m_handlers[{std::move(method), std::move(path)}] = std::move(handler);
}

// Changes only the status part of the path's fault, so a drop or throttle set earlier stays in
// place. The path must match exactly, without a query.
void LoopbackServer::FailWith(std::string path, int status, int times) {
  std::lock_guard lock(m_impl->m_mutex);
  auto& f = m_impl->m_faults[std::move(path)];
  f.Status = status;
  f.StatusTimes = times;
}

void LoopbackServer::DropAfter(std::string path, int64_t bytes, int times) {
  std::lock_guard lock(m_impl->m_mutex);
  auto& f = m_impl->m_faults[std::move(path)];
  f.DropBytes = bytes;
  f.DropTimes = times;
}

// Applies to every request for the path until it is set to 0 or ClearFaults is called.
void LoopbackServer::Throttle(std::string path, int64_t bytesPerSecond) {
  std::lock_guard lock(m_impl->m_mutex);
  m_impl->m_faults[std::move(path)].BytesPerSecond = bytesPerSecond;
}

void LoopbackServer::ClearFaults() {
  std::lock_guard lock(m_impl->m_mutex);
  m_impl->m_faults.clear();
}

// Only the TLS engine uses this value, and it takes effect when the pool is created, so it must be
// set before Start.
void LoopbackServer::SetWorkerThreads(int count) { m_impl->m_workers = count > 0 ? static_cast<size_t>(count) : 0; }

void LoopbackServer::SetKeepAlive(bool keepAlive) {
  // The plain server closes idle connections itself; this is for TLS ones.
  if (m_impl->m_server) m_impl->m_server->set_keep_alive_max_count(keepAlive ? CPPHTTPLIB_KEEPALIVE_MAX_COUNT : 1);
}

int LoopbackServer::Start(int port) { return m_impl->Start(port); }
void LoopbackServer::Stop() { m_impl->Stop(); }
void LoopbackServer::Wait() { m_impl->Wait(); }
// Zero until the first successful Start; the last port is kept after Stop.
int LoopbackServer::Port() const { return m_impl->m_port; }
std::string LoopbackServer::BaseUrl() const {
  return (m_impl->m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_impl->m_port);
}

// Also returns 0 for a path that arrived after the table was full.
int LoopbackServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(m_impl->m_mutex);
  auto it = m_impl->m_counts.find(path);
  return it == m_impl->m_counts.end() ? 0 : it->second;
}

int LoopbackServer::TotalRequests() const {
  std::lock_guard lock(m_impl->m_mutex);
  return m_impl->m_total;
}

std::vector<std::string> LoopbackServer::Ranges(const std::string& path) const {
  std::lock_guard lock(m_impl->m_mutex);
  auto it = m_impl->m_ranges.find(path);
  return it == m_impl->m_ranges.end() ? std::vector<std::string>{} : it->second;
}

int LoopbackServer::Connections() const { return m_impl->m_connections.load(); }

int LoopbackServer::ConcurrentRequests() const {
  std::lock_guard lock(m_impl->m_mutex);
  return m_impl->m_inFlight;
}

int LoopbackServer::MaxConcurrentRequests() const {
  std::lock_guard lock(m_impl->m_mutex);
  return m_impl->m_maxInFlight;
}

void LoopbackServer::ResetCounts() {
  std::lock_guard lock(m_impl->m_mutex);
  m_impl->m_ranges.clear();
  m_impl->m_counts.clear();
  m_impl->m_total = 0;
  // Requests still being answered will decrement m_inFlight when they end, so it is not reset, and
  // the new maximum starts from it.
  m_impl->m_maxInFlight = m_impl->m_inFlight;
  m_impl->m_connections = 0;
}

}  // namespace net
