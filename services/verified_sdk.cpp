/*
 * Sends a name and a card number as a form POST and hands the reply back as text without blocking
 * the caller. Request encodes the form, counts the check as in flight and starts a detached
 * thread, which runs Exchange, calls the action and then takes the check off the count. Nothing
 * joins these threads, so the count with its mutex and condition variable is the way to learn that
 * they are done. Missing settings, a failed exchange or an exception in it all reach the action as
 * kNoResponse.
 */
#include "services/verified_sdk.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/engine/log.h"
#include "platform/net/http_client.h"
#include "platform/sdk/service_settings.h"
#include "services/detail/body_text.h"

namespace {

// Guards g_inFlight. Changes and reads of the count hold it, and g_idle is signalled under it when
// the count falls to zero.
std::mutex g_mutex;
std::condition_variable g_idle;
int g_inFlight = 0;

// The form encoding of a value: letters, digits and "*-._" stay, a blank
// becomes "+", every other byte of the UTF-8 text is "%XX".
std::string FormValue(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Three characters per byte is the longest the result can get, so the string does not grow again
  // in the loop.
  out.reserve(text.size() * 3);
  // The bytes must be unsigned: as a negative char, a byte above 0x7F would give a negative index
  // into kHex. 0xE5 splits into 14 and 5 and becomes "%E5".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

net::HttpClient& Client() {
  static net::HttpClient* const client = new net::HttpClient();  // used by check threads until exit
  return *client;
}

std::string Exchange(const std::string& body) {
  const auto host = sdk::ServiceSettings::Get(sdk::keys::IdcheckHost);
  const auto appcode = sdk::ServiceSettings::Get(sdk::keys::IdcheckAppcode);
  // Without a host or a code nothing is sent, and the caller gets the same text as for a dead
  // connection.
  if (!host || !appcode) return VerifiedSDK::kNoResponse;
  net::HttpRequest request;
  request.Method = VerifiedSDK::method;
  request.Url = *host + VerifiedSDK::path;
  request.Headers.emplace_back("Authorization", "APPCODE " + *appcode);
  request.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
  request.Body = body;
  request.Timeout = VerifiedSDK::Timeout;
  request.CaFile = sdk::ServiceSettings::GetOr(sdk::keys::IdcheckCaFile);
  request.FollowRedirects = false;  // the code must not travel to another host
  const net::HttpResponse response = Client().Send(request);
  // Any status is an answer: 4xx and 5xx bodies carry the service's error.
  if (response.Status == 0 || !response.Error.empty()) return VerifiedSDK::kNoResponse;
  return ZR::detail::DecodeBody(response.Body);
}

}  // namespace

// Encoding the values keeps a "&" or "=" inside them from splitting the form: name "A B" with card
// number "1&2" gives "cardNo=1%262&realName=A+B".
std::string VerifiedSDK::FormBody(const std::string& name, const std::string& cardNo) {
  return "cardNo=" + FormValue(cardNo) + "&realName=" + FormValue(name);
}

void VerifiedSDK::Request(const std::string& name, const std::string& cardNo, std::function<void(std::string)> action) {
  struct Job {
    std::string Body;
    std::function<void(std::string)> Action;
    void Answer(std::string text) const {
      if (!Action) return;
      try {
        Action(std::move(text));
      } catch (const std::exception& e) {
        // Nobody above a check's thread could catch it.
        engine::Debug::LogError(std::string("VerifiedSDK action failed: ") + e.what());
      }
    }
  };
  // The body is built before Request returns, so the thread does not touch the caller's strings.
  // The job is shared so that it is still here to answer if the thread cannot be started.
  auto job = std::make_shared<Job>(Job{FormBody(name, cardNo), std::move(action)});
  {
    // Counted before the thread exists; otherwise a WaitIdle right after Request could find zero
    // and return too early.
    std::lock_guard lock(g_mutex);
    ++g_inFlight;
  }
  auto done = [] {
    std::lock_guard lock(g_mutex);
    if (--g_inFlight == 0) g_idle.notify_all();
  };
  try {
    std::thread([job, done] {
      std::string answer;
      // An exception escaping a thread's function would end the program, so a failure here becomes
      // an answer.
      try {
        answer = Exchange(job->Body);
      } catch (const std::exception&) {
        answer = kNoResponse;
      }
      // The action runs before the check is taken off the count, so a check whose action is still
      // running on this thread keeps WaitIdle waiting.
      job->Answer(std::move(answer));
      done();
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the caller still gets its one answer, here.
    done();
    job->Answer(kNoResponse);
  }
}

// The first three arguments are ignored. The flags can combine, for example 2 and 4 to 6, and any
// value but 0 is refused.
bool VerifiedSDK::CheckValidationResult(const reflect::Value&, const reflect::Value&, const reflect::Value&,
                                        SslPolicyErrors errors) {
  return errors == SslPolicyErrors::None;
}

int VerifiedSDK::InFlight() {
  std::lock_guard lock(g_mutex);
  return g_inFlight;
}

// True as soon as no check is in flight, at once if there is none; false if some are still running
// when the limit is up. Those go on running.
bool VerifiedSDK::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(g_mutex);
  return g_idle.wait_for(lock, limit, [] { return g_inFlight == 0; });
}
