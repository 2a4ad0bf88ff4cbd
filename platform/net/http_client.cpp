/*
 * Sends HTTP requests through libcurl, either blocking on the caller's thread or on one worker
 * thread with a curl multi handle. In both cases a Transfer owns the request, configures an easy
 * handle, fills the response from curl's callbacks and settles the outcome in Finish. SendAsync
 * queues a Pending under m_mutex and wakes the worker; Run carries it through, and Complete calls
 * back and then releases whoever waits on the handle. Connect takes the same path with a gate that
 * blocks its caller until the connection opens or the transfer ends.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace net {

namespace {

// Error bodies of streamed requests are kept only this far; they are for
// diagnostics, and a misbehaving server must not fill memory with them.
constexpr size_t kMaxErrorBody = 64 * 1024;

// curl's global setup has to precede its other calls. call_once makes that hold when clients are
// created on several threads, the later ones waiting for the first.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Line ends are stripped as well, because curl hands over header lines with their trailing CR LF.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// One transfer: the request, the response being filled, and the curl state.
// Lives at a fixed address while curl holds pointers into it.
struct Transfer {
  HttpRequest Request;
  HttpResponse Response;
  CURL* Easy = nullptr;
  curl_slist* HeaderSlist = nullptr;
  std::FILE* File = nullptr;
  bool BodyDecided = false;  // first body byte seen: file opened or not
  bool ToFile = false;
  std::string RangeText;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  // Why a callback stopped the transfer. Kept apart from ErrorBuffer, which
  // curl overwrites with its own "failure writing output" text.
  std::string Failure;
  // Called on the worker once the connection is open, before the request
  // goes out on it (for Connect).
  std::function<void()> OnConnected;

  explicit Transfer(HttpRequest request) : Request(std::move(request)) {}
  // Closes a file that Finish never reached. A handle driven by the worker has to be removed from
  // the multi handle before this runs, as Run does.
  ~Transfer() {
    if (File) std::fclose(File);
    if (HeaderSlist) curl_slist_free_all(HeaderSlist);
    if (Easy) curl_easy_cleanup(Easy);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // A blocking Send may come without a token; SendAsync always fills one in.
  bool Cancelled() const { return Request.Cancel && Request.Cancel->IsCancelled(); }

  // Decides at the first body byte where the body goes: only a 2xx body is
  // streamed to the file, and only a 206 continues an existing one.
  bool DecideBody() {
    // Set before anything can fail, so the decision is taken once per transfer.
    BodyDecided = true;
    if (Request.OutputFile.empty()) return true;
    // The headers are complete by the first body byte, so the final status is known here.
    long status = 0;
    curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) return true;
    bool append = false;
    if (status == 206 && Request.ResumeFrom > 0) {
      auto range = Response.Header("Content-Range");
      long long start = -1;
      // With ResumeFrom 100, "bytes 100-499/500" is appended, while "bytes 0-499/500" stops the
      // transfer, since appending it would corrupt the file.
      if (range && std::sscanf(range->c_str(), "bytes %lld-", &start) == 1 &&
          start == Request.ResumeFrom) {
        append = true;
      } else {
        Failure = "range response does not start at byte " + std::to_string(Request.ResumeFrom);
        return false;
      }
    }
    // A 200 answer to a resumed request carries the whole body, so "wb" empties the old file and
    // starts again from byte 0.
    File = std::fopen(Request.OutputFile.c_str(), append ? "ab" : "wb");
    if (!File) {
      Failure = "cannot open " + Request.OutputFile.string() + " for writing";
      return false;
    }
    ToFile = true;
    // The base to which OnWrite's size limit and OnProgress add the bytes of this transfer.
    Response.FileOffset = append ? Request.ResumeFrom : 0;
    return true;
  }

  // Returning anything but the full count makes curl stop with a write error; Failure then holds
  // the reason that Finish reports.
  static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->Cancelled()) return 0;
    if (!t->BodyDecided && !t->DecideBody()) return 0;
    // Leaves out error bodies of file downloads, which have their own cap further down and should
    // not fail the transfer.
    if (t->Request.MaxBodyBytes > 0 && (t->ToFile || t->Request.OutputFile.empty())) {
      int64_t soFar = t->ToFile ? t->Response.FileOffset + t->Response.BytesWritten
                                 : static_cast<int64_t>(t->Response.Body.size());
      // Bytes already in a resumed file count too: with a limit of 1000, an offset of 600 and 300
      // written, a chunk of 200 makes 1100 and is refused before any of it is stored.
      if (soFar + static_cast<int64_t>(n) > t->Request.MaxBodyBytes) {
        t->Failure = "the body is longer than " + std::to_string(t->Request.MaxBodyBytes) + " bytes";
        return 0;
      }
    }
    if (t->ToFile) {
      if (std::fwrite(data, 1, n, t->File) != n) {
        t->Failure = "write to " + t->Request.OutputFile.string() + " failed";
        return 0;
      }
      t->Response.BytesWritten += static_cast<int64_t>(n);
    } else if (t->Request.OutputFile.empty()) {
      t->Response.Body.append(data, n);
    } else if (t->Response.Body.size() < kMaxErrorBody) {
      // What exceeds the cap is dropped but still reported as consumed, so the transfer ends
      // normally and keeps its HTTP status.
      t->Response.Body.append(data, std::min(n, kMaxErrorBody - t->Response.Body.size()));
    }
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      // A new response (after a redirect or a 100 Continue): start afresh.
      t->Response.Headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      // Split at the first colon only, so a value may contain colons itself.
      t->Response.Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return n;
  }

  static int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A nonzero return makes curl abort, which Finish reports as cancelled. This also catches a
    // cancel while no data arrives.
    if (t->Cancelled()) return 1;
    if (t->Request.OnProgress && t->ToFile) {
      int64_t base = t->Response.FileOffset;
      // Figures refer to the whole file: resumed at 100 with 50 of 400 bytes received, the caller
      // sees 150 of 500. An unknown total is passed as -1.
      t->Request.OnProgress(base + dlNow, dlTotal > 0 ? base + dlTotal : -1);
    } else if (t->Request.OnProgress && t->Request.OutputFile.empty()) {
      t->Request.OnProgress(dlNow, dlTotal > 0 ? dlTotal : -1);
    }
    return 0;
  }

  static int OnPrerequest(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    // curl may call this again for a redirected request. The exchange empties the member before
    // the call, so the function runs at most once.
    if (t->OnConnected) std::exchange(t->OnConnected, nullptr)();
    return CURL_PREREQFUNC_OK;
  }

  // Has to succeed before the transfer is run or added to the multi handle; it fails only when
  // curl can't create an easy handle.
  bool Setup(const HttpClientOptions& options) {
    Easy = curl_easy_init();
    if (!Easy) return false;
    const HttpRequest& r = Request;
    curl_easy_setopt(Easy, CURLOPT_URL, r.Url.c_str());
    curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps a redirect from leading to another scheme that curl supports, such as file.
    curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, r.FollowRedirects ? 1L : 0L);
    curl_easy_setopt(Easy, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its time-outs, which does not go together with several
    // threads.
    curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(Easy, CURLOPT_USERAGENT, options.UserAgent.c_str());
    curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, ErrorBuffer);
    curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate's name matches the host.
    curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!r.CaFile.empty()) curl_easy_setopt(Easy, CURLOPT_CAINFO, r.CaFile.c_str());
    curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.ConnectTimeout.count()));
    curl_easy_setopt(Easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.Timeout.count()));
    if (r.StallTimeout.count() > 0) {
      // A limit of 0 would switch curl's stall check off, so at least one byte per second is
      // demanded.
      curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max<int64_t>(1, r.LowSpeedLimit)));
      curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(r.StallTimeout.count()));
    }
    curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
    if (OnConnected) {
      curl_easy_setopt(Easy, CURLOPT_PREREQFUNCTION, &Transfer::OnPrerequest);
      curl_easy_setopt(Easy, CURLOPT_PREREQDATA, this);
    }

    if (r.Method == "GET") {
      curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
    } else if (r.Method == "HEAD") {
      // Besides choosing the method, this tells curl not to wait for the body that a
      // Content-Length announces.
      curl_easy_setopt(Easy, CURLOPT_NOBODY, 1L);
    } else {
      // POSTFIELDS turns the request into a POST; for other methods with a body, the custom name
      // replaces only the verb. A POST sets the fields even when empty, so that it goes out with
      // length 0.
      if (r.Method != "POST") curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, r.Method.c_str());
      if (r.Method == "POST" || !r.Body.empty()) {
        // The explicit size lets the body contain zero bytes. curl doesn't copy the data, so
        // Request.Body has to stay untouched until the transfer ends.
        curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.Body.size()));
        curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, r.Body.data());
      }
    }
    // Larger reads for downloads to a file: fewer write calls and system
    // calls per byte, where the default suits small answers.
    if (!r.OutputFile.empty()) curl_easy_setopt(Easy, CURLOPT_BUFFERSIZE, 128L * 1024);
    if (!r.OutputFile.empty() && r.ResumeFrom > 0) {
      // A plain range, not curl's resume mode: that one fails outright when
      // the server answers 200, where starting over is the right thing.
      RangeText = std::to_string(r.ResumeFrom) + "-";
      curl_easy_setopt(Easy, CURLOPT_RANGE, RangeText.c_str());
    }
    for (const auto& [name, value] : r.Headers) {
      std::string line = name + ": " + value;
      // The text is copied into the list, so the local line may go. The list itself is used
      // throughout the transfer and is freed in the destructor.
      HeaderSlist = curl_slist_append(HeaderSlist, line.c_str());
    }
    // curl adds "Expect: 100-continue" to larger bodies; servers that do not
    // answer it would cost a second of waiting.
    HeaderSlist = curl_slist_append(HeaderSlist, "Expect:");
    curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, HeaderSlist);
    return true;
  }

  // Fills the response from the finished transfer's result code.
  void Finish(CURLcode code) {
    if (File) {
      // Buffered bytes may reach the disk only here, so a failing close turns an apparent success
      // into a write error.
      if (std::fclose(File) != 0 && code == CURLE_OK) code = CURLE_WRITE_ERROR;
      File = nullptr;
    }
    long status = 0;
    // Stays 0 when no response arrived.
    curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
    Response.Status = static_cast<int>(status);
    // The token is checked as well as the code, since a cancel noticed in OnWrite comes back from
    // curl as a write error.
    if (Cancelled() || code == CURLE_ABORTED_BY_CALLBACK) {
      Response.Cancelled = true;
      Response.Error = "cancelled";
    } else if (code != CURLE_OK) {
      // From the most to the least specific: the callback's own reason, curl's detailed message,
      // then the general text for the code.
      Response.Error = !Failure.empty() ? Failure : ErrorBuffer[0] ? ErrorBuffer : curl_easy_strerror(code);
    } else if (!BodyDecided && !Request.OutputFile.empty() && status >= 200 && status < 300 &&
               Request.Method != "HEAD") {
      // An empty 2xx body still makes the file, so that callers find it.
      if (!DecideBody()) Response.Error = Failure;
      if (File) {
        std::fclose(File);
        File = nullptr;
      }
    }
  }
};

}  // namespace

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    // The first match wins when a header is repeated.
    if (EqualsNoCase(key, name)) return value;
  }
  return std::nullopt;
}

// Makes a URL fit for messages by masking credentials and query values while keeping host, path
// and parameter names. For example, user:pw@host/a?key=1&flag#top becomes ***@host/a?key=***&flag.
std::string ShownUrl(std::string_view url) {
  std::string shown;
  shown.reserve(url.size());
  const size_t hostStart = url.find("://") == std::string_view::npos ? 0 : url.find("://") + 3;
  const size_t hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
  shown.append(url.substr(0, hostStart));
  std::string_view authority = url.substr(hostStart, hostEnd - hostStart);
  // Searches for the last @, so a password that contains one is masked as a whole.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    shown.append("***@");
    authority.remove_prefix(at + 1);
  }
  shown.append(authority);
  const size_t queryStart = std::min(url.find('?', hostEnd), url.size());
  shown.append(url.substr(hostEnd, queryStart - hostEnd));
  if (queryStart == url.size()) return shown;
  // The fragment never leaves the client, but it is dropped with the query's
  // values all the same: it may carry the same kind of text.
  const std::string_view query = url.substr(queryStart + 1, url.find('#', queryStart) - queryStart - 1);
  shown.push_back('?');
  size_t pos = 0;
  // The comparison includes the end so that a trailing & is kept: "a=1&" gives "a=***&".
  while (pos <= query.size()) {
    const size_t end = std::min(query.find('&', pos), query.size());
    const std::string_view pair = query.substr(pos, end - pos);
    if (pos != 0) shown.push_back('&');
    const size_t eq = pair.find('=');
    // Without an equals sign eq is npos and the whole piece is taken as a name.
    shown.append(pair.substr(0, eq));
    if (eq != std::string_view::npos) shown.append("=***");
    pos = end + 1;
  }
  return shown;
}

std::string HttpResponse::Describe(std::string_view method, std::string_view url) const {
  std::string where = std::string(method) + " " + ShownUrl(url);
  // Comes before the status check, because a transfer can fail midway after a 2xx status.
  if (!Error.empty()) return where + " failed: " + Error;
  if (Status < 200 || Status >= 300) return where + " failed: HTTP " + std::to_string(Status);
  return where + " succeeded: HTTP " + std::to_string(Status);
}

// Turns "a%2Fb" into "a/b" and returns nothing for a cut-off or non-hex escape such as "%4" or
// "%zz". A plus sign is left as it is.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits have to exist: in "%41" the last index read is 2, just inside the size of 3.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    // Skips the two digits; the loop's own increment passes the percent sign.
    i += 2;
  }
  return out;
}

// Shared by the handle and the worker. Mutex guards Done and Response; Token is set before the
// request is queued and not replaced afterwards, so Cancel reads it without the lock.
struct RequestHandle::State {
  std::shared_ptr<CancelToken> Token;
  mutable std::mutex Mutex;
  mutable std::condition_variable Cv;
  bool Done = false;
  HttpResponse Response;
};

bool RequestHandle::IsDone() const {
  // A handle without a request counts as finished, in line with Wait, which then returns an empty
  // response at once.
  if (!m_state) return true;
  std::lock_guard lock(m_state->Mutex);
  return m_state->Done;
}

void RequestHandle::Cancel() {
  // Only marks the token; the worker ends the transfer on its next round and still completes it.
  if (m_state) m_state->Token->Cancel();
}

HttpResponse RequestHandle::Wait() const {
  if (!m_state) return {};
  std::unique_lock lock(m_state->Mutex);
  // Done is set after the request's callback has returned, so waiting for a request inside its own
  // callback would never end.
  m_state->Cv.wait(lock, [&] { return m_state->Done; });
  return m_state->Response;
}

namespace {
// Where Connect waits for its transfer's connection.
struct ConnectGate {
  std::mutex Mutex;
  std::condition_variable Cv;
  // Leaves Waiting once and then stays as it is, so an opened connection can't later be reported
  // as failed.
  enum class Stage { Waiting, Open, Failed } Now = Stage::Waiting;
  std::string Error;

  // Returns false when the gate had already opened.
  bool Settle(Stage stage, std::string error = {}) {
    {
      std::lock_guard lock(Mutex);
      if (Now != Stage::Waiting) return false;
      Now = stage;
      Error = std::move(error);
    }
    Cv.notify_all();
    return true;
  }
};

struct Pending {
  // Held by pointer so that the Transfer keeps its address, which curl's callbacks use, while the
  // Pending moves from queue to list.
  std::unique_ptr<Transfer> Job;
  std::function<void(const HttpResponse&)> Done;
  std::shared_ptr<RequestHandle::State> State;
  std::shared_ptr<ConnectGate> Gate;
};
}  // namespace

// The worker thread drives one curl multi handle; the queue hands it new
// requests, and curl_multi_wakeup interrupts its wait.
class HttpClient::Impl {
 public:
  explicit Impl(HttpClientOptions options) : m_options(std::move(options)) {
    GlobalInit();
    m_multi = curl_multi_init();
    // Started last, since Run uses the multi handle straight away.
    m_worker = std::thread([this] { Run(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    curl_multi_wakeup(m_multi);
    // Run returns only once the queue and its active list are empty, so outstanding requests are
    // completed as cancelled, callbacks included, before the multi handle is freed.
    m_worker.join();
    curl_multi_cleanup(m_multi);
  }

  // Bypasses the queue and the worker, so curl's callbacks run on the calling thread and
  // PendingCount doesn't see the request.
  HttpResponse Send(const HttpRequest& request) {
    Transfer t(request);
    if (!t.Setup(m_options)) {
      t.Response.Error = "cannot create a transfer";
      return std::move(t.Response);
    }
    t.Finish(curl_easy_perform(t.Easy));
    return std::move(t.Response);
  }

  RequestHandle SendAsync(HttpRequest request, std::function<void(const HttpResponse&)> done,
                          std::shared_ptr<ConnectGate> gate = nullptr) {
    // The handle and the worker both use the token without a null check, so a request without one
    // gets its own.
    if (!request.Cancel) request.Cancel = std::make_shared<CancelToken>();
    auto state = std::make_shared<RequestHandle::State>();
    state->Token = request.Cancel;
    Pending p{std::make_unique<Transfer>(std::move(request)), std::move(done), state, gate};
    // Set before queueing, because the worker may start the transfer as soon as the lock is
    // released. The lambda's copy of the pointer keeps the gate alive.
    if (gate) p.Job->OnConnected = [gate] { gate->Settle(ConnectGate::Stage::Open); };
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(p));
      // Counted under the same lock as the push, so the worker can't finish the request before it
      // has been counted.
      ++m_pending;
    }
    curl_multi_wakeup(m_multi);
    return RequestHandle(state);
  }

  int PendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
  }

  void Wake() { curl_multi_wakeup(m_multi); }

  ConnectResult Connect(HttpRequest request, std::function<void(const HttpResponse&)> done) {
    auto gate = std::make_shared<ConnectGate>();
    ConnectResult result;
    result.Handle = SendAsync(std::move(request), std::move(done), gate);
    std::unique_lock lock(gate->Mutex);
    // Ends in either case: OnPrerequest opens the gate, or Complete marks it failed. Both happen
    // on the worker, so calling Connect from a callback would block forever.
    gate->Cv.wait(lock, [&] { return gate->Now != ConnectGate::Stage::Waiting; });
    // Empty when the connection opened; otherwise the description of the failed transfer.
    result.Error = gate->Error;
    return result;
  }

 private:
  void Complete(Pending& p) {
    // A transfer that ends before its connection opened reports to the
    // Connect that waits for it, instead of to its callback.
    const bool toCaller =
        p.Gate && p.Gate->Settle(ConnectGate::Stage::Failed,
                                 p.Job->Response.Describe(p.Job->Request.Method, p.Job->Request.Url));
    // Runs without any lock held, so the callback may send further requests. PendingCount still
    // includes this one meanwhile.
    if (p.Done && !toCaller) p.Done(p.Job->Response);
    // No longer pending before anyone waiting can see it done, so a caller
    // whose Wait has returned never counts it still.
    {
      std::lock_guard lock(m_mutex);
      --m_pending;
    }
    {
      std::lock_guard lock(p.State->Mutex);
      // Moved only after the callback has read it; waiting callers then get copies from the state.
      p.State->Response = std::move(p.Job->Response);
      p.State->Done = true;
    }
    p.State->Cv.notify_all();
  }

  void Run() {
    std::list<Pending> active;
    for (;;) {
      std::deque<Pending> fresh;
      bool stopping;
      {
        std::lock_guard lock(m_mutex);
        // Takes the whole queue in one step, so the lock isn't held during the setup of the
        // transfers.
        fresh.swap(m_queue);
        stopping = m_stopping;
      }
      for (auto& p : fresh) {
        // A request still queued at the stop is started all the same and then ended by the cancel
        // pass below, which gives it the usual completion.
        if (stopping) p.Job->Request.Cancel->Cancel();
        if (!p.Job->Setup(m_options)) {
          p.Job->Response.Error = "cannot create a transfer";
          Complete(p);
          continue;
        }
        curl_easy_setopt(p.Job->Easy, CURLOPT_PRIVATE, p.Job.get());
        curl_multi_add_handle(m_multi, p.Job->Easy);
        active.push_back(std::move(p));
      }
      if (stopping) {
        for (auto& p : active) p.Job->Request.Cancel->Cancel();
      }
      // Cancelled transfers end here at once instead of waiting for curl's
      // next progress call.
      for (auto it = active.begin(); it != active.end();) {
        if (it->Job->Cancelled()) {
          // Detached before the erase destroys the Transfer, whose destructor frees the easy
          // handle.
          curl_multi_remove_handle(m_multi, it->Job->Easy);
          it->Job->Finish(CURLE_ABORTED_BY_CALLBACK);
          Complete(*it);
          it = active.erase(it);
        } else {
          ++it;
        }
      }
      if (stopping && active.empty()) {
        std::lock_guard lock(m_mutex);
        // Complete may have run a callback that queued another request; the next round then picks
        // it up and cancels it.
        if (m_queue.empty()) return;
        continue;
      }
      int running = 0;
      curl_multi_perform(m_multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        // Copied out beforehand, because removing the handle makes the message invalid.
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(m_multi, easy);
        auto it = std::find_if(active.begin(), active.end(),
                               [&](const Pending& p) { return p.Job->Easy == easy; });
        if (it == active.end()) continue;
        it->Job->Finish(code);
        Complete(*it);
        active.erase(it);
      }
      // With transfers active, a cancelled token is noticed within 100 ms at the latest by this
      // wait; when idle, a second is enough, since new requests and the stop wake the poll.
      curl_multi_poll(m_multi, nullptr, 0, active.empty() ? 1000 : 100, nullptr);
    }
  }

  HttpClientOptions m_options;
  CURLM* m_multi = nullptr;
  // Guards the queue, the count and the stop flag; the active list belongs to the worker alone and
  // needs no lock.
  mutable std::mutex m_mutex;
  std::deque<Pending> m_queue;
  int m_pending = 0;
  bool m_stopping = false;
  std::thread m_worker;
};

HttpClient::HttpClient(HttpClientOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {}
// Defaulted here, where Impl is a complete type, as the unique_ptr needs it to delete the object.
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::Send(const HttpRequest& request) { return m_impl->Send(request); }

RequestHandle HttpClient::SendAsync(HttpRequest request,
                                    std::function<void(const HttpResponse&)> done) {
  return m_impl->SendAsync(std::move(request), std::move(done));
}

ConnectResult HttpClient::Connect(HttpRequest request, std::function<void(const HttpResponse&)> done) {
  return m_impl->Connect(std::move(request), std::move(done));
}

int HttpClient::PendingCount() const { return m_impl->PendingCount(); }

}  // namespace net
