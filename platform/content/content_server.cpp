/*
 * Starts a loopback HTTP server on a folder, and can block on it until a stop token fires.
 */
#include "platform/content/content_server.h"

#include <stdexcept>

namespace content {

std::unique_ptr<net::LoopbackServer> Serve(const std::filesystem::path& dir, int port) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    throw std::runtime_error("serve: " + dir.string() + " is not a folder");
  }
  auto server = std::make_unique<net::LoopbackServer>();
  server->ServeFolder(std::filesystem::absolute(dir));
  try {
    server->Start(port);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("serve: ") + e.what());
  }
  return server;
}

void ServeFolder(const std::filesystem::path& dir, const ServeOptions& options, std::stop_token stop) {
  auto server = Serve(dir, options.Port);
  if (options.OnListening) options.OnListening(server->Port());
  // A stop requested before this point, say from OnListening, runs the callback at once, in this
  // constructor. onStop is destroyed before server.
  std::stop_callback onStop(stop, [&] { server->Stop(); });
  server->Wait();
}

}  // namespace content
