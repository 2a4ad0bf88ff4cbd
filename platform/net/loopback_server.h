// An HTTP server on 127.0.0.1 for tests and the development content server:
// serves a folder and custom handlers, and injects faults on request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/http_client.h"

namespace net {

struct ServerRequest {
  std::string Method;
  std::string Path;  // decoded
  HeaderList Headers;
  std::string Body;
  /// The query after '?', exactly as it was sent (not decoded); empty when none.
  std::string Query;
  std::optional<std::string> Header(std::string_view name) const;
};

struct ServerResponse {
  int Status = 200;
  std::string Body;
  std::string ContentType = "text/plain";
  HeaderList Headers;
};

/// A file opened for serving; owns its descriptor.
class ServedFile {
 public:
  ServedFile(ServedFile&& other) noexcept;
  ServedFile& operator=(ServedFile&&) = delete;
  ~ServedFile();
  int64_t Size() const { return m_size; }
  /// Up to `out.size()` bytes from `offset`; returns how many, -1 on error.
  int64_t ReadAt(int64_t offset, std::span<char> out) const;

 private:
  friend std::optional<ServedFile> OpenServedFile(const std::filesystem::path&, std::string_view);
  ServedFile(int fd, int64_t size);
  int m_fd = -1;
  int64_t m_size = 0;
};

/// Opens the regular file that a request path names below `root`, or
/// nullopt when the path must not be served: a ".." segment, a backslash, a
/// NUL, a drive or an absolute path after the leading slash, a symbolic link
/// anywhere below `root` (links are never followed), or anything but a
/// regular file.
std::optional<ServedFile> OpenServedFile(const std::filesystem::path& root, std::string_view decodedPath);

/// The certificate chain and private key (PEM files) of a TLS server.
struct LoopbackTls {
  std::filesystem::path CertFile;
  std::filesystem::path KeyFile;
};

class LoopbackServer {
 public:
  using Handler = std::function<ServerResponse(const ServerRequest&)>;

  LoopbackServer();
  /// A server that speaks HTTPS only. Throws std::runtime_error when the
  /// certificate or key cannot be loaded.
  explicit LoopbackServer(const LoopbackTls& tls);
  ~LoopbackServer();  // stops the server
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// Serves the files below `dir` for GET and HEAD, with single range requests.
  void ServeFolder(std::filesystem::path dir);
  /// A handler for one exact path and method; it takes precedence over the folder.
  void Handle(std::string method, std::string path, Handler handler);

  /// The next `times` requests for `path` (all of them when negative) answer
  /// `status` with a short text body.
  void FailWith(std::string path, int status, int times = -1);
  /// The next `times` requests for `path` send the headers of the full answer
  /// and then only `bytes` bytes of the body before the connection is dropped.
  void DropAfter(std::string path, int64_t bytes, int times = 1);
  /// Requests for `path` send their body at about `bytesPerSecond` (a
  /// server that drips); zero or less sends at full speed again.
  void Throttle(std::string path, int64_t bytesPerSecond);
  void ClearFaults();

  /// Before Start: how many threads answer (0: the library's default pool).
  void SetWorkerThreads(int count);
  /// Before Start: false closes each connection after its answer, so that a
  /// crowd of clients does not hold the workers with idle connections.
  void SetKeepAlive(bool keepAlive);

  /// Binds 127.0.0.1 (port 0: an ephemeral one) and serves on a thread of its
  /// own; returns the port. Throws std::runtime_error when binding fails.
  int Start(int port = 0);
  void Stop();
  /// Blocks until Stop() is called from another thread.
  void Wait();

  int Port() const;
  /// "http://127.0.0.1:PORT", or "https://..." for a TLS server.
  std::string BaseUrl() const;

  int RequestCount(const std::string& path) const;
  int TotalRequests() const;
  /// Connections accepted since the start or ResetCounts(), whether or not
  /// a request came over them.
  int Connections() const;
  /// The Range header of each request for `path`, in order ("" when none);
  /// only the latest kRecordedRanges are kept, and only for the first
  /// kRecordedPaths paths seen, so that a long-running server stays small.
  std::vector<std::string> Ranges(const std::string& path) const;
  static constexpr size_t kRecordedRanges = 256;
  static constexpr size_t kRecordedPaths = 4096;
  /// Requests being answered now: from their arrival until the last byte of
  /// the answer is sent or the connection drops.
  int ConcurrentRequests() const;
  /// The most requests answered at once since the start or ResetCounts().
  int MaxConcurrentRequests() const;
  void ResetCounts();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace net
