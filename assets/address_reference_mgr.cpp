/*
 * Sweeps the reference table on an interval timer, disposing records whose CanClear answers true
 * and dropping their paths.
 */
#include "assets/address_reference_mgr.h"

#include "assets/asset_time.h"
#include "core/time_mgr.h"

namespace AssetCenter {

AddressReferenceMgr::AddressReferenceMgr() {
  TimeMgr::AddInterEvent([this](int t1, float t2) { UpdateDispose(t1, t2); }, AssetTime::updateTime, -1);
}

void AddressReferenceMgr::UpdateDispose(int, float) {
  for (const auto& [path, record] : References) {
    if (record->CanClear()) {
      record->Dispose();
      // Erasing here would invalidate the loop's iterator, so paths are collected and erased
      // afterwards.
      RemoveList.push_back(path);
    }
  }
  for (size_t i = RemoveList.size(); i-- > 0;) References.erase(RemoveList[i]);
  RemoveList.clear();
}

}  // namespace AssetCenter
