// Fetches bundles into the cache: one download per bundle however many
// operations wait for it, a bounded number in flight, resumed from a partial
// file, verified off the main thread and moved into the cache only when its
// SHA-256 matches the catalog's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/content/catalog.h"
#include "platform/content/detail/background_queue.h"
#include "platform/content/detail/bundle_cache.h"
#include "platform/content/detail/download_slots.h"
#include "platform/content/detail/remote.h"

namespace content::detail {

class BundleFetcher {
 public:
  /// Bytes of one bundle received so far; read from any thread.
  using Progress = std::shared_ptr<std::atomic<int64_t>>;
  /// Gets "" once the bundle is cached, else what failed. Main thread.
  using Waiter = std::function<void(const std::string& error)>;

  /// Both must outlive the fetcher.
  BundleFetcher(Remote& remote, const BundleCache& cache);

  /// Bundles downloading at once, at least 1.
  void SetLimit(int limit) { m_slots->SetLimit(limit); }
  /// Calls `done` once the bundle is in the cache or has failed; starts the
  /// download unless one is running.
  Progress Fetch(const BundleLocation& bundle, Waiter done);
  /// The SHA-256 of every bundle being fetched.
  std::set<std::string> Busy() const;
  /// Starts nothing more; call before the remote shuts down. The waiters of
  /// unfinished fetches are dropped, never called.
  void Stop();
  /// Drops the verifications not started yet; call after the remote has shut
  /// down. They stay partial files.
  void StopVerifying() { m_verifier.reset(); }

 private:
  struct Running {
    BundleLocation Bundle;
    Progress Received = std::make_shared<std::atomic<int64_t>>(0);
    std::vector<Waiter> Waiters;
  };
  void Launch(Running& fetch);
  void Ended(const std::string& sha, const std::string& error);

  Remote& m_remote;
  const BundleCache& m_cache;
  // Shared with the client's callbacks.
  std::shared_ptr<DownloadSlots> m_slots;
  std::shared_ptr<BackgroundQueue> m_verifier = std::make_shared<BackgroundQueue>();
  std::map<std::string, Running> m_running;  // by SHA-256
  // Expires with the fetcher, so that late verdicts find nothing to end.
  std::shared_ptr<BundleFetcher*> m_self = std::make_shared<BundleFetcher*>(this);
};

}  // namespace content::detail
