// The identity check against its HTTPS stand-in on loopback.
#include "services/verified_sdk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/net/http_client.h"
#include "platform/net/loopback_server.h"
#include "platform/sdk/dev_certificates.h"
#include "platform/sdk/service_settings.h"
#include "services/idcheck_stand_in.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kAppcode = "0123456789abcdef0123456789abcdef";

// One answer, and the thread it came on.
class Answer {
 public:
  // The callback keeps a pointer to this object, so the Answer must outlive the request. Check
  // holds to that by waiting for idle before its local Answer goes away.
  std::function<void(std::string)> Action() {
    return [this](std::string text) {
      std::lock_guard lock(m_mutex);
      m_texts.push_back(std::move(text));
      m_onMain = engine::MainThread::IsMainThread();
      m_cv.notify_all();
    };
  }
  std::string Wait() {
    std::unique_lock lock(m_mutex);
    // The predicate covers an answer that came before the wait began as well as spurious wakeups.
    // After 20 seconds without one, the caller gets "(no answer)" and the comparison fails instead
    // of the test hanging.
    m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return !m_texts.empty(); });
    return m_texts.empty() ? "(no answer)" : m_texts.front();
  }
  bool OnMain() {
    std::lock_guard lock(m_mutex);
    return m_onMain;
  }
  size_t Count() {
    std::lock_guard lock(m_mutex);
    return m_texts.size();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_texts;
  // Starts as true so that the EXPECT_FALSE in Check also fails when no callback ran.
  bool m_onMain = true;
};

class IdentityCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    dir = fs::temp_directory_path() / ("quill-idcheck-" + std::to_string(::getpid()));
    service = new IdCheckStandIn(kAppcode, dir / "service");
    service->Start();
  }
  static void TearDownTestSuite() {
    // The server goes first, because its files live under the directory removed next.
    delete service;
    fs::remove_all(dir);
  }
  // Runs before each test, since tests overwrite these settings and TearDown clears them.
  void SetUp() override {
    engine::MainThread::IsMainThread();  // this thread is the main one
    sdk::ServiceSettings::Set(sdk::keys::IdcheckHost, service->Host());
    sdk::ServiceSettings::Set(sdk::keys::IdcheckAppcode, kAppcode);
    sdk::ServiceSettings::Set(sdk::keys::IdcheckCaFile, service->CaFile().string());
  }
  void TearDown() override {
    // Requests must have finished before the settings are reset, and before the log is searched
    // for the code.
    EXPECT_TRUE(VerifiedSDK::WaitIdle(std::chrono::seconds(20)));
    sdk::ServiceSettings::Reset();
    for (const std::string& text : log.Texts()) EXPECT_THAT(text, Not(HasSubstr(kAppcode)));
  }
  std::string Check(const std::string& name, const std::string& card) {
    Answer answer;
    VerifiedSDK::Request(name, card, answer.Action());
    std::string text = answer.Wait();
    // The first answer alone does not prove the request is over. Waiting for idle lets a second,
    // unwanted callback show up in the count.
    EXPECT_TRUE(VerifiedSDK::WaitIdle(std::chrono::seconds(20)));
    EXPECT_EQ(answer.Count(), 1u);
    EXPECT_FALSE(answer.OnMain());
    return text;
  }

  static inline fs::path dir;
  static inline IdCheckStandIn* service = nullptr;
  engine::CaptureSink log;
};

TEST_F(IdentityCheck, SendsTheCodeHeaderAndAFormWithTheCardFirst) {
  const size_t before = service->Requests().size();
  // The name mixes UTF-8, a space and form delimiters: each Chinese character becomes three
  // escaped bytes, the space "+", "&" %26 and "=" %3D.
  const std::string answer = Check("张 三&x=1", "11010119900307001X");
  ASSERT_EQ(service->Requests().size(), before + 1);
  const auto seen = service->Requests().back();
  EXPECT_EQ(seen.Authorization, std::string("APPCODE ") + kAppcode);
  EXPECT_EQ(seen.ContentType, "application/x-www-form-urlencoded; charset=UTF-8");
  // "&" and "=" are encoded, so the name arrives as one value.
  EXPECT_EQ(seen.Body, "cardNo=11010119900307001X&realName=%E5%BC%A0+%E4%B8%89%26x%3D1");
  EXPECT_THAT(answer, HasSubstr(R"("name":"张 三&x=1")"));
  EXPECT_THAT(answer, HasSubstr(R"("res":"1")"));
}

TEST_F(IdentityCheck, AnErrorStatusDeliversItsBody) {
  service->SetReply(403, R"({"code":"403","msg":"Unauthorized"})");
  EXPECT_EQ(Check("A", "1"), R"({"code":"403","msg":"Unauthorized"})");
  // Puts a success reply back, because the same server also answers the tests that run later.
  service->SetReply(200, R"({"code":"0"})");
}

TEST_F(IdentityCheck, TransportFailuresGetTheNoResponseAnswer) {
  // A certificate from a CA the host does not trust.
  const auto other = sdk::MakeDevCertificates(dir / "other", {"127.0.0.1"});
  sdk::ServiceSettings::Set(sdk::keys::IdcheckCaFile, other.CaFile.string());
  EXPECT_EQ(Check("A", "1"), VerifiedSDK::kNoResponse);
  // A trusted CA, but a certificate for another host name.
  {
    const auto misnamed = sdk::MakeDevCertificates(dir / "misnamed", {"elsewhere.invalid"});
    net::LoopbackServer server(net::LoopbackTls{misnamed.CertFile, misnamed.KeyFile});
    server.Handle("POST", "/idcheck/Post", [](const net::ServerRequest&) { return net::ServerResponse{200, "{}", "application/json", {}}; });
    server.Start();
    sdk::ServiceSettings::Set(sdk::keys::IdcheckHost, server.BaseUrl());
    sdk::ServiceSettings::Set(sdk::keys::IdcheckCaFile, misnamed.CaFile.string());
    EXPECT_EQ(Check("A", "1"), VerifiedSDK::kNoResponse);
    // The handshake fails before any HTTP request is sent, so the handler's 200 is never reached.
    EXPECT_EQ(server.TotalRequests(), 0);
  }
  // Nobody listening, and no service set at all.
  sdk::ServiceSettings::Set(sdk::keys::IdcheckHost, "https://127.0.0.1:1");
  EXPECT_EQ(Check("A", "1"), VerifiedSDK::kNoResponse);
  sdk::ServiceSettings::Reset();
  EXPECT_EQ(Check("A", "1"), VerifiedSDK::kNoResponse);
  // None of the four failures may write to the log; the fixed answer is their only trace.
  EXPECT_TRUE(log.Texts().empty());
}

TEST(VerifiedSDK, ValidationPassesOnlyWithoutErrors) {
  EXPECT_TRUE(VerifiedSDK::CheckValidationResult({}, {}, {}, SslPolicyErrors::None));
  // Each error on its own is enough to refuse the certificate.
  for (auto e : {SslPolicyErrors::RemoteCertificateNotAvailable, SslPolicyErrors::RemoteCertificateNameMismatch,
                 SslPolicyErrors::RemoteCertificateChainErrors})
    EXPECT_FALSE(VerifiedSDK::CheckValidationResult({}, {}, {}, e));
}

}  // namespace
