#include "services/http_helper.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/world.h"
#include "services/detail/body_text.h"
#include "services/detail/http_url.h"

namespace ZR {

namespace {

/// The server answered with an error status, or the exchange ended early
/// for a reason other than the connection (a time-out, a cancellation).
class WebError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One client for every call: its worker thread is "the HTTP client's worker
// thread" on which callback completions run. It is destroyed at exit, which
// cancels whatever is still in flight.
net::HttpClient& Client() {
  static net::HttpClient client;
  return client;
}

// Missing, empty or white space alone (the Unicode white-space characters
// included, as script text may carry them) means "no body".
bool IsBlank(const std::optional<std::string>& json) {
  if (!json) return true;
  const std::string_view s = *json;
  static constexpr std::string_view kWide[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80"};
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      ++i;
      continue;
    }
    // U+2000..U+200A are E2 80 80..8A.
    if (s.substr(i).starts_with("\xE2\x80") && i + 2 < s.size() &&
        static_cast<unsigned char>(s[i + 2]) >= 0x80 && static_cast<unsigned char>(s[i + 2]) <= 0x8A) {
      i += 3;
      continue;
    }
    bool matched = false;
    for (std::string_view w : kWide) {
      if (s.substr(i).starts_with(w)) {
        i += w.size();
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

std::string KindName(const std::exception& e) {
  if (dynamic_cast<const detail::SocketError*>(&e)) return "ZR.SocketError";
  if (dynamic_cast<const WebError*>(&e)) return "ZR.WebError";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "ArgumentError";
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(e).name();
  std::free(name);
  return out;
}

// An error's full text: its kind, its message and where it was caught. C++
// keeps no call trace with an exception, so the trace is the operation that
// reports it.
std::string FullText(const std::exception& e, std::string_view operation) {
  return KindName(e) + ": " + e.what() + "\n   at ZR.HttpHelper." + std::string(operation);
}

// The text a set-up or task failure reports: prefixed for a failed network
// connection, the full text for anything else.
std::string FailureText(const std::exception& e, std::string_view operation) {
  if (dynamic_cast<const detail::SocketError*>(&e)) {
    return std::string(HttpHelper::kConnectErrorPrefix) + e.what();
  }
  return FullText(e, operation);
}

// net reports transport failures as text. No status at all means no answer
// came back; curl names its time-outs "timed out", which is not a fault of
// the connection itself, and neither is a cancellation.
[[noreturn]] void ThrowResponseError(const net::HttpResponse& r, const std::string& url) {
  const std::string text = r.Describe("POST", url);
  if (r.Status == 0 && !r.Cancelled && r.Error.find("timed out") == std::string::npos) {
    throw detail::SocketError(text);
  }
  throw WebError(text);
}

// Step 1 of the set-up: the request for `url`, its method and content type.
// An empty content type removes the one curl would add for a POST.
net::HttpRequest CreateRequest(const std::string& url, std::string_view contentType) {
  detail::ParseHttpUrl(url);
  net::HttpRequest request;
  request.Method = "POST";
  request.Url = url;
  request.Headers.emplace_back("Content-Type", std::string(contentType));
  return request;
}

// Step 2 with a body: the request's own connection is opened (TLS
// handshake included) while the caller waits, so an unreachable server is
// found while "writing", as callers expect; the exchange then goes on over
// that connection on the HTTP client's worker. Content-Length follows from
// the body's byte count.
void SendWithBody(net::HttpRequest request, std::function<void(const net::HttpResponse&)> done) {
  net::ConnectResult connected = Client().Connect(std::move(request), std::move(done));
  if (!connected.Connected()) throw detail::SocketError(connected.Error);
}

void CallFailure(const HttpAsyncCallback& callback, const std::string& text, const reflect::Value& state) {
  if (callback) callback(1, text, state);
}

// httpCallback: on the client's worker thread.
void CompleteAsync(const net::HttpResponse& response, const std::string& url,
                   const HttpAsyncCallback& callback, const reflect::Value& state) {
  std::string message;
  try {
    if (!response.Ok()) ThrowResponseError(response, url);
    std::string body = detail::DecodeBody(response.Body);
    if (callback) callback(0, std::move(body), state);
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown error";
  }
  // Nothing above this handler could take an error out of the worker
  // thread, so one raised by the failure call is logged and dropped.
  try {
    CallFailure(callback, message, state);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("HttpRequestAsync callback failed: ") + e.what());
  } catch (...) {
    engine::Debug::LogError("HttpRequestAsync callback failed");
  }
}

void FailTask(HttpTask& task, const HttpAsyncCallback& callback, const reflect::Value& state,
              const std::string& text) {
  try {
    CallFailure(callback, text, state);
  } catch (const std::exception& e) {
    task.Finish(std::string(e.what()));
    return;
  } catch (...) {
    task.Finish(std::string("unknown error"));
    return;
  }
  task.Finish();
}

void CompleteTask(HttpTask& task, const net::HttpResponse& response, const std::string& url,
                  const HttpAsyncCallback& callback, const reflect::Value& state) {
  std::string text;
  try {
    if (!response.Ok()) ThrowResponseError(response, url);
    std::string body = detail::DecodeBody(response.Body);
    if (callback) callback(0, std::move(body), state);
    task.Finish();
    return;
  } catch (const std::exception& e) {
    text = FailureText(e, "HttpTaskRequest");
  } catch (...) {
    text = "unknown error\n   at ZR.HttpHelper.HttpTaskRequest";
  }
  FailTask(task, callback, state, text);
}

}  // namespace

bool HttpTask::IsCompleted() const {
  std::lock_guard lock(m_mutex);
  return m_completed;
}

bool HttpTask::IsFaulted() const {
  std::lock_guard lock(m_mutex);
  return m_fault.has_value();
}

std::string HttpTask::Error() const {
  std::lock_guard lock(m_mutex);
  return m_fault.value_or(std::string());
}

void HttpTask::Wait() const {
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [&] { return m_completed; });
}

void HttpTask::Finish(std::optional<std::string> fault) {
  {
    std::lock_guard lock(m_mutex);
    if (m_completed) return;
    m_completed = true;
    m_fault = std::move(fault);
  }
  m_cv.notify_all();
}

std::shared_ptr<net::HttpResponse> HttpHelper::HttpRequest(const std::string& url,
                                                           const std::optional<std::string>& json) {
  net::HttpRequest request = CreateRequest(url, "");
  try {
    if (!IsBlank(json)) request.Body = *json;
    request.Timeout = Timeout;
    net::HttpResponse response = Client().Send(request);
    if (!response.Ok()) return nullptr;
    return std::make_shared<net::HttpResponse>(std::move(response));
  } catch (...) {
    return nullptr;
  }
}

void HttpHelper::HttpRequestAsync(const std::string& url, const std::optional<std::string>& json,
                                  HttpAsyncCallback sendCallback, reflect::Value callBackState) {
  try {
    net::HttpRequest request = CreateRequest(url, "application/json");
    const bool withBody = !IsBlank(json);
    if (withBody) request.Body = *json;
    request.Timeout = Timeout;
    auto done = [url, sendCallback, callBackState](const net::HttpResponse& response) {
      CompleteAsync(response, url, sendCallback, callBackState);
    };
    if (withBody) {
      SendWithBody(std::move(request), std::move(done));
    } else {
      Client().SendAsync(std::move(request), std::move(done));
    }
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("Send  ") + e.what());
    CallFailure(sendCallback, FailureText(e, "HttpRequestAsync"), callBackState);
  }
}

std::shared_ptr<HttpTask> HttpHelper::HttpTaskRequest(const std::string& url,
                                                      const std::optional<std::string>& json,
                                                      HttpAsyncCallback sendCallback,
                                                      reflect::Value callBackState) {
  auto task = std::make_shared<HttpTask>();
  try {
    net::HttpRequest request = CreateRequest(url, "application/json; charset=UTF-8");
    if (!json) throw std::invalid_argument("Value cannot be null. (Parameter 'json')");
    request.Body = *json;
    // The main thread's frame loop is its synchronisation context; any other
    // thread has none, and the continuation stays on the worker.
    const bool resumeOnMain = engine::Engine::Current() != nullptr && engine::MainThread::IsMainThread();
    SendWithBody(std::move(request), [task, url, sendCallback, callBackState,
                                      resumeOnMain](const net::HttpResponse& response) {
      if (!resumeOnMain) {
        CompleteTask(*task, response, url, sendCallback, callBackState);
        return;
      }
      // Work still queued when the engine goes away is dropped, and the task
      // then never completes: there is no main thread left to run it on.
      engine::MainThread::Post([task, response, url, sendCallback, callBackState] {
        CompleteTask(*task, response, url, sendCallback, callBackState);
      });
    });
  } catch (const std::exception& e) {
    FailTask(*task, sendCallback, callBackState, FailureText(e, "HttpTaskRequest"));
  }
  return task;
}

}  // namespace ZR
