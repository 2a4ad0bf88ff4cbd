#include "platform/content/asset_system.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "platform/content/detail/background_queue.h"
#include "platform/content/detail/bundle_reader.h"
#include "platform/content/detail/download_slots.h"
#include "platform/content/signing.h"
#include "platform/engine/application.h"
#include "platform/engine/instantiate.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/net/http_client.h"

namespace content {

namespace fs = std::filesystem;

namespace detail {

// A catalog hash or signature is a line of hex; anything longer is not one.
constexpr int64_t kMaxHashFileBytes = 4096;

// Work that background threads hand to the main thread. Shared with the
// HTTP client's callbacks, which must never keep the system itself alive.
struct Inbox {
  std::mutex Mutex;
  std::condition_variable Cv;
  std::deque<std::function<void()>> Items;

  void Post(std::function<void()> item) {
    {
      std::lock_guard lock(Mutex);
      Items.push_back(std::move(item));
    }
    Cv.notify_all();
  }
};

// One bundle being fetched; every operation that needs it waits on it.
struct Fetch {
  BundleLocation Bundle;
  std::shared_ptr<std::atomic<int64_t>> Received = std::make_shared<std::atomic<int64_t>>(0);
  std::vector<std::function<void(const std::string& error)>> Waiters;
};

struct LoadedAsset {
  std::shared_ptr<engine::Object> Asset;
  int Refs = 0;
  fs::path BundleFile;
};

struct SystemState : std::enable_shared_from_this<SystemState> {
  AssetSystemOptions Options;
  ContentAddressHooks Hooks;
  fs::path Cache;
  std::shared_ptr<Inbox> Mail = std::make_shared<Inbox>();
  std::unique_ptr<net::HttpClient> Client = std::make_unique<net::HttpClient>();
  // Bounds the bundle downloads on the client; shared with its callbacks.
  std::shared_ptr<DownloadSlots> Slots = std::make_shared<DownloadSlots>(*Client);
  // Verifies finished downloads; shared with the client's callbacks.
  std::shared_ptr<BackgroundQueue> Verifier = std::make_shared<BackgroundQueue>();

  bool Initialized = false;
  RuntimeSettings Settings;
  std::vector<std::shared_ptr<const ResourceLocator>> Locators;
  std::string CurrentHash;  // of the catalog in force
  std::string RemoteHash;   // seen by the last check, when it differed

  std::map<std::string, Fetch> Fetches;  // by SHA-256
  std::vector<net::RequestHandle> Requests;

  std::map<std::pair<std::string, AssetType>, LoadedAsset> Loaded;
  BundleReader Reader;

  fs::path CatalogDir() const { return Cache / "catalogs"; }
  fs::path BundleDir() const { return Cache / "bundles"; }
  fs::path DownloadDir() const { return Cache / "downloads"; }
  fs::path BundlePath(const BundleLocation& b) const { return BundleDir() / (b.Sha256 + ".bundle"); }
  fs::path PartPath(const BundleLocation& b) const { return DownloadDir() / (b.Sha256 + ".part"); }

  void Log(const std::string& text) const {
    if (Options.LogFailures) engine::Debug::LogWarning("content: " + text);
  }

  // Runs everything the background has posted. Returns whether there was any.
  bool Pump() {
    std::deque<std::function<void()>> items;
    {
      std::lock_guard lock(Mail->Mutex);
      items.swap(Mail->Items);
    }
    for (auto& item : items) item();
    return !items.empty();
  }

  void WaitForMail(std::chrono::milliseconds limit) {
    std::unique_lock lock(Mail->Mutex);
    Mail->Cv.wait_for(lock, limit, [&] { return !Mail->Items.empty(); });
  }

  bool IsCached(const BundleLocation& b) const {
    std::error_code ec;
    return fs::is_regular_file(BundlePath(b), ec) &&
           static_cast<int64_t>(fs::file_size(BundlePath(b), ec)) == b.Size;
  }

  net::HttpRequest Get(const std::string& url) const {
    net::HttpRequest r;
    r.Url = url;
    r.CaFile = Options.CaFile;
    r.ConnectTimeout = Options.ConnectTimeout;
    r.StallTimeout = Options.StallTimeout;
    return r;
  }

  // Sends a GET whose answer (at most `maxBytes` of body) is handled on the
  // main thread.
  void Request(const std::string& url, int64_t maxBytes, std::function<void(const net::HttpResponse&)> onMain) {
    std::weak_ptr<SystemState> weak = weak_from_this();
    std::shared_ptr<Inbox> mail = Mail;
    net::HttpRequest request = Get(url);
    request.MaxBodyBytes = maxBytes;
    Requests.push_back(Client->SendAsync(std::move(request), [mail, weak, onMain](const net::HttpResponse& r) {
      mail->Post([weak, onMain, r] {
        if (weak.lock()) onMain(r);
      });
    }));
    PruneRequests();
  }

  void PruneRequests() {
    std::erase_if(Requests, [](const net::RequestHandle& h) { return h.IsDone(); });
  }

  std::string TransformId(const std::string& id) const {
    return Hooks.TransformInternalId ? Hooks.TransformInternalId(id) : id;
  }

  // --- locating ---------------------------------------------------------

  const AssetLocation* FindAsset(const std::string& address, const ResourceLocator** owner) const {
    for (const auto& locator : Locators) {
      for (const AssetLocation* a : locator->Locate(address)) {
        if (a->Address == address) {
          *owner = locator.get();
          return a;
        }
      }
    }
    return nullptr;
  }

  // The bundles the keys need, in first-seen order; throws naming an
  // unknown key.
  std::vector<BundleLocation> BundlesFor(const std::vector<std::string>& keys, MergeMode mode) const {
    std::vector<std::set<std::string>> perKey;
    std::vector<BundleLocation> ordered;
    std::set<std::string> seen;
    for (const auto& key : keys) {
      std::set<std::string> mine;
      bool known = false;
      for (const auto& locator : Locators) {
        for (const AssetLocation* a : locator->Locate(key)) {
          known = true;
          const BundleLocation* b = locator->Bundle(a->Bundle);
          if (!b) continue;
          mine.insert(b->Sha256);
          if (seen.insert(b->Sha256).second) ordered.push_back(*b);
        }
      }
      if (!known) throw std::runtime_error("no content location for the key \"" + key + "\"");
      perKey.push_back(std::move(mine));
      if (mode == MergeMode::UseFirst || mode == MergeMode::None) break;
    }
    if (mode == MergeMode::Intersection && !perKey.empty()) {
      std::erase_if(ordered, [&](const BundleLocation& b) {
        return std::any_of(perKey.begin(), perKey.end(), [&](const auto& s) { return !s.contains(b.Sha256); });
      });
    }
    return ordered;
  }

  // --- catalogs ----------------------------------------------------------

  std::string HashUrl() const { return Settings.CatalogLocations.front().InternalId; }
  std::string CatalogUrl(const std::string& ext) const {
    std::string url = HashUrl();
    if (url.size() > 5 && url.ends_with(".hash")) url.resize(url.size() - 5);
    return url + ext;
  }

  // Throws CatalogError when the signature is required and missing or wrong.
  void CheckSignature(const std::string& json, const std::optional<std::string>& signature,
                      const std::string& where) const {
    if (Options.VerifyKeyPem.empty()) return;
    if (!signature) throw CatalogError("catalog " + where + " has no signature");
    if (!VerifyHex(Options.VerifyKeyPem, json, *signature)) {
      throw CatalogError("catalog " + where + " has a wrong signature");
    }
  }

  void PutInForce(const Catalog& catalog, const std::string& hash) {
    Locators.clear();
    Locators.push_back(std::make_shared<const ResourceLocator>(
        ResourceLocator::FromCatalog(catalog, [this](const std::string& id) { return TransformId(id); })));
    CurrentHash = hash;
  }

  // The cached catalog when it passes every check, else nullopt (and the
  // cache's catalog files are removed).
  bool LoadCachedCatalog() {
    fs::path json = CatalogDir() / "catalog.json", hash = CatalogDir() / "catalog.hash",
             sig = CatalogDir() / "catalog.sig";
    std::error_code ec;
    if (!fs::exists(json, ec) || !fs::exists(hash, ec)) return false;
    try {
      std::string text = ReadFileText(json);
      std::string expected = ReadFileText(hash);
      if (Sha256Hex(text) != expected) throw CatalogError("cached catalog does not match its hash");
      std::optional<std::string> signature;
      if (fs::exists(sig, ec)) signature = ReadFileText(sig);
      CheckSignature(text, signature, json.string());
      PutInForce(Catalog::Parse(text, json.string()), expected);
      return true;
    } catch (const std::exception& e) {
      Log(std::string(e.what()) + "; using the built-in catalog");
      fs::remove(json, ec);
      fs::remove(hash, ec);
      fs::remove(sig, ec);
      return false;
    }
  }

  void StoreCatalog(const std::string& json, const std::string& hash, const std::optional<std::string>& sig) {
    fs::create_directories(CatalogDir());
    auto write = [&](const std::string& name, const std::string& bytes) {
      fs::path tmp = CatalogDir() / (name + ".tmp");
      {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
      }
      fs::rename(tmp, CatalogDir() / name);
    };
    std::error_code ec;
    // The hash file last: without it a half-stored catalog is never used.
    fs::remove(CatalogDir() / "catalog.hash", ec);
    write("catalog.json", json);
    if (sig) write("catalog.sig", *sig);
    else fs::remove(CatalogDir() / "catalog.sig", ec);
    write("catalog.hash", hash);
  }

  // Removes cached bundles and partial downloads no catalog in force names.
  void RemoveStaleBundles() {
    std::set<std::string> wanted;
    for (const auto& locator : Locators) {
      for (const auto& b : locator->Bundles()) wanted.insert(b.Sha256);
    }
    for (const fs::path& dir : {BundleDir(), DownloadDir()}) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string stem = entry.path().stem().string();
        if (!wanted.contains(stem) && !Fetches.contains(stem)) fs::remove(entry.path(), ec);
      }
    }
  }

  // --- downloads ---------------------------------------------------------

  int64_t FreeBytes() const {
    if (Options.FreeSpace) return Options.FreeSpace(Cache);
    std::error_code ec;
    auto info = fs::space(Cache, ec);
    return ec ? INT64_MAX : static_cast<int64_t>(info.available);
  }

  // Waits for the bundle to be cached; `done` gets "" or the failure.
  std::shared_ptr<std::atomic<int64_t>> FetchBundle(const BundleLocation& bundle,
                                                    std::function<void(const std::string&)> done) {
    auto [it, fresh] = Fetches.try_emplace(bundle.Sha256);
    Fetch& fetch = it->second;
    fetch.Waiters.push_back(std::move(done));
    if (fresh) {
      fetch.Bundle = bundle;
      Launch(fetch);
    }
    return fetch.Received;
  }

  void Launch(Fetch& fetch) {
    const BundleLocation b = fetch.Bundle;
    fs::path part = PartPath(b), final = BundlePath(b);
    std::error_code ec;
    fs::create_directories(DownloadDir(), ec);
    fs::create_directories(BundleDir(), ec);
    int64_t have = fs::exists(part, ec) ? static_cast<int64_t>(fs::file_size(part, ec)) : 0;
    if (have >= b.Size) {
      // A complete part that was never moved into the cache failed its check
      // or was cut short by a crash; fetch it afresh.
      fs::remove(part, ec);
      have = 0;
    }
    fetch.Received->store(have);
    net::HttpRequest request = Get(b.InternalId);
    request.OutputFile = part;
    request.ResumeFrom = have;
    // More bytes than the catalog lists can never verify; a server sending
    // them must not fill the disk first.
    request.MaxBodyBytes = b.Size;
    auto received = fetch.Received;
    request.OnProgress = [received](int64_t got, int64_t) { received->store(got); };
    std::weak_ptr<SystemState> weak = weak_from_this();
    std::shared_ptr<Inbox> mail = Mail;
    // Verification and the move into the cache run on the verifier's
    // thread: hashing must stall neither a frame nor the other transfers on
    // the client's thread. Only the verdict goes back to the main thread.
    std::shared_ptr<BackgroundQueue> verifier = Verifier;
    auto report = [mail, weak, sha = b.Sha256](const std::string& error) {
      mail->Post([weak, sha, error] {
        if (auto self = weak.lock()) self->FetchEnded(sha, error);
      });
    };
    Slots->Submit(std::move(request), [=](const net::HttpResponse& r) {
      std::error_code ec2;
      if (r.Cancelled) return report("downloading bundle " + b.Name + " was cancelled");
      if (!r.Ok()) {
        if (r.Status == 416) fs::remove(part, ec2);
        return report("downloading bundle " + b.Name + " failed: " + r.Describe("GET", b.InternalId));
      }
      verifier->Post([=] {
        std::string got, error;
        std::error_code ec3;
        try {
          got = Sha256File(part);
        } catch (const std::exception& e) {
          got = e.what();
        }
        if (got != b.Sha256) {
          fs::remove(part, ec3);
          error = "bundle " + b.Name + " from " + b.InternalId + " failed verification: expected SHA-256 " +
                  b.Sha256 + ", got " + got;
        } else {
          fs::rename(part, final, ec3);
          if (ec3) error = "cannot store bundle " + b.Name + " in " + final.string() + ": " + ec3.message();
        }
        report(error);
      });
    });
  }

  void FetchEnded(const std::string& sha, const std::string& error) {
    auto it = Fetches.find(sha);
    if (it == Fetches.end()) return;
    auto waiters = std::move(it->second.Waiters);
    Fetches.erase(it);
    if (!error.empty()) Log(error);
    for (auto& w : waiters) w(error);
  }

  // --- loaded assets -----------------------------------------------------

  void UnrefAsset(const std::pair<std::string, AssetType>& key) {
    auto it = Loaded.find(key);
    if (it == Loaded.end()) return;
    if (--it->second.Refs > 0) return;
    Reader.Unref(it->second.BundleFile);
    Loaded.erase(it);
  }

  void Shutdown() {
    Slots->Stop();
    for (auto& r : Requests) r.Cancel();
    Client.reset();  // joins the worker; its callbacks only post mail and jobs
    Requests.clear();
    Verifier.reset();  // drops unverified downloads: they stay partial files
    // The waiters of unfinished fetches hold this state; they will never be
    // called now, and keeping them would keep the state alive for ever.
    Fetches.clear();
    std::lock_guard lock(Mail->Mutex);
    Mail->Items.clear();
  }
};

// --- operations -------------------------------------------------------------

Operation::Operation(std::shared_ptr<SystemState> system) : System(std::move(system)) {}
Operation::~Operation() = default;

void Operation::Begin(bool autoRelease) {
  AutoRelease = autoRelease;
  OnCompleted([](engine::AsyncOperation& op) { static_cast<Operation&>(op).FinishNow(); });
  Track();
}

void Operation::Succeed() {
  if (WorkDone) return;
  WorkDone = true;
  Status = AsyncOperationStatus::Succeeded;
  Complete();
}

void Operation::Fail(std::string text) {
  if (WorkDone) return;
  WorkDone = true;
  Status = AsyncOperationStatus::Failed;
  Exception = std::move(text);
  Complete();
}

void Operation::FinishNow() {
  if (Done || !WorkDone) return;
  Done = true;
  if (Released) {
    RunRelease();
    return;
  }
  auto callbacks = std::move(Callbacks);
  Callbacks.clear();
  for (auto& cb : callbacks) cb();
  if (AutoRelease) ReleaseRef();
}

void Operation::Update() {
  if (System) System->Pump();
}

void Operation::AddRef() {
  if (!Released) ++RefCount;
}

void Operation::ReleaseRef() {
  if (Released) return;
  if (--RefCount > 0) return;
  Released = true;
  Callbacks.clear();
  // Still running: what it produces is undone when it ends.
  if (WorkDone) RunRelease();
}

void Operation::RunRelease() {
  if (auto undo = std::move(OnRelease)) {
    OnRelease = nullptr;
    undo();
  }
}

}  // namespace detail

// --- handles ----------------------------------------------------------------

const std::string& OperationHandle::OperationException() const {
  static const std::string kNone;
  return m_op ? m_op->Exception : kNone;
}

float OperationHandle::PercentComplete() const {
  if (!m_op) return 0.0f;
  if (m_op->Done) return 1.0f;
  return m_op->Percent ? std::clamp(m_op->Percent(), 0.0f, 1.0f) : 0.0f;
}

DownloadStatus OperationHandle::GetDownloadStatus() const {
  if (!m_op) return {};
  DownloadStatus s = m_op->Download ? m_op->Download() : DownloadStatus{};
  s.IsDone = m_op->Done;
  return s;
}

bool OperationHandle::WaitForCompletion() const {
  if (!m_op) return false;
  while (!m_op->WorkDone && !m_op->NeedsFrame) {
    if (!m_op->System || !m_op->System->Client) break;
    if (!m_op->System->Pump()) m_op->System->WaitForMail(std::chrono::milliseconds(50));
  }
  m_op->FinishNow();
  return m_op->Done;
}

void OperationHandle::Acquire() const {
  if (m_op) m_op->AddRef();
}

void OperationHandle::Release() const {
  if (!IsValid()) {
    engine::Debug::LogWarning("content: release of an invalid operation handle");
    return;
  }
  m_op->ReleaseRef();
}

void OperationHandle::CompletedUntyped(std::function<void(const OperationHandle&)> callback) const {
  if (!m_op || !callback) return;
  OperationHandle self = *this;
  if (m_op->Done) {
    callback(self);
    return;
  }
  m_op->Callbacks.push_back([self, callback = std::move(callback)] { callback(self); });
}

// --- the system -------------------------------------------------------------

namespace {
AssetSystem* g_current = nullptr;

template <class T>
std::shared_ptr<detail::TypedOperation<T>> NewOp(const std::shared_ptr<detail::SystemState>& state,
                                                 bool autoRelease = false) {
  auto op = std::make_shared<detail::TypedOperation<T>>(state);
  op->Begin(autoRelease);
  return op;
}
}  // namespace

AssetSystem::AssetSystem(AssetSystemOptions options) : m_state(std::make_shared<detail::SystemState>()) {
  m_state->Options = std::move(options);
  m_state->Cache = m_state->Options.CacheRoot.empty()
                       ? fs::path(engine::Application::PersistentDataPath()) / "ContentCache"
                       : m_state->Options.CacheRoot;
}

AssetSystem::~AssetSystem() {
  if (g_current == this) g_current = nullptr;
  m_state->Shutdown();
}

AssetSystem* AssetSystem::Current() { return g_current; }
void AssetSystem::SetCurrent(AssetSystem* system) { g_current = system; }
ContentAddressHooks& AssetSystem::Hooks() { return m_state->Hooks; }
const fs::path& AssetSystem::CacheRoot() const { return m_state->Cache; }
fs::path AssetSystem::CachedBundlePath(const BundleLocation& bundle) const { return m_state->BundlePath(bundle); }
int AssetSystem::LoadedAssetCount() const { return static_cast<int>(m_state->Loaded.size()); }

std::vector<std::shared_ptr<const ResourceLocator>> AssetSystem::ResourceLocators() const {
  return m_state->Locators;
}

AsyncOperationHandle<std::shared_ptr<const ResourceLocator>> AssetSystem::InitializeAsync() {
  auto op = NewOp<std::shared_ptr<const ResourceLocator>>(m_state);
  auto& s = *m_state;
  if (s.Initialized) {
    op->Result = s.Locators.front();
    op->Succeed();
    return AsyncOperationHandle<std::shared_ptr<const ResourceLocator>>(op);
  }
  try {
    const fs::path& file = s.Options.SettingsFile;
    s.Settings = RuntimeSettings::Parse(ReadFileText(file), file.string());
    auto& first = s.Settings.CatalogLocations.front();
    if (s.Hooks.FirstCatalogLocation) first.InternalId = s.Hooks.FirstCatalogLocation(first.InternalId);
    s.Slots->SetLimit(s.Options.MaxConcurrentDownloads > 0 ? s.Options.MaxConcurrentDownloads
                                                           : s.Settings.MaxConcurrentDownloads);
    if (!s.LoadCachedCatalog()) {
      if (s.Settings.CatalogLocations.size() < 2) {
        throw CatalogError(file.string() + ": no built-in catalog location");
      }
      fs::path builtIn = file.parent_path() / s.Settings.CatalogLocations[1].InternalId;
      std::string text = ReadFileText(builtIn);
      s.PutInForce(Catalog::Parse(text, builtIn.string()), Sha256Hex(text));
    }
    s.Initialized = true;
    op->Result = s.Locators.front();
    op->Succeed();
  } catch (const std::exception& e) {
    std::string text = std::string("initialization failed: ") + e.what();
    s.Log(text);
    op->Fail(text);
  }
  return AsyncOperationHandle<std::shared_ptr<const ResourceLocator>>(op);
}

AsyncOperationHandle<std::vector<std::string>> AssetSystem::CheckForCatalogUpdates(bool autoReleaseHandle) {
  auto op = NewOp<std::vector<std::string>>(m_state, autoReleaseHandle);
  AsyncOperationHandle<std::vector<std::string>> handle(op);
  auto& s = *m_state;
  if (!s.Initialized) {
    op->Fail("catalog check failed: the asset system is not initialized");
    return handle;
  }
  std::string url = s.HashUrl();
  std::weak_ptr<detail::TypedOperation<std::vector<std::string>>> weak = op;
  s.Request(url, detail::kMaxHashFileBytes, [this_state = m_state.get(), weak, url](const net::HttpResponse& r) {
    auto op = weak.lock();
    if (!op) return;
    auto& s = *this_state;
    if (!r.Ok()) {
      std::string text = "catalog check failed: " + r.Describe("GET", url);
      s.Log(text);
      op->Fail(text);
      return;
    }
    std::string hash = r.Body;
    while (!hash.empty() && std::isspace(static_cast<unsigned char>(hash.back()))) hash.pop_back();
    bool hex = hash.size() == 64 && std::all_of(hash.begin(), hash.end(), [](char c) {
                 return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
               });
    if (!hex) {
      std::string text = "catalog check failed: " + url + " does not hold a catalog hash";
      s.Log(text);
      op->Fail(text);
      return;
    }
    if (hash != s.CurrentHash) {
      s.RemoteHash = hash;
      op->Result = {s.Locators.front()->LocatorId()};
    }
    op->Succeed();
  });
  return handle;
}

AsyncOperationHandle<std::vector<std::shared_ptr<const ResourceLocator>>> AssetSystem::UpdateCatalogs(
    std::vector<std::string> catalogs, bool autoReleaseHandle) {
  using Result = std::vector<std::shared_ptr<const ResourceLocator>>;
  auto op = NewOp<Result>(m_state, autoReleaseHandle);
  AsyncOperationHandle<Result> handle(op);
  auto& s = *m_state;
  if (!s.Initialized) {
    op->Fail("catalog update failed: the asset system is not initialized");
    return handle;
  }
  const std::string id = s.Locators.front()->LocatorId();
  if (!catalogs.empty() && std::find(catalogs.begin(), catalogs.end(), id) == catalogs.end()) {
    op->Fail("catalog update failed: no catalog \"" + catalogs.front() + "\"");
    return handle;
  }
  // Shared steps: hash (unless the check saw it), catalog, signature, store.
  struct Job {
    std::string Hash, Json;
    std::optional<std::string> Signature;
  };
  auto job = std::make_shared<Job>();
  std::weak_ptr<detail::TypedOperation<Result>> weak = op;
  detail::SystemState* state = m_state.get();
  auto fail = [state](const std::shared_ptr<detail::TypedOperation<Result>>& op, const std::string& why) {
    std::string text = "catalog update failed: " + why;
    state->Log(text);
    op->Fail(text);
  };
  auto finish = [state, weak, job, fail] {
    auto op = weak.lock();
    if (!op) return;
    std::string where = state->CatalogUrl(".json");
    try {
      if (Sha256Hex(job->Json) != job->Hash) throw CatalogError("catalog " + where + " does not match its hash");
      state->CheckSignature(job->Json, job->Signature, where);
      Catalog catalog = Catalog::Parse(job->Json, where);
      state->StoreCatalog(job->Json, job->Hash, job->Signature);
      state->PutInForce(catalog, job->Hash);
      state->RemoteHash.clear();
      state->RemoveStaleBundles();
      op->Result = state->Locators;
      op->Succeed();
    } catch (const std::exception& e) {
      fail(op, e.what());
    }
  };
  auto fetchSignature = [state, weak, job, fail, finish] {
    if (state->Options.VerifyKeyPem.empty()) return finish();
    std::string url = state->CatalogUrl(".sig");
    state->Request(url, detail::kMaxHashFileBytes, [weak, job, fail, finish, url](const net::HttpResponse& r) {
      auto op = weak.lock();
      if (!op) return;
      if (r.Status == 404) {
        job->Signature.reset();  // refused in finish: a signature is required
      } else if (!r.Ok()) {
        return fail(op, r.Describe("GET", url));
      } else {
        job->Signature = r.Body;
      }
      finish();
    });
  };
  auto fetchJson = [state, weak, job, fail, fetchSignature] {
    std::string url = state->CatalogUrl(".json");
    state->Request(url, state->Options.MaxCatalogBytes,
                   [weak, job, fail, fetchSignature, url](const net::HttpResponse& r) {
      auto op = weak.lock();
      if (!op) return;
      if (!r.Ok()) return fail(op, r.Describe("GET", url));
      job->Json = r.Body;
      fetchSignature();
    });
  };
  if (!s.RemoteHash.empty()) {
    job->Hash = s.RemoteHash;
    fetchJson();
  } else {
    std::string url = s.HashUrl();
    s.Request(url, detail::kMaxHashFileBytes, [weak, job, fail, fetchJson, url](const net::HttpResponse& r) {
      auto op = weak.lock();
      if (!op) return;
      if (!r.Ok()) return fail(op, r.Describe("GET", url));
      job->Hash = r.Body;
      while (!job->Hash.empty() && std::isspace(static_cast<unsigned char>(job->Hash.back()))) job->Hash.pop_back();
      fetchJson();
    });
  }
  return handle;
}

AsyncOperationHandle<int64_t> AssetSystem::GetDownloadSizeAsync(std::vector<std::string> keys) {
  auto op = NewOp<int64_t>(m_state);
  try {
    int64_t total = 0;
    for (const auto& b : m_state->BundlesFor(keys, MergeMode::Union)) {
      if (!m_state->IsCached(b)) total += b.Size;
    }
    op->Result = total;
    op->Succeed();
  } catch (const std::exception& e) {
    std::string text = std::string("download size failed: ") + e.what();
    m_state->Log(text);
    op->Fail(text);
  }
  return AsyncOperationHandle<int64_t>(op);
}

AsyncOperationHandle<void> AssetSystem::DownloadDependenciesAsync(std::vector<std::string> keys, MergeMode mode,
                                                                  bool autoReleaseHandle) {
  auto op = NewOp<void>(m_state, autoReleaseHandle);
  AsyncOperationHandle<void> handle(op);
  auto& s = *m_state;
  std::vector<BundleLocation> needed;
  try {
    for (auto& b : s.BundlesFor(keys, mode)) {
      if (!s.IsCached(b)) needed.push_back(std::move(b));
    }
  } catch (const std::exception& e) {
    std::string text = std::string("download failed: ") + e.what();
    s.Log(text);
    op->Fail(text);
    return handle;
  }

  struct Job {
    std::vector<BundleLocation> Bundles;
    std::vector<std::shared_ptr<std::atomic<int64_t>>> Received;
    std::vector<bool> Finished;
    int Left = 0;
    std::string FirstError;
  };
  auto job = std::make_shared<Job>();
  job->Bundles = needed;
  op->Download = [job] {
    DownloadStatus st;
    for (size_t i = 0; i < job->Bundles.size(); ++i) {
      st.TotalBytes += job->Bundles[i].Size;
      int64_t got = job->Finished[i] ? job->Bundles[i].Size
                    : i < job->Received.size() ? job->Received[i]->load()
                                               : 0;
      st.DownloadedBytes += std::clamp<int64_t>(got, 0, job->Bundles[i].Size);
    }
    return st;
  };
  op->Percent = [weakOp = std::weak_ptr<detail::Operation>(op)] {
    auto o = weakOp.lock();
    return o && o->Download ? o->Download().Percent() : 0.0f;
  };
  job->Finished.assign(needed.size(), false);
  if (needed.empty()) {
    s.RemoveStaleBundles();
    op->Succeed();
    return handle;
  }

  int64_t missing = 0;
  std::error_code ec;
  for (const auto& b : needed) {
    int64_t have = fs::exists(s.PartPath(b), ec) ? static_cast<int64_t>(fs::file_size(s.PartPath(b), ec)) : 0;
    missing += std::max<int64_t>(0, b.Size - have);
  }
  fs::create_directories(s.Cache, ec);
  int64_t free = s.FreeBytes();
  if (free < missing) {
    std::string text = "download failed: not enough free space in " + s.Cache.string() + ": " +
                       std::to_string(missing) + " bytes needed, " + std::to_string(free) + " available";
    s.Log(text);
    op->Fail(text);
    return handle;
  }

  job->Left = static_cast<int>(needed.size());
  std::weak_ptr<detail::TypedOperation<void>> weak = op;
  detail::SystemState* state = m_state.get();
  for (size_t i = 0; i < needed.size(); ++i) {
    job->Received.push_back(nullptr);
  }
  for (size_t i = 0; i < needed.size(); ++i) {
    job->Received[i] = s.FetchBundle(needed[i], [weak, job, i, state](const std::string& error) {
      job->Finished[i] = error.empty();
      if (!error.empty() && job->FirstError.empty()) job->FirstError = error;
      if (--job->Left > 0) return;
      auto op = weak.lock();
      if (!op) return;
      if (!job->FirstError.empty()) {
        op->Fail("download failed: " + job->FirstError);
      } else {
        state->RemoveStaleBundles();
        op->Succeed();
      }
    });
  }
  return handle;
}

std::shared_ptr<detail::Operation> AssetSystem::StartLoad(std::string address, AssetType type,
                                                          std::function<void(std::shared_ptr<engine::Object>)> store,
                                                          std::shared_ptr<detail::Operation> op) {
  op->Begin(false);
  auto state = m_state;
  auto key = std::make_pair(address, type);
  // Completes the load from the cached bundle, on the main thread.
  auto complete = [state, key, store, weak = std::weak_ptr<detail::Operation>(op)](const std::string& error) {
    auto op = weak.lock();
    if (!op) return;
    if (!error.empty()) return op->Fail("loading \"" + key.first + "\" failed: " + error);
    try {
      auto it = state->Loaded.find(key);
      if (it == state->Loaded.end()) {
        // A catalog update while the bundle downloaded may have dropped the
        // address, or moved it to another bundle.
        const ResourceLocator* owner = nullptr;
        const AssetLocation* loc = state->FindAsset(key.first, &owner);
        const BundleLocation* bundle = loc ? owner->Bundle(loc->Bundle) : nullptr;
        if (!bundle) throw std::runtime_error("no content location for this address any more");
        fs::path file = state->BundlePath(*bundle);
        auto bytes = state->Reader.Read(file, loc->Entry);
        std::shared_ptr<engine::Object> asset;
        try {
          asset = detail::MakeAsset(loc->Type, key.second, key.first, std::move(bytes));
        } catch (...) {
          state->Reader.Unref(file);
          throw;
        }
        it = state->Loaded.emplace(key, detail::LoadedAsset{asset, 0, file}).first;
      }
      ++it->second.Refs;
      store(it->second.Asset);
      op->OnRelease = [state, key] { state->UnrefAsset(key); };
      op->Succeed();
    } catch (const std::exception& e) {
      std::string text = "loading \"" + key.first + "\" failed: " + e.what();
      state->Log(text);
      op->Fail(text);
    }
  };

  const ResourceLocator* owner = nullptr;
  const AssetLocation* loc = state->Initialized ? state->FindAsset(address, &owner) : nullptr;
  if (!loc) {
    std::string text = "loading \"" + address + "\" failed: " +
                       (state->Initialized ? "no content location for this address" : "the asset system is not initialized");
    state->Log(text);
    op->Fail(text);
    return op;
  }
  if (type == AssetType::Scene || (loc->Type == AssetType::Scene && type != AssetType::TextAsset)) {
    op->Fail("loading \"" + address + "\" failed: scenes load through LoadSceneAsync");
    return op;
  }
  const BundleLocation* bundle = owner->Bundle(loc->Bundle);
  if (state->Loaded.contains(key) || state->IsCached(*bundle)) {
    complete("");
  } else {
    // A bundle that is not cached yet is downloaded first.
    auto received = state->FetchBundle(*bundle, complete);
    int64_t size = bundle->Size;
    op->Percent = [received, size] {
      return size > 0 ? static_cast<float>(received->load()) / static_cast<float>(size) * 0.99f : 0.0f;
    };
  }
  return op;
}

AsyncOperationHandle<std::shared_ptr<engine::SceneObject>> AssetSystem::InstantiateAsync(
    std::string address, engine::Transform* parent, bool instantiateInWorldSpace, bool /*trackHandle*/) {
  using Result = std::shared_ptr<engine::SceneObject>;
  auto op = NewOp<Result>(m_state);
  AsyncOperationHandle<Result> handle(op);
  // The template load is an operation of its own; the instance holds it.
  auto templ = LoadAssetAsync<engine::Template>(address);
  // The parent may be destroyed before the template arrives; a weak
  // reference notices that, where the engine owns the parent.
  std::weak_ptr<engine::Object> parentRef;
  if (parent) parentRef = parent->weak_from_this();
  bool hadParent = parent != nullptr;
  engine::Transform* unownedParent = parentRef.expired() ? parent : nullptr;
  op->Percent = [templ] { return templ.PercentComplete(); };
  auto state = m_state;
  templ.Completed([weak = std::weak_ptr<detail::TypedOperation<Result>>(op), parentRef, hadParent, unownedParent,
                   instantiateInWorldSpace, state](const AsyncOperationHandle<std::shared_ptr<engine::Template>>& t) {
    auto op = weak.lock();
    if (!op || op->Released) {
      t.Release();
      if (op) op->Fail("instantiation was released before it finished");
      return;
    }
    if (t.Status() != AsyncOperationStatus::Succeeded) {
      std::string text = t.OperationException();
      t.Release();
      op->Fail(text);
      return;
    }
    try {
      auto parentObj = parentRef.lock();
      engine::Transform* parentTransform = unownedParent;
      if (!unownedParent && hadParent) {
        if (!engine::Alive(parentObj)) throw std::runtime_error("the parent was destroyed");
        parentTransform = dynamic_cast<engine::Transform*>(parentObj.get());
      }
      auto instance = engine::Instantiate(*t.Result(), parentTransform, instantiateInWorldSpace);
      op->Result = instance;
      op->OnRelease = [t, instance] {
        if (engine::Alive(instance)) engine::Destroy(instance);
        t.Release();
      };
      op->Succeed();
    } catch (const std::exception& e) {
      t.Release();
      std::string text = "instantiating \"" + t.Result()->Source() + "\" failed: " + e.what();
      state->Log(text);
      op->Fail(text);
    }
  });
  return handle;
}

AsyncOperationHandle<SceneInstance> AssetSystem::LoadSceneAsync(std::string address, engine::LoadSceneMode mode,
                                                                bool activateOnLoad, int priority) {
  auto op = NewOp<SceneInstance>(m_state);
  op->Priority = priority;
  AsyncOperationHandle<SceneInstance> handle(op);
  // The scene's bytes load like a text asset; the engine then reads and
  // switches the scene in its own completion step.
  auto bytes = LoadAssetAsync<engine::TextAsset>(address);
  op->Percent = [bytes] { return bytes.PercentComplete() * 0.5f; };
  auto state = m_state;
  std::string name = fs::path(address).stem().string();
  bytes.Completed([weak = std::weak_ptr<detail::TypedOperation<SceneInstance>>(op), mode, activateOnLoad, priority,
                   name, state](const AsyncOperationHandle<std::shared_ptr<engine::TextAsset>>& t) {
    auto op = weak.lock();
    std::string text = t.Status() == AsyncOperationStatus::Succeeded ? t.Result()->Text() : std::string();
    std::string error = t.OperationException();
    t.Release();
    if (!op) return;
    if (!error.empty()) return op->Fail(error);
    op->NeedsFrame = true;
    auto load = engine::SceneManager::LoadSceneFromJsonAsync(std::move(text), name, mode);
    load->Priority = priority;
    load->AllowSceneActivation = activateOnLoad;
    op->Percent = [load] { return 0.5f + load->Progress() * 0.5f; };
    load->OnCompleted([weak = std::weak_ptr<detail::TypedOperation<SceneInstance>>(op), name, state](engine::AsyncOperation& a) {
      auto op = weak.lock();
      if (!op) return;
      auto& scene = static_cast<engine::SceneLoadOperation&>(a);
      if (scene.Failed()) {
        std::string text = "loading scene \"" + name + "\" failed: " + scene.Error();
        state->Log(text);
        return op->Fail(text);
      }
      op->Result.Scene = scene.GetScene();
      op->Succeed();
    });
  });
  return handle;
}

}  // namespace content
