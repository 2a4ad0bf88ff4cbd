/*
 * Checks three ways of sending a POST through HttpHelper against a loopback server: HttpRequest
 * blocks and returns a response or null, HttpRequestAsync reports through a callback, and
 * HttpTaskRequest does that and returns a task as well. The fixture serves routes with fixed
 * behaviour and keeps what /echo receives, while an Inbox gathers callback calls. A test makes a
 * call, waits through the Inbox or the task, then compares results, received requests and captured
 * log lines. Callbacks get code 0 for success and 1 for failure. The last test feeds byte strings
 * straight to the body decoder, with no server involved.
 */
#include "services/http_helper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/net/loopback_server.h"
#include "services/detail/body_text.h"

namespace {

using net::ServerRequest;
using net::ServerResponse;
using ZR::HttpHelper;

struct Result {
  int Code = -1;
  std::string Text;
  reflect::Value State;
  // Taken inside the callback, so a test can tell a call made on its own thread from one made on a
  // worker.
  std::thread::id Thread;
};

// Collects callback calls from any thread.
class Inbox {
 public:
  // The returned function holds a plain pointer to this Inbox, so the Inbox must outlive every
  // call that can still arrive. Tests therefore wait for the expected calls before it leaves
  // scope.
  ZR::HttpAsyncCallback Callback() {
    return [this](int32_t code, std::string text, reflect::Value state) {
      std::lock_guard lock(m_mutex);
      m_results.push_back({code, std::move(text), std::move(state), std::this_thread::get_id()});
      m_cv.notify_all();
    };
  }
  // Waits for `count` calls; a generous bound only keeps a broken test from
  // hanging, nothing is timed.
  std::vector<Result> WaitFor(size_t count) {
    // The count is a total since the Inbox was made, not the number of new calls. When the bound
    // runs out, the shorter list is returned as it is, which is why callers assert the size before
    // indexing.
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_results.size() >= count; });
    return m_results;
  }
  // Does not wait, so it suits results already known to be in: after a task's Wait, or after a
  // call that reports before it returns.
  std::vector<Result> Now() {
    std::lock_guard lock(m_mutex);
    return m_results;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Result> m_results;
};

// Handlers share m_seen and m_release with the test body, so both are touched under m_mutex.
class HttpHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The one route that records its requests; Seen() shows nothing of the others. The "got:"
    // prefix lets a test tell an echoed empty body from an empty response.
    m_server.Handle("POST", "/echo", [this](const ServerRequest& r) {
      std::lock_guard lock(m_mutex);
      m_seen.push_back(r);
      return ServerResponse{200, "got:" + r.Body, "text/plain", {}};
    });
    m_server.Handle("POST", "/empty", [](const ServerRequest&) {
      return ServerResponse{200, "", "text/plain", {}};
    });
    // The bytes C3 A9 are "é" in UTF-8 although the header names iso-8859-1. Decoding by the
    // header would give two characters in its place.
    m_server.Handle("POST", "/latin1", [](const ServerRequest&) {
      return ServerResponse{200, "h\xC3\xA9llo", "text/plain; charset=iso-8859-1", {}};
    });
    // FF FE marks little-endian UTF-16, against the utf-8 in the header. The length 6 is passed
    // because the text holds zero bytes, at which a plain literal would be cut.
    m_server.Handle("POST", "/utf16", [](const ServerRequest&) {
      return ServerResponse{200, std::string("\xFF\xFEh\0\xE9\0", 6), "text/plain; charset=utf-8", {}};
    });
    m_server.Handle("POST", "/fail", [](const ServerRequest&) {
      return ServerResponse{500, "broken", "text/plain", {}};
    });
    m_server.Handle("POST", "/slow", [this](const ServerRequest&) {
      std::unique_lock lock(m_mutex);
      // Holds the answer back until TearDown sets m_release, or for 20 seconds. The wait gives up
      // m_mutex meanwhile, so other handlers and Seen() are not blocked.
      m_slowCv.wait_for(lock, std::chrono::seconds(20), [&] { return m_release; });
      return ServerResponse{200, "late", "text/plain", {}};
    });
    m_server.Start();
    // Tests here provoke errors on purpose; with the console sink gone they stay out of the test
    // output. TearDown adds it back.
    engine::Debug::RemoveSink(engine::Debug::Console());
  }
  void TearDown() override {
    {
      // Setting the flag under the mutex, before the notify, keeps a handler from missing it
      // between its check and its sleep.
      std::lock_guard lock(m_mutex);
      m_release = true;
    }
    m_slowCv.notify_all();
    // Timeout is static and would otherwise carry a test's short value into the tests after it.
    HttpHelper::Timeout = HttpHelper::kDefaultTimeout;
    engine::Debug::AddSink(engine::Debug::Console());
  }

  std::string Url(const std::string& path) const { return m_server.BaseUrl() + path; }
  std::vector<ServerRequest> Seen() {
    std::lock_guard lock(m_mutex);
    return m_seen;
  }
  // Starting a server yields a port number that was free, and stopping it leaves nothing listening
  // there, so a connection is refused.
  static std::string ClosedPortUrl() {
    net::LoopbackServer closed;
    const int port = closed.Start();
    closed.Stop();
    return "http://127.0.0.1:" + std::to_string(port) + "/echo";
  }

  engine::CaptureSink m_log;
  net::LoopbackServer m_server;
  std::mutex m_mutex;
  std::condition_variable m_slowCv;
  bool m_release = false;
  std::vector<ServerRequest> m_seen;
};

TEST_F(HttpHelperTest, AsyncSendsBlankJsonAsNoBodyAndReportsOnAWorker) {
  Inbox inbox;
  // Blanks and a tab count as no body: the server receives an empty one, though the JSON content
  // type is still sent. The state value 7 must come back unchanged with the result.
  HttpHelper::HttpRequestAsync(Url("/echo"), "  \t ", inbox.Callback(), reflect::Value::Int(7));
  auto results = inbox.WaitFor(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Code, 0);
  EXPECT_EQ(results[0].Text, "got:");
  EXPECT_EQ(results[0].State.AsInt(), 7);
  EXPECT_NE(results[0].Thread, std::this_thread::get_id());
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "POST");
  EXPECT_EQ(seen[0].Body, "");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
}

TEST_F(HttpHelperTest, ContentTypeAndBodyOfEachVariant) {
  Inbox inbox;
  HttpHelper::HttpRequestAsync(Url("/echo"), "{\"a\":\"é\"}", inbox.Callback());
  // Each call is finished before the next one starts, which makes the order of the recorded
  // requests predictable.
  inbox.WaitFor(1);
  auto task = HttpHelper::HttpTaskRequest(Url("/echo"), "", inbox.Callback());
  task->Wait();
  auto response = HttpHelper::HttpRequest(Url("/echo"), "{}");
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->Body, "got:{}");
  // The blocking variant accepts a missing body and sends an empty one; the task variant treats
  // the same argument as an error.
  EXPECT_NE(HttpHelper::HttpRequest(Url("/echo"), std::nullopt), nullptr);

  auto seen = Seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].Body, "{\"a\":\"é\"}");
  // The length counts UTF-8 bytes: the text has 9 characters, and "é" takes two bytes, which gives
  // 10.
  EXPECT_EQ(seen[0].Header("Content-Length"), "10");
  EXPECT_EQ(seen[1].Body, "");
  EXPECT_EQ(seen[1].Header("Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(seen[2].Body, "{}");
  // The content type differs by variant: plain JSON for the callback one, JSON with a charset for
  // the task one, and no header at all here.
  EXPECT_EQ(seen[2].Header("Content-Type"), std::nullopt);
  EXPECT_EQ(seen[3].Body, "");
  auto results = inbox.Now();
  // Four requests but two results, since the blocking variant takes no callback.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].Code, 0);
  EXPECT_EQ(results[1].Text, "got:");
  EXPECT_TRUE(task->IsCompleted());
  EXPECT_FALSE(task->IsFaulted());
}

TEST_F(HttpHelperTest, EmptyBodiesAndForeignCharsetsDecodeAsUtf8UnlessMarked) {
  struct Case {
    const char* path;
    const char* text;
  };
  // Expected texts are UTF-8 whatever arrived: the UTF-16 units 0068 and 00E9 become the bytes 68
  // C3 A9.
  const Case kCases[] = {{"/empty", ""}, {"/latin1", "h\xC3\xA9llo"}, {"/utf16", "h\xC3\xA9"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    Inbox inbox;
    HttpHelper::HttpRequestAsync(Url(c.path), "{}", inbox.Callback());
    auto results = inbox.WaitFor(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Code, 0);
    EXPECT_EQ(results[0].Text, c.text);
    HttpHelper::HttpTaskRequest(Url(c.path), "{}", inbox.Callback())->Wait();
    // No WaitFor is needed, as the callback has run by the time the task's Wait returns.
    results = inbox.Now();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].Code, 0);
    EXPECT_EQ(results[1].Text, c.text);
  }
}

TEST_F(HttpHelperTest, AnHttpErrorStatusInEachVariant) {
  const std::string url = Url("/fail");
  Inbox inbox;
  HttpHelper::HttpRequestAsync(url, "{}", inbox.Callback());
  auto results = inbox.WaitFor(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Code, 1);
  // The callback variant passes on the bare message, while the task variant puts the error type
  // before it and a trace line after it.
  EXPECT_EQ(results[0].Text, "POST " + url + " failed: HTTP 500");

  HttpHelper::HttpTaskRequest(url, "{}", inbox.Callback())->Wait();
  results = inbox.Now();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].Code, 1);
  EXPECT_EQ(results[1].Text,
            "ZR.WebError: POST " + url + " failed: HTTP 500\n   at ZR.HttpHelper.HttpTaskRequest");

  // The blocking variant gives null and no reason. The log check covers all three calls: an error
  // status is not logged.
  EXPECT_EQ(HttpHelper::HttpRequest(url, "{}"), nullptr);
  EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(HttpHelperTest, ACallbackThatThrowsOnSuccessIsCalledAgainWithOne) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    Inbox inbox;
    auto record = inbox.Callback();
    // Records first and throws only for code 0, so the failure call that follows returns normally
    // and the sequence ends after two calls.
    ZR::HttpAsyncCallback callback = [record](int32_t code, std::string text, reflect::Value state) {
      record(code, text, state);
      if (code == 0) throw std::runtime_error("script failed");
    };
    std::shared_ptr<ZR::HttpTask> task;
    if (variant == 0) HttpHelper::HttpRequestAsync(Url("/echo"), "x", callback);
    else task = HttpHelper::HttpTaskRequest(Url("/echo"), "x", callback);
    // Waits for both calls, since the callback variant has no task to wait on.
    auto results = inbox.WaitFor(2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Code, 0);
    EXPECT_EQ(results[0].Text, "got:x");
    EXPECT_EQ(results[1].Code, 1);
    if (variant == 0) {
      EXPECT_EQ(results[1].Text, "script failed");
    } else {
      EXPECT_EQ(results[1].Text, "std::runtime_error: script failed\n   at ZR.HttpHelper.HttpTaskRequest");
      task->Wait();
      // The failure call took the exception over and returned, so the task ends without a fault.
      EXPECT_FALSE(task->IsFaulted());
    }
  }
}

TEST_F(HttpHelperTest, AFailingFailureCallFaultsTheTask) {
  // Throws whatever the code. With the failure call failing too, the task is the place left to
  // carry the error.
  auto task = HttpHelper::HttpTaskRequest(Url("/fail"), "{}", [](int32_t, std::string, reflect::Value) {
    throw std::runtime_error("again");
  });
  task->Wait();
  EXPECT_TRUE(task->IsFaulted());
  EXPECT_EQ(task->Error(), "again");
}

TEST_F(HttpHelperTest, AnUnreachablePortIsReportedDuringSetUp) {
  const std::string url = ClosedPortUrl();
  Inbox inbox;
  // With a body to send, the connection is opened during set-up, so the refusal is known before
  // the call returns.
  HttpHelper::HttpRequestAsync(url, "{}", inbox.Callback());
  // Reported before the call returns, on the calling thread.
  auto results = inbox.Now();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Code, 1);
  EXPECT_EQ(results[0].Thread, std::this_thread::get_id());
  const std::string prefix = HttpHelper::kConnectErrorPrefix;
  ASSERT_TRUE(results[0].Text.starts_with(prefix)) << results[0].Text;
  // The callback's text is the prefix plus the message, and the log line holds the same message
  // after "Send  " without the prefix.
  const std::string message = results[0].Text.substr(prefix.size());
  EXPECT_NE(message.find("Failed to connect"), std::string::npos) << message;
  ASSERT_EQ(m_log.Lines().size(), 1u);
  EXPECT_EQ(m_log.Lines()[0], (engine::LogLine{engine::LogLevel::Error, "Send  " + message}));

  // Cleared so that the empty-log check below speaks for the task and blocking calls alone.
  m_log.Clear();
  auto task = HttpHelper::HttpTaskRequest(url, "{}", inbox.Callback());
  // Completed without a Wait, because the failure came during set-up.
  EXPECT_TRUE(task->IsCompleted());
  results = inbox.Now();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].Code, 1);
  EXPECT_EQ(results[1].Text, prefix + message);
  EXPECT_TRUE(m_log.Lines().empty());
  EXPECT_EQ(HttpHelper::HttpRequest(url, "{}"), nullptr);
}

TEST_F(HttpHelperTest, EachCallMakesOneConnection) {
  // The set-up's connection is the one the request goes out on: the server
  // sees one connection per call. A fresh server per variant leaves no
  // earlier connection to reuse.
  struct Variant {
    const char* Name;
    std::function<void(const std::string& url, Inbox& inbox)> Call;
  };
  const Variant kVariants[] = {
      {"blocking", [](const std::string& url, Inbox&) { EXPECT_NE(HttpHelper::HttpRequest(url, "{}"), nullptr); }},
      {"callback",
       [](const std::string& url, Inbox& inbox) {
         HttpHelper::HttpRequestAsync(url, "{\"a\":1}", inbox.Callback());
         EXPECT_EQ(inbox.WaitFor(1).at(0).Code, 0);
       }},
      {"task",
       [](const std::string& url, Inbox& inbox) {
         HttpHelper::HttpTaskRequest(url, "{}", inbox.Callback())->Wait();
         EXPECT_EQ(inbox.Now().at(0).Code, 0);
       }},
  };
  // Every variant waits for its own answer inside Call, so the server's counts are final when they
  // are read.
  for (const Variant& v : kVariants) {
    net::LoopbackServer server;
    server.Handle("POST", "/echo", [](const ServerRequest& r) { return ServerResponse{200, r.Body, "text/plain", {}}; });
    server.Start();
    Inbox inbox;
    v.Call(server.BaseUrl() + "/echo", inbox);
    EXPECT_EQ(server.RequestCount("/echo"), 1) << v.Name;
    EXPECT_EQ(server.Connections(), 1) << v.Name;
  }
}

TEST_F(HttpHelperTest, BlankBodiesConnectOnTheWorkerAndFailThere) {
  // Without a body nothing connects during set-up, so the refusal arrives
  // through the completion: message only, nothing logged.
  Inbox inbox;
  HttpHelper::HttpRequestAsync(ClosedPortUrl(), "", inbox.Callback());
  auto results = inbox.WaitFor(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Code, 1);
  // The missing prefix tells this failure from one found during set-up.
  EXPECT_FALSE(results[0].Text.starts_with(HttpHelper::kConnectErrorPrefix));
  EXPECT_NE(results[0].Thread, std::this_thread::get_id());
  EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(HttpHelperTest, BadAddresses) {
  // The blocking variant throws for a bad address, unlike its null for a failed request.
  EXPECT_THROW(HttpHelper::HttpRequest("not a url", "{}"), std::invalid_argument);
  Inbox inbox;
  HttpHelper::HttpRequestAsync("ftp://127.0.0.1/x", "{}", inbox.Callback());
  auto results = inbox.Now();
  ASSERT_EQ(results.size(), 1u);
  // Even the callback variant gives type and trace for a set-up error like this one; the log line
  // gets the message alone.
  EXPECT_EQ(results[0].Text,
            "ArgumentError: Invalid URI: 'ftp://127.0.0.1/x' has no http or https scheme\n"
            "   at ZR.HttpHelper.HttpRequestAsync");
  ASSERT_EQ(m_log.Texts().size(), 1u);
  EXPECT_EQ(m_log.Texts()[0], "Send  Invalid URI: 'ftp://127.0.0.1/x' has no http or https scheme");
  // A token in a bad address is not logged.
  HttpHelper::HttpRequestAsync("ftp://127.0.0.1/x?token=abc", "{}", inbox.Callback());
  ASSERT_EQ(m_log.Texts().size(), 2u);
  EXPECT_EQ(m_log.Texts()[1], "Send  Invalid URI: 'ftp://127.0.0.1/x?token=***' has no http or https scheme");
  // An error raised by the set-up failure call reaches the caller.
  EXPECT_THROW(HttpHelper::HttpRequestAsync("nope", "{}",
                                            [](int32_t, std::string, reflect::Value) {
                                              throw std::runtime_error("caller sees this");
                                            }),
               std::runtime_error);
  // An empty callback drops the result.
  EXPECT_NO_THROW(HttpHelper::HttpRequestAsync("nope", "{}", {}));
}

// A missing body is not the same as an empty one here: "" is sent as an empty request, while
// nullopt fails before anything reaches the server.
TEST_F(HttpHelperTest, TaskWithMissingJsonReportsTheFullError) {
  Inbox inbox;
  auto task = HttpHelper::HttpTaskRequest(Url("/echo"), std::nullopt, inbox.Callback());
  EXPECT_TRUE(task->IsCompleted());
  auto results = inbox.Now();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Code, 1);
  EXPECT_EQ(results[0].Text,
            "ArgumentError: Value cannot be null. (Parameter 'json')\n   at ZR.HttpHelper.HttpTaskRequest");
  EXPECT_TRUE(Seen().empty());
}

TEST_F(HttpHelperTest, TheTimeOutEndsAWaitingRequest) {
  // The route holds its answer until TearDown, far beyond 200 ms, so the time-out is what ends
  // these requests.
  HttpHelper::Timeout = std::chrono::milliseconds(200);
  Inbox inbox;
  HttpHelper::HttpRequestAsync(Url("/slow"), "{}", inbox.Callback());
  auto results = inbox.WaitFor(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Code, 1);
  EXPECT_NE(results[0].Text.find("timed out"), std::string::npos) << results[0].Text;
  EXPECT_EQ(HttpHelper::HttpRequest(Url("/slow"), "{}"), nullptr);
}

// With an engine world present, the task's callback comes back to the thread that started it
// instead of staying on a worker. The world is manual, so frames advance only through Step below.
TEST_F(HttpHelperTest, TaskStartedOnTheMainThreadCompletesThereInALaterFrame) {
  auto world = engine::Engine::CreateManual();
  Inbox inbox;
  auto task = HttpHelper::HttpTaskRequest(Url("/echo"), "{}", inbox.Callback());
  // The answer is posted to the main thread; frames run until it is there.
  for (int frame = 0; frame < 2000 && !task->IsCompleted(); ++frame) {
    // A callback result seen here must belong to a completed task, so delivery and completion have
    // to show up in the same frame.
    EXPECT_TRUE(inbox.Now().empty() || task->IsCompleted());
    // Gives the worker real time to get the answer; the 2000 frames then last at least two seconds
    // before the test gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    world->Step(16.0f);
  }
  ASSERT_TRUE(task->IsCompleted());
  auto results = inbox.Now();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Text, "got:{}");
  EXPECT_EQ(results[0].Thread, std::this_thread::get_id());
}

TEST(BodyText, ByteOrderMarksChooseTheEncoding) {
  struct Case {
    // A std::string rather than a pointer, because several inputs contain zero bytes.
    std::string bytes;
    std::string text;
  };
  // FF FE 00 00 must be tried before FF FE: read as UTF-16, that row would give "h" between two
  // zero characters. The units D83D DE00 join to U+1F600, which is F0 9F 98 80. Damaged input
  // becomes U+FFFD: one for each byte of the overlong pair, one for the whole cut-off sequence.
  const Case kCases[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBFhi", "hi"},
      {std::string("\xFE\xFF\x00h\x00\xE9", 6), "h\xC3\xA9"},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\xFF\xFE\x00\x00h\x00\x00\x00", 8), "h"},
      {std::string("\x00\x00\xFE\xFF\x00\x00\x00h", 8), "h"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong slash
      {"\xE4\xB8", "\xEF\xBF\xBD"},              // cut short
      {std::string("\xFF\xFE" "a", 3), "\xEF\xBF\xBD"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ZR::detail::DecodeBody(c.bytes), c.text);
  }
}

}  // namespace
