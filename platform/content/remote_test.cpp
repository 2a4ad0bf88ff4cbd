#include "platform/content/detail/remote.h"

#include "platform/content/content_test_fixture.h"
#include "platform/engine/main_thread.h"

namespace content::test {
namespace {

// Answers reach the main thread only through its queue, and nothing from a
// remote that has shut down arrives at all.
TEST_F(ContentTest, RemoteAnswersComeThroughTheMainThreadQueueAndNoneAfterShutdown) {
  int answers = 0;
  std::string body;
  {
    detail::Remote remote({});
    remote.Request(Base() + "/catalog.hash", 4096, [&](const net::HttpResponse& r) {
      ++answers;
      body = r.Body;
    });
    for (int i = 0; i < 200 && !engine::MainThread::WaitForWork(std::chrono::milliseconds(50)); ++i) {
    }
    EXPECT_EQ(answers, 0);  // queued, not run on the client's thread
    engine::MainThread::Drain();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(body, m_last.CatalogHash);

    remote.Request(Base() + "/catalog.hash", 4096, [&](const net::HttpResponse&) { ++answers; });
    remote.Shutdown();
  }
  engine::MainThread::Drain();
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace content::test
