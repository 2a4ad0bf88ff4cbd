// Checking for a newer remote catalog and putting it in force: the hash file
// first (unless a check has just read it), then the catalog, then its
// signature when one is required. The catalog in force stays on any failure.
#include <algorithm>

#include "platform/content/detail/system_state.h"

namespace content::detail {

namespace {

// Needs at least one catalog location, since front() on an empty vector is undefined.
std::string HashUrl(const SystemState& s) { return s.Settings.CatalogLocations.front().InternalId; }

// The catalog's own files sit beside its hash file.
std::string CatalogUrl(const SystemState& s, const std::string& ext) {
  std::string url = HashUrl(s);
  // Drops the five characters of ".hash" before adding the extension: "x/catalog.hash" gives
  // "x/catalog.json". An address with another ending keeps it and gets the extension added.
  if (url.size() > 5 && url.ends_with(".hash")) url.resize(url.size() - 5);
  return url + ext;
}

// Reads the remote catalog hash; one of the two is called on the main thread.
void FetchRemoteHash(SystemState& s, std::function<void(const std::string& hash)> onHash,
                     std::function<void(const std::string& why)> onFail) {
  std::string url = HashUrl(s);
  // The callbacks and the address are captured by value because the reply may come after this
  // function has returned.
  s.Net.Request(url, kMaxHashFileBytes, [url, onHash, onFail](const net::HttpResponse& r) {
    if (!r.Ok()) return onFail(r.Describe("GET", url));
    std::optional<std::string> hash = ReadCatalogHash(r.Body);
    if (!hash) return onFail(url + " does not hold a catalog hash");
    onHash(*hash);
  });
}

}  // namespace

void CheckForCatalogUpdates(SystemState& s, const std::shared_ptr<TypedOperation<std::vector<std::string>>>& op) {
  // Holds the operation weakly, so a pending request does not keep it alive; once it is gone, a
  // late failure is dropped.
  auto fail = [weak = std::weak_ptr(op)](const std::string& why) {
    if (auto op = weak.lock()) op->Fail("catalog check failed: " + why);
  };
  if (!s.Initialized) return fail("the asset system is not initialized");
  FetchRemoteHash(
      s,
      [weak = std::weak_ptr(op), state = s.weak_from_this()](const std::string& hash) {
        auto op = weak.lock();
        auto s = state.lock();
        if (!op || !s) return;
        // A new hash is remembered so that UpdateCatalogs need not read it again, and the result
        // names the catalog to update. An equal hash leaves the result as it was, and the check
        // succeeds either way.
        if (hash != s->Catalogs.CurrentHash()) {
          s->RemoteHash = hash;
          op->Result = {s->Catalogs.Locators().front()->LocatorId()};
        }
        op->Succeed();
      },
      fail);
}

void UpdateCatalogs(SystemState& s, std::vector<std::string> catalogs,
                    const std::shared_ptr<TypedOperation<std::vector<std::shared_ptr<const ResourceLocator>>>>& op) {
  auto fail = [weak = std::weak_ptr(op)](const std::string& why) {
    if (auto op = weak.lock()) op->Fail("catalog update failed: " + why);
  };
  if (!s.Initialized) return fail("the asset system is not initialized");
  const std::string id = s.Catalogs.Locators().front()->LocatorId();
  // An empty list means the catalog in force. Otherwise its id must be somewhere in the list;
  // other names beside it are ignored.
  if (!catalogs.empty() && std::find(catalogs.begin(), catalogs.end(), id) == catalogs.end()) {
    return fail("no catalog \"" + catalogs.front() + "\"");
  }
  struct Job {
    std::string Hash, Json;
    std::optional<std::string> Signature;
  };
  // Shared by the steps below, which run in separate callbacks. They are defined last step first,
  // because each captures the one that follows it.
  auto job = std::make_shared<Job>();
  std::weak_ptr<SystemState> state = s.weak_from_this();
  auto finish = [state, weak = std::weak_ptr(op), job, fail] {
    auto op = weak.lock();
    auto s = state.lock();
    if (!op || !s) return;
    try {
      // Accept throws on a bad hash, signature or catalog, and the handler below turns that into a
      // failed operation. The lines after it run only once the new catalog is in force, so a
      // failed Accept leaves RemoteHash set and removes no bundles.
      s->Catalogs.Accept(job->Json, job->Hash, job->Signature, CatalogUrl(*s, ".json"));
      s->RemoteHash.clear();
      s->RemoveStaleBundles();
      op->Result = s->Catalogs.Locators();
      op->Succeed();
    } catch (const std::exception& e) {
      fail(e.what());
    }
  };
  auto fetchSignature = [state, job, fail, finish] {
    auto s = state.lock();
    if (!s) return;
    // With no signature required, none is requested and job->Signature stays empty.
    if (!s->Catalogs.NeedsSignature()) return finish();
    std::string url = CatalogUrl(*s, ".sig");
    s->Net.Request(url, kMaxHashFileBytes, [job, fail, finish, url](const net::HttpResponse& r) {
      if (r.Status == 404) {
        job->Signature.reset();  // refused in finish: a signature is required
      } else if (!r.Ok()) {
        return fail(r.Describe("GET", url));
      } else {
        job->Signature = r.Body;
      }
      finish();
    });
  };
  auto fetchJson = [state, job, fail, fetchSignature](const std::string& hash) {
    auto s = state.lock();
    if (!s) return;
    job->Hash = hash;
    std::string url = CatalogUrl(*s, ".json");
    s->Net.Request(url, s->Options.MaxCatalogBytes, [job, fail, fetchSignature, url](const net::HttpResponse& r) {
      if (!r.Ok()) return fail(r.Describe("GET", url));
      job->Json = r.Body;
      fetchSignature();
    });
  };
  // The catalog is held to the hash the check saw: if the server has since published another,
  // Accept finds a mismatch and the old catalog stays.
  if (!s.RemoteHash.empty()) fetchJson(s.RemoteHash);
  else FetchRemoteHash(s, fetchJson, fail);
}

}  // namespace content::detail
