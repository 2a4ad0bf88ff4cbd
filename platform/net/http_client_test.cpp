#include "platform/net/net.h"
#include "platform/net/detail/plain_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace net {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A temporary folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    m_path = fs::temp_directory_path() /
             ("quill_net_" + std::to_string(::getpid()) + "_" + std::to_string(s_counter++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~TempDir() { fs::remove_all(m_path); }
  const fs::path& Path() const { return m_path; }

 private:
  static inline int s_counter = 0;
  fs::path m_path;
};

HttpRequest Get(std::string url) {
  HttpRequest r;
  r.Url = std::move(url);
  return r;
}

HttpRequest ToFile(std::string url, fs::path file, int64_t resumeFrom = 0) {
  HttpRequest r = Get(std::move(url));
  r.OutputFile = std::move(file);
  r.ResumeFrom = resumeFrom;
  return r;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

// Sends raw bytes to the server and returns everything it answers, so that
// request paths reach it exactly as written, without client normalization.
std::string RawRequest(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  (void)!::write(fd, request.data(), request.size());
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_payload = Pattern(300 * 1024);
    WriteFile(m_dir.Path() / "www" / "data.bin", m_payload);
    WriteFile(m_dir.Path() / "www" / "hello.txt", "hello");
    m_server.ServeFolder(m_dir.Path() / "www");
    m_server.Start();
  }
  std::string Url(const std::string& path) const { return m_server.BaseUrl() + path; }

  TempDir m_dir;
  LoopbackServer m_server;
  HttpClient m_client;
  std::string m_payload;
};

TEST_F(NetTest, BlockingGetAndPostCarryStatusHeadersAndBody) {
  m_server.Handle("POST", "/echo", [](const ServerRequest& r) {
    return ServerResponse{201, r.Method + "|" + r.Header("X-Token").value_or("-") + "|" + r.Body,
                          "text/plain", {{"X-Reply", "yes"}}};
  });
  HttpResponse get = m_client.Send(Get(Url("/hello.txt")));
  EXPECT_TRUE(get.Ok());
  EXPECT_EQ(get.Status, 200);
  EXPECT_EQ(get.Body, "hello");
  EXPECT_EQ(get.Header("content-type").value_or(""), "text/plain");

  HttpRequest postRequest = Get(Url("/echo"));
  postRequest.Method = "POST";
  postRequest.Headers = {{"X-Token", "t1"}};
  postRequest.Body = "a=1&b=2";
  HttpResponse post = m_client.Send(postRequest);
  EXPECT_EQ(post.Status, 201);
  EXPECT_EQ(post.Body, "POST|t1|a=1&b=2");
  EXPECT_EQ(post.Header("X-REPLY").value_or(""), "yes");

  HttpResponse missing = m_client.Send(Get(Url("/nothing.txt")));
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.Status, 404);
  EXPECT_TRUE(missing.Error.empty());
  EXPECT_EQ(missing.Describe("GET", Url("/nothing.txt")),
            "GET " + Url("/nothing.txt") + " failed: HTTP 404");
}

TEST_F(NetTest, StreamsToFileAndResumesWithARangeRequest) {
  fs::path out = m_dir.Path() / "dl" / "data.part";
  WriteFile(out, m_payload.substr(0, 1000));
  int64_t lastReceived = 0, lastTotal = 0;
  HttpRequest request = ToFile(Url("/data.bin"), out, 1000);
  request.OnProgress = [&](int64_t received, int64_t total) {
    lastReceived = received;
    lastTotal = total;
  };
  HttpResponse r = m_client.Send(request);
  ASSERT_TRUE(r.Ok()) << r.Error;
  EXPECT_EQ(r.Status, 206);
  EXPECT_EQ(r.FileOffset, 1000);
  EXPECT_EQ(r.BytesWritten, static_cast<int64_t>(m_payload.size()) - 1000);
  EXPECT_EQ(ReadFile(out), m_payload);
  EXPECT_EQ(m_server.Ranges("/data.bin"), std::vector<std::string>{"bytes=1000-"});
  EXPECT_EQ(lastReceived, static_cast<int64_t>(m_payload.size()));
  EXPECT_EQ(lastTotal, static_cast<int64_t>(m_payload.size()));
}

TEST_F(NetTest, ServerIgnoringTheRangeRewritesTheFile) {
  m_server.Handle("GET", "/full", [](const ServerRequest&) {
    return ServerResponse{200, "whole body", "application/octet-stream", {}};
  });
  fs::path out = m_dir.Path() / "full.part";
  WriteFile(out, "stale bytes");
  HttpResponse r = m_client.Send(ToFile(Url("/full"), out, 11));
  ASSERT_TRUE(r.Ok()) << r.Error;
  EXPECT_EQ(r.FileOffset, 0);
  EXPECT_EQ(ReadFile(out), "whole body");
}

TEST_F(NetTest, RangeAnswerFromTheWrongOffsetIsRefused) {
  m_server.Handle("GET", "/shifted", [](const ServerRequest&) {
    return ServerResponse{206, "01234", "application/octet-stream", {{"Content-Range", "bytes 0-4/10"}}};
  });
  fs::path out = m_dir.Path() / "shifted.part";
  WriteFile(out, "abcde");
  HttpResponse r = m_client.Send(ToFile(Url("/shifted"), out, 5));
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Error, "range response does not start at byte 5");
  EXPECT_EQ(ReadFile(out), "abcde");
}

TEST_F(NetTest, FaultsLeaveTheFileAloneAndDropsCanBeResumed) {
  fs::path out = m_dir.Path() / "data.part";
  for (int status : {404, 500, 503}) {
    m_server.FailWith("/data.bin", status, 1);
    HttpResponse r = m_client.Send(ToFile(Url("/data.bin"), out));
    EXPECT_EQ(r.Status, status);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.BytesWritten, 0);
    EXPECT_FALSE(fs::exists(out)) << status;
  }

  m_server.DropAfter("/data.bin", 64 * 1024);
  HttpResponse cut = m_client.Send(ToFile(Url("/data.bin"), out));
  EXPECT_FALSE(cut.Ok());
  EXPECT_FALSE(cut.Error.empty());
  EXPECT_EQ(cut.BytesWritten, 64 * 1024);
  ASSERT_EQ(static_cast<int64_t>(fs::file_size(out)), 64 * 1024);

  HttpResponse rest =
      m_client.Send(ToFile(Url("/data.bin"), out, static_cast<int64_t>(fs::file_size(out))));
  ASSERT_TRUE(rest.Ok()) << rest.Error;
  EXPECT_EQ(ReadFile(out), m_payload);
  EXPECT_EQ(m_server.Ranges("/data.bin").back(), "bytes=65536-");
}

TEST_F(NetTest, RangeEdgeCases) {
  struct Case {
    std::string Range;
    int Status;
    std::string Body;
  };
  const Case kCases[] = {
      {"bytes=1-3", 206, "ell"},
      {"bytes=-2", 206, "lo"},
      {"bytes=2-100", 206, "llo"},
      {"bytes=5-", 416, ""},
      {"bytes=0-0,2-3", 200, "hello"},
      // Unparseable headers are ignored: the whole body, with 200.
      {"bytes=5-2", 200, "hello"},
      {"bytes=x-1", 200, "hello"},
      {"lines=1-2", 200, "hello"},
      {"bytes=1", 200, "hello"},
  };
  for (const Case& c : kCases) {
    HttpRequest request = Get(Url("/hello.txt"));
    request.Headers = {{"Range", c.Range}};
    HttpResponse r = m_client.Send(request);
    EXPECT_EQ(r.Status, c.Status) << c.Range;
    EXPECT_EQ(r.Body, c.Body) << c.Range;
  }
}

TEST_F(NetTest, DrippingServerFailsTheLowSpeedLimit) {
  // 200 bytes a second would take 25 minutes for the payload; a stall timer
  // alone never fires on it.
  m_server.Throttle("/data.bin", 200);
  HttpRequest request = Get(Url("/data.bin"));
  request.StallTimeout = std::chrono::seconds(1);
  request.Timeout = std::chrono::seconds(60);
  HttpResponse r = m_client.Send(request);
  EXPECT_FALSE(r.Ok());
  EXPECT_NE(r.Error.find("too slow"), std::string::npos) << r.Error;
}

TEST_F(NetTest, HalfOpenConnectionsDoNotStallOtherRequests) {
  // Clients that connect and never finish a request each hold a worker
  // until their read time-out.
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_server.Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    (void)!::write(fd, "GET /hello.txt HTTP/1.1\r\n", 25);
    idle.push_back(fd);
  }
  HttpRequest request = Get(Url("/hello.txt"));
  request.Timeout = std::chrono::seconds(3);
  HttpResponse r = m_client.Send(request);
  EXPECT_EQ(r.Status, 200) << r.Error;
  EXPECT_EQ(r.Body, "hello");
  for (int fd : idle) ::close(fd);
}

// Past the cap of connections served at once, a client waits to be
// accepted rather than being refused. Connections in the middle of a request
// keep their workers; ones idle after an answer close to make way for it.
TEST_F(NetTest, ConnectionsPastTheCapWaitForAWorkerAndIdleOnesMakeWay) {
  auto connect = [&](const char* sent) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_server.Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    (void)!::write(fd, sent, std::strlen(sent));
    return fd;
  };
  auto send = [&] {
    auto answered = std::make_shared<std::promise<HttpResponse>>();
    HttpRequest request = Get(Url("/hello.txt"));
    request.Timeout = std::chrono::seconds(20);
    m_client.SendAsync(request, [answered](const HttpResponse& r) { answered->set_value(r); });
    return answered->get_future();
  };
  constexpr int kCap = net::detail::PlainServer::kMaxConnections;

  std::vector<int> busy;
  for (int i = 0; i < kCap; ++i) busy.push_back(connect("GET /hello.txt HTTP/1.1\r\n"));
  auto waiting = send();
  if (waiting.wait_for(std::chrono::milliseconds(400)) == std::future_status::ready) {
    const HttpResponse early = waiting.get();
    FAIL() << "answered while every worker was busy: " << early.Status << " " << early.Error;
  }
  ::close(busy.back());
  busy.pop_back();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  HttpResponse r = waiting.get();
  EXPECT_EQ(r.Status, 200) << r.Error;
  for (int fd : busy) ::close(fd);

  // Kept alive after an answer, and idle since.
  std::vector<int> idle;
  for (int i = 0; i < kCap; ++i) {
    idle.push_back(connect("GET /hello.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string reply;
    char chunk[512];
    for (ssize_t n; reply.find("hello") == std::string::npos && (n = ::read(idle.back(), chunk, sizeof chunk)) > 0;)
      reply.append(chunk, static_cast<size_t>(n));
    ASSERT_NE(reply.find("200 OK"), std::string::npos) << reply;
  }
  auto next = send();
  ASSERT_EQ(next.wait_for(std::chrono::seconds(3)), std::future_status::ready)
      << "idle connections kept every worker";
  r = next.get();
  EXPECT_EQ(r.Status, 200) << r.Error;
  EXPECT_EQ(r.Body, "hello");
  for (int fd : idle) ::close(fd);
}

// Requests sent before any answer is read are all answered, in order, on
// the one connection.
TEST_F(NetTest, PipelinedRequestsAreAllAnsweredInOrder) {
  std::string requests;
  for (int i = 0; i < 51; ++i) {
    requests += std::string("GET /") + (i % 2 ? "hello.txt" : "missing.txt") + " HTTP/1.1\r\nHost: x\r\n" +
                (i == 50 ? "Connection: close\r\n" : "") + "\r\n";
  }
  const std::string reply = RawRequest(m_server.Port(), requests);
  std::vector<std::string> statuses;
  for (size_t at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1)) {
    statuses.push_back(reply.substr(at + 9, 3));
  }
  ASSERT_EQ(statuses.size(), 51u) << reply.substr(0, 400);
  for (size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], i % 2 ? "200" : "404") << i;
}

TEST_F(NetTest, AsyncRequestsCompleteOnTheWorkerThread) {
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  std::vector<RequestHandle> handles;
  for (int i = 0; i < 6; ++i) {
    handles.push_back(m_client.SendAsync(Get(Url(i % 2 ? "/hello.txt" : "/data.bin")),
                                         [&](const HttpResponse&) {
                                           std::lock_guard lock(mutex);
                                           threads.push_back(std::this_thread::get_id());
                                         }));
  }
  for (int i = 0; i < 6; ++i) {
    HttpResponse r = handles[i].Wait();
    EXPECT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(r.Body, i % 2 ? "hello" : m_payload);
  }
  ASSERT_EQ(threads.size(), 6u);
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(m_client.PendingCount(), 0);
}

TEST_F(NetTest, CancellingAnAsyncRequestEndsIt) {
  // The handler outlives this test body (the server stops in the fixture's
  // tear-down), so what it waits on is shared, not on this stack.
  struct Gate {
    std::mutex Mutex;
    std::condition_variable Cv;
    bool Release = false, Entered = false;
  };
  auto gate = std::make_shared<Gate>();
  m_server.Handle("GET", "/slow", [gate](const ServerRequest&) {
    std::unique_lock lock(gate->Mutex);
    gate->Entered = true;
    gate->Cv.notify_all();
    gate->Cv.wait(lock, [&] { return gate->Release; });
    return ServerResponse{200, "late", "text/plain", {}};
  });
  RequestHandle h = m_client.SendAsync(Get(Url("/slow")));
  {
    std::unique_lock lock(gate->Mutex);
    gate->Cv.wait(lock, [&] { return gate->Entered; });
  }
  h.Cancel();
  HttpResponse r = h.Wait();
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Error, "cancelled");
  EXPECT_TRUE(h.IsDone());
  {
    std::lock_guard lock(gate->Mutex);
    gate->Release = true;
  }
  gate->Cv.notify_all();
}

TEST(Net, UnreachableServerFailsWithATransportError) {
  int port;
  {
    LoopbackServer closed;
    port = closed.Start();
  }
  HttpClient client;
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  HttpResponse r = client.Send(Get(url));
  EXPECT_EQ(r.Status, 0);
  EXPECT_FALSE(r.Error.empty());
  EXPECT_NE(r.Describe("GET", url).find(url), std::string::npos);
  HttpResponse a = client.SendAsync(Get(url)).Wait();
  EXPECT_FALSE(a.Error.empty());
}

TEST(Net, ShownAddressesKeepNoCredentials) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"https://user:secret@host/p?a=1", "https://***@host/p?a=***"},
      {"http://h/put_molog?date=638&playerID=%31&token=abc", "http://h/put_molog?date=***&playerID=***&token=***"},
      {"http://h?flag&k=v#frag", "http://h?flag&k=***"},
      {"http://h/p#frag", "http://h/p#frag"},
      {"not a url?k=v", "not a url?k=***"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(ShownUrl(url), shown) << url;
  HttpResponse r;
  r.Status = 500;
  EXPECT_EQ(r.Describe("POST", "http://h/p?token=abc"), "POST http://h/p?token=*** failed: HTTP 500");
}

TEST(Net, OpenServedFileStaysInsideTheRootAndFollowsNoLink) {
  TempDir dir;
  fs::path root = dir.Path() / "root";
  WriteFile(root / "a.txt", "a");
  WriteFile(root / "sub" / "b.txt", "b");
  WriteFile(dir.Path() / "secret.txt", "secret");
  fs::create_symlink(dir.Path() / "secret.txt", root / "out.txt");
  fs::create_symlink(root / "a.txt", root / "in.txt");
  fs::create_directory_symlink(dir.Path(), root / "up");

  struct Case {
    const char* Path;
    const char* Served;  // relative to root, or nullptr when refused
  };
  const Case kCases[] = {
      {"/a.txt", "a.txt"},      {"/sub/b.txt", "sub/b.txt"}, {"/./sub//b.txt", "sub/b.txt"},
      {"/in.txt", nullptr},     {"/../secret.txt", nullptr}, {"/sub/../../secret.txt", nullptr},
      {"/sub/../a.txt", nullptr}, {"//etc/passwd", nullptr}, {"/C:/secret.txt", nullptr},
      {"/sub\\..\\a.txt", nullptr}, {"/out.txt", nullptr},   {"/up/secret.txt", nullptr},
      {"/sub", nullptr},        {"/", nullptr},              {"a.txt", nullptr},
      {"/missing.txt", nullptr},
  };
  for (const Case& c : kCases) {
    auto got = OpenServedFile(root, c.Path);
    if (c.Served) {
      ASSERT_TRUE(got) << c.Path;
      const std::string want = fs::path(c.Served).stem().string();
      std::string bytes(8, '\0');
      bytes.resize(static_cast<size_t>(got->ReadAt(0, bytes)));
      EXPECT_EQ(bytes, want) << c.Path;
      EXPECT_EQ(got->Size(), 1) << c.Path;
    } else {
      EXPECT_FALSE(got) << c.Path;
    }
  }
}

// A link swapped in while a request is answered must not be followed: the
// file that was checked is the one whose bytes are sent.
TEST_F(NetTest, LinkSwappedInDuringRequestsIsNeverServed) {
  WriteFile(m_dir.Path() / "secret.txt", "TOPSECRET");
  const fs::path served = m_dir.Path() / "www" / "swap.txt";
  const fs::path link = m_dir.Path() / "www" / "swap.link";
  const fs::path plain = m_dir.Path() / "www" / "swap.plain";
  WriteFile(plain, "public");
  fs::copy_file(plain, served);
  fs::create_symlink(m_dir.Path() / "secret.txt", link);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    // rename() replaces the name atomically: it is always a file or a link.
    for (int i = 0; !done; ++i) {
      fs::path next = served.string() + ".next";
      if (i % 2) {
        fs::copy_file(plain, next, fs::copy_options::overwrite_existing);
      } else {
        fs::remove(next);
        fs::copy_symlink(link, next);
      }
      fs::rename(next, served);
    }
  });
  int secrets = 0, answered = 0;
  for (int i = 0; i < 300; ++i) {
    HttpResponse r = m_client.Send(Get(Url("/swap.txt")));
    if (r.Body.find("TOPSECRET") != std::string::npos) ++secrets;
    if (r.Status == 200) ++answered;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(secrets, 0);
  EXPECT_GT(answered, 0);
}

TEST_F(NetTest, RawTraversalRequestsNeverReachFilesOutsideTheFolder) {
  WriteFile(m_dir.Path() / "secret.txt", "TOPSECRET");
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                           "/..%2fsecret.txt", "/%2e%2e%5csecret.txt", "//" "tmp/../secret.txt"}) {
    std::string reply = RawRequest(m_server.Port(), std::string("GET ") + path +
                                                        " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.find("TOPSECRET"), std::string::npos) << path;
    EXPECT_EQ(reply.find(" 200 "), std::string::npos) << path;
  }
  std::string ok = RawRequest(m_server.Port(), "GET /hello.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(ok.find("hello"), std::string::npos);
}

TEST_F(NetTest, BodyLimitEndsTransfersThatGrowPastIt) {
  int64_t size = static_cast<int64_t>(m_payload.size());
  fs::path out = m_dir.Path() / "limited.part";
  struct Case {
    const char* Name;
    bool ToFile;
    int64_t ResumeFrom;
    int64_t Limit;
    bool Ok;
  };
  const Case kCases[] = {
      {"memory, over", false, 0, 1000, false},
      {"memory, exact", false, 0, size, true},
      {"file, exact", true, 0, size, true},
      {"file, over", true, 0, size - 1, false},
      // The bytes already in the file count against the limit too.
      {"resumed, over", true, 1000, size - 1, false},
      {"resumed, exact", true, 1000, size, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    fs::remove(out);
    if (c.ResumeFrom > 0) WriteFile(out, m_payload.substr(0, static_cast<size_t>(c.ResumeFrom)));
    HttpRequest request = c.ToFile ? ToFile(Url("/data.bin"), out, c.ResumeFrom) : Get(Url("/data.bin"));
    request.MaxBodyBytes = c.Limit;
    HttpResponse r = m_client.Send(request);
    EXPECT_EQ(r.Ok(), c.Ok) << r.Error;
    if (!c.Ok) {
      EXPECT_EQ(r.Error, "the body is longer than " + std::to_string(c.Limit) + " bytes");
      int64_t kept = c.ToFile ? static_cast<int64_t>(fs::file_size(out)) : static_cast<int64_t>(r.Body.size());
      EXPECT_LE(kept, c.Limit);
    } else {
      EXPECT_EQ(c.ToFile ? ReadFile(out) : r.Body, m_payload);
    }
  }
}

TEST_F(NetTest, ServerCountsRequestsAnsweredAtOnce) {
  // Three requests meet inside the handler, so all three are answered at once.
  std::mutex mutex;
  std::condition_variable cv;
  int inside = 0;
  m_server.Handle("GET", "/meet", [&](const ServerRequest&) {
    std::unique_lock lock(mutex);
    ++inside;
    cv.notify_all();
    cv.wait(lock, [&] { return inside >= 3; });
    return ServerResponse{200, std::string(200 * 1024, 'm'), "text/plain", {}};
  });
  std::vector<RequestHandle> handles;
  for (int i = 0; i < 3; ++i) handles.push_back(m_client.SendAsync(Get(Url("/meet"))));
  for (auto& h : handles) EXPECT_TRUE(h.Wait().Ok());
  EXPECT_EQ(m_server.MaxConcurrentRequests(), 3);
  // The count drops once the answers are sent, which the client may see
  // a moment before the server's thread gets there.
  while (m_server.ConcurrentRequests() != 0) std::this_thread::yield();
  m_server.ResetCounts();
  EXPECT_EQ(m_server.MaxConcurrentRequests(), 0);
  EXPECT_TRUE(m_client.Send(Get(Url("/hello.txt"))).Ok());
  EXPECT_EQ(m_server.MaxConcurrentRequests(), 1);
}

TEST_F(NetTest, RequestRecordsStayBounded) {
  const int n = static_cast<int>(LoopbackServer::kRecordedRanges) + 20;
  for (int i = 0; i < n; ++i) {
    HttpRequest request = Get(Url("/hello.txt"));
    request.Headers = {{"Range", "bytes=" + std::to_string(i % 5) + "-"}};
    ASSERT_TRUE(m_client.Send(request).Ok());
  }
  EXPECT_EQ(m_server.RequestCount("/hello.txt"), n);
  auto ranges = m_server.Ranges("/hello.txt");
  ASSERT_EQ(ranges.size(), LoopbackServer::kRecordedRanges);
  EXPECT_EQ(ranges.back(), "bytes=" + std::to_string((n - 1) % 5) + "-");
}

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files.
void MakeCertificate(const fs::path& certFile, const fs::path& keyFile) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  const std::pair<int, const char*> kExtensions[] = {
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,keyCertSign,digitalSignature"},
      {NID_subject_key_identifier, "hash"},
      {NID_subject_alt_name, "IP:127.0.0.1"},
  };
  for (const auto& [nid, value] : kExtensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr) << value;
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  EXPECT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  std::FILE* f = std::fopen(certFile.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  PEM_write_X509(f, cert);
  std::fclose(f);
  f = std::fopen(keyFile.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST(Net, HttpsTrustsATestCertificateOnlyThroughTheCaFile) {
  TempDir dir;
  fs::path cert = dir.Path() / "cert.pem", key = dir.Path() / "key.pem";
  MakeCertificate(cert, key);
  LoopbackServer server(LoopbackTls{cert, key});
  server.Handle("POST", "/idcheck/Post", [](const ServerRequest& r) {
    return ServerResponse{200, "checked " + r.Body, "text/plain", {}};
  });
  server.Start();
  ASSERT_TRUE(server.BaseUrl().starts_with("https://127.0.0.1:"));

  HttpClient client;
  HttpRequest request = Get(server.BaseUrl() + "/idcheck/Post");
  request.Method = "POST";
  request.Body = "name=a";
  request.CaFile = cert.string();
  HttpResponse trusted = client.Send(request);
  ASSERT_TRUE(trusted.Ok()) << trusted.Error;
  EXPECT_EQ(trusted.Body, "checked name=a");
  EXPECT_TRUE(client.SendAsync(request).Wait().Ok());

  // The system store does not know the certificate: validation fails, and
  // the request never reaches the handler.
  request.CaFile.clear();
  HttpResponse untrusted = client.Send(request);
  EXPECT_FALSE(untrusted.Ok());
  EXPECT_EQ(untrusted.Status, 0);
  EXPECT_NE(untrusted.Error.find("certificate"), std::string::npos) << untrusted.Error;
  EXPECT_EQ(server.RequestCount("/idcheck/Post"), 2);

  EXPECT_THROW(LoopbackServer(LoopbackTls{dir.Path() / "none.pem", key}), std::runtime_error);
}

TEST(Net, PercentDecode) {
  EXPECT_EQ(PercentDecode("a%2Fb%2e").value_or("?"), "a/b.");
  EXPECT_EQ(PercentDecode("plain+text").value_or("?"), "plain+text");
  EXPECT_FALSE(PercentDecode("bad%2"));
  EXPECT_FALSE(PercentDecode("bad%zz"));
}

TEST(Net, ReachabilityOverrideReplacesTheProbe) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  EXPECT_EQ(Reachability::Current(), NetworkReachability::NotReachable);
  Reachability::SetOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Reachability::Current(), NetworkReachability::ReachableViaCarrierDataNetwork);
  Reachability::SetOverride(std::nullopt);
  EXPECT_FALSE(Reachability::Override());
  EXPECT_EQ(Reachability::Current(), Reachability::Probe());
}

}  // namespace
}  // namespace net

namespace net {
namespace {

// One connection per call: the connect step opens the connection the
// request then goes out on, and a failure before it is open is the caller's
// to report, not the callback's.
TEST(Net, ConnectOpensTheConnectionTheRequestThenUses) {
  LoopbackServer server;
  server.Handle("POST", "/echo", [](const ServerRequest& r) { return ServerResponse{200, "got:" + r.Body, "text/plain", {}}; });
  server.Start();
  HttpClient client;
  HttpRequest request = Get(server.BaseUrl() + "/echo");
  request.Method = "POST";
  request.Body = "hello";
  std::atomic<int> calls{0};
  ConnectResult open = client.Connect(request, [&](const HttpResponse&) { ++calls; });
  ASSERT_TRUE(open.Connected()) << open.Error;
  HttpResponse answer = open.Handle.Wait();
  EXPECT_EQ(answer.Body, "got:hello");
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(server.RequestCount("/echo"), 1);

  const int port = server.Port();
  server.Stop();
  request.Url = "http://127.0.0.1:" + std::to_string(port) + "/echo";
  ConnectResult refused = client.Connect(request, [&](const HttpResponse&) { ++calls; });
  EXPECT_FALSE(refused.Connected());
  EXPECT_NE(refused.Error.find("Failed to connect"), std::string::npos) << refused.Error;
  EXPECT_TRUE(refused.Handle.Wait().Status == 0);
  EXPECT_EQ(calls.load(), 1);
}

TEST(Net, ConnectIncludesTheTlsHandshake) {
  TempDir dir;
  fs::path cert = dir.Path() / "cert.pem", key = dir.Path() / "key.pem";
  MakeCertificate(cert, key);
  LoopbackServer server(LoopbackTls{cert, key});
  server.Handle("POST", "/id", [](const ServerRequest& r) { return ServerResponse{200, "ok " + r.Body, "text/plain", {}}; });
  server.Start();
  HttpClient client;
  HttpRequest request = Get(server.BaseUrl() + "/id");
  request.Method = "POST";
  request.Body = "a=1";
  request.CaFile = cert.string();
  ConnectResult open = client.Connect(request);
  ASSERT_TRUE(open.Connected()) << open.Error;
  EXPECT_EQ(open.Handle.Wait().Body, "ok a=1");
  EXPECT_EQ(server.Connections(), 1);

  // An untrusted certificate fails the handshake, so the connect step
  // fails and nothing is sent.
  request.CaFile.clear();
  ConnectResult untrusted = client.Connect(request);
  EXPECT_FALSE(untrusted.Connected());
  EXPECT_NE(untrusted.Error.find("certificate"), std::string::npos) << untrusted.Error;
  EXPECT_EQ(server.RequestCount("/id"), 1);
}

}  // namespace
}  // namespace net
