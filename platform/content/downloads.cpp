// The download manager: how much of what some keys need is missing from the
// cache, and downloading it, with progress over all bundles of the request.
#include <algorithm>

#include "platform/content/detail/system_state.h"

namespace content::detail {

namespace fs = std::filesystem;

// Counts a bundle that is not cached at its full size, even when part of it is already on disk:
// 100 bytes with 40 in the partial file still add 100.
void GetDownloadSize(SystemState& s, const std::vector<std::string>& keys, TypedOperation<int64_t>& op) {
  try {
    int64_t total = 0;
    for (const auto& b : s.Catalogs.BundlesFor(keys, MergeMode::Union)) {
      if (!s.Cache.IsCached(b)) total += b.Size;
    }
    op.Result = total;
    op.Succeed();
  } catch (const std::exception& e) {
    op.Fail(std::string("download size failed: ") + e.what());
  }
}

void DownloadDependencies(SystemState& s, const std::vector<std::string>& keys, MergeMode mode,
                          const std::shared_ptr<TypedOperation<void>>& op) {
  std::vector<BundleLocation> needed;
  try {
    for (auto& b : s.Catalogs.BundlesFor(keys, mode)) {
      if (!s.Cache.IsCached(b)) needed.push_back(std::move(b));
    }
  } catch (const std::exception& e) {
    return op->Fail(std::string("download failed: ") + e.what());
  }

  struct Job {
    std::vector<BundleLocation> Bundles;
    std::vector<BundleFetcher::Progress> Received;
    std::vector<bool> Finished;
    int Left = 0;
    std::string FirstError;
  };
  // Shared by the progress function and the waiters below, which run after this function has
  // returned.
  auto job = std::make_shared<Job>();
  job->Bundles = needed;
  job->Finished.assign(needed.size(), false);
  job->Received.resize(needed.size());
  op->Download = [job] {
    DownloadStatus st;
    for (size_t i = 0; i < job->Bundles.size(); ++i) {
      st.TotalBytes += job->Bundles[i].Size;
      // A finished bundle counts in full; a null counter, as before its Fetch call returns, counts
      // as 0. The clamp keeps a counter beyond the catalog's size from pushing the sum over the
      // total.
      int64_t got = job->Finished[i] ? job->Bundles[i].Size : job->Received[i] ? job->Received[i]->load() : 0;
      st.DownloadedBytes += std::clamp<int64_t>(got, 0, job->Bundles[i].Size);
    }
    return st;
  };
  // Held weakly because the operation owns this function: a strong pointer would be a cycle that
  // keeps it alive for good.
  op->Percent = [weakOp = std::weak_ptr<Operation>(op)] {
    auto o = weakOp.lock();
    return o && o->Download ? o->Download().Percent() : 0.0f;
  };
  if (needed.empty()) {
    s.RemoveStaleBundles();
    return op->Succeed();
  }

  // What a partial file already holds need not fit again.
  int64_t missing = 0;
  // A bundle of 100 bytes with 40 on disk adds 60; a partial file longer than the bundle adds 0
  // rather than reducing what the others need.
  for (const auto& b : needed) missing += std::max<int64_t>(0, b.Size - s.Cache.PartBytes(b));
  std::error_code ec;
  fs::create_directories(s.Cache.Root(), ec);
  int64_t free = s.Cache.FreeBytes();
  if (free < missing) {
    return op->Fail("download failed: not enough free space in " + s.Cache.Root().string() + ": " +
                    std::to_string(missing) + " bytes needed, " + std::to_string(free) + " available");
  }

  // Set to the full count before the first Fetch, so a waiter that ran early could not reach zero
  // while other bundles are still to be requested.
  job->Left = static_cast<int>(needed.size());
  for (size_t i = 0; i < needed.size(); ++i) {
    job->Received[i] = s.Fetcher.Fetch(needed[i], [weak = std::weak_ptr(op), state = s.weak_from_this(), job,
                                                   i](const std::string& error) {
      job->Finished[i] = error.empty();
      if (!error.empty() && job->FirstError.empty()) job->FirstError = error;
      // A failure does not end the operation early: the last waiter settles it, with the first
      // error seen, so the other bundles still get into the cache.
      if (--job->Left > 0) return;
      auto op = weak.lock();
      if (!op) return;
      if (!job->FirstError.empty()) return op->Fail("download failed: " + job->FirstError);
      if (auto s = state.lock()) s->RemoveStaleBundles();
      op->Succeed();
    });
  }
}

}  // namespace content::detail
