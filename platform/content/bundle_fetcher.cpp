#include "platform/content/detail/bundle_fetcher.h"

#include "platform/content/signing.h"

namespace content::detail {

namespace fs = std::filesystem;

BundleFetcher::BundleFetcher(Remote& remote, const BundleCache& cache)
    : m_remote(remote), m_cache(cache), m_slots(std::make_shared<DownloadSlots>(remote.Client())) {}

BundleFetcher::Progress BundleFetcher::Fetch(const BundleLocation& bundle, Waiter done) {
  auto [it, fresh] = m_running.try_emplace(bundle.Sha256);
  Running& fetch = it->second;
  fetch.Waiters.push_back(std::move(done));
  if (fresh) {
    fetch.Bundle = bundle;
    Launch(fetch);
  }
  return fetch.Received;
}

std::set<std::string> BundleFetcher::Busy() const {
  std::set<std::string> busy;
  for (const auto& [sha, fetch] : m_running) busy.insert(sha);
  return busy;
}

void BundleFetcher::Launch(Running& fetch) {
  const BundleLocation b = fetch.Bundle;
  fs::path part = m_cache.PartPath(b), final = m_cache.BundlePath(b);
  std::error_code ec;
  fs::create_directories(m_cache.DownloadDir(), ec);
  fs::create_directories(m_cache.BundleDir(), ec);
  int64_t have = m_cache.PartBytes(b);
  if (have >= b.Size) {
    // A complete part that was never moved into the cache failed its check
    // or was cut short by a crash; fetch it afresh.
    fs::remove(part, ec);
    have = 0;
  }
  fetch.Received->store(have);
  net::HttpRequest request = m_remote.Get(b.InternalId);
  request.OutputFile = part;
  request.ResumeFrom = have;
  // More bytes than the catalog lists can never verify; a server sending
  // them must not fill the disk first.
  request.MaxBodyBytes = b.Size;
  auto received = fetch.Received;
  request.OnProgress = [received](int64_t got, int64_t) { received->store(got); };
  // Verification and the move into the cache run on the verifier's thread:
  // hashing must stall neither a frame nor the other transfers on the
  // client's thread. Only the verdict goes back to the main thread.
  std::shared_ptr<BackgroundQueue> verifier = m_verifier;
  auto report = [post = m_remote.Poster(), self = std::weak_ptr<BundleFetcher*>(m_self),
                 sha = b.Sha256](const std::string& error) {
    post([self, sha, error] {
      if (auto fetcher = self.lock()) (*fetcher)->Ended(sha, error);
    });
  };
  m_slots->Submit(std::move(request), [=](const net::HttpResponse& r) {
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

void BundleFetcher::Ended(const std::string& sha, const std::string& error) {
  auto it = m_running.find(sha);
  if (it == m_running.end()) return;
  auto waiters = std::move(it->second.Waiters);
  m_running.erase(it);
  for (auto& w : waiters) w(error);
}

void BundleFetcher::Stop() {
  m_slots->Stop();
  // The waiters hold what waits on them; never called now, they would keep
  // it alive for ever.
  m_running.clear();
}

}  // namespace content::detail
