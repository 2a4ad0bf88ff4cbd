// The development content server: a folder over HTTP on 127.0.0.1.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/content/catalog.h"
#include "platform/net/loopback_server.h"

namespace content {

/// Starts serving `dir` (GET and HEAD, single range requests) and returns
/// the running server. Nothing outside `dir` is ever served, whatever the
/// request path. Throws std::runtime_error when `dir` is not a folder or the
/// port cannot be bound (port 0 picks a free one).
std::unique_ptr<net::LoopbackServer> Serve(const std::filesystem::path& dir,
                                           int port = kDefaultServePort);

struct ServeOptions {
  int Port = kDefaultServePort;
  /// Called with the bound port once the server listens.
  std::function<void(int port)> OnListening;
};

/// Serves `dir` until `stop` is requested.
void ServeFolder(const std::filesystem::path& dir, const ServeOptions& options, std::stop_token stop);

}  // namespace content
