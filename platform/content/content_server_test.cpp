/*
 * Tests the content server with requests for files outside its folder, and checks that a stop ends
 * ServeFolder.
 */
#include "platform/content/content_test_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace content::test {
namespace {

// Writes the target to a socket as it stands, where an HTTP client might tidy "..". "Connection:
// close" asks the server to end the connection after the reply, which ends the read loop; a failed
// connect gives an empty string.
std::string RawRequest(int port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

TEST_F(ContentTest, ServeRefusesPathsOutsideTheFolder) {
  WriteFile(m_root / "secret.txt", "TOPSECRET");
  fs::create_symlink(m_root / "secret.txt", Out() / "link.txt");
  for (const std::string& target : std::vector<std::string>{"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/..%5csecret.txt",
        "//" + (m_root / "secret.txt").string(), "/" + (m_root / "secret.txt").string(), "/link.txt"}) {
    std::string reply = RawRequest(m_server->Port(), target);
    EXPECT_EQ(reply.find("TOPSECRET"), std::string::npos) << target;
    EXPECT_EQ(reply.find(" 200 "), std::string::npos) << target;
  }
  // An empty reply would pass the checks above, so this shows that the server does answer.
  EXPECT_NE(RawRequest(m_server->Port(), "/catalog.hash").find(m_last.CatalogHash), std::string::npos);
  EXPECT_THROW(Serve(m_root / "missing", 0), std::runtime_error);

  // The stop comes from inside OnListening, before ServeFolder has registered its callback. port
  // is read after join.
  std::stop_source stop;
  int port = 0;
  std::thread serving([&] {
    ServeFolder(Out(), {0, [&](int p) {
                          port = p;
                          stop.request_stop();
                        }},
                stop.get_token());
  });
  serving.join();
  EXPECT_GT(port, 0);
}

}  // namespace
}  // namespace content::test
