/*
 * Answers from one process-wide atomic while an override is stored there, and otherwise walks the
 * machine's interfaces anew for each query.
 */
#include "platform/net/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>

namespace net {

namespace {
// -1 means no override; otherwise the enumeration's value.
std::atomic<int> g_override{-1};
}  // namespace

NetworkReachability Reachability::Probe() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool up = false;
  for (ifaddrs* it = list; it && !up; it = it->ifa_next) {
    // getifaddrs also lists interfaces that have no address, with a null ifa_addr; these do not
    // count.
    if (!it->ifa_addr) continue;
    unsigned flags = it->ifa_flags;
    up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return up ? NetworkReachability::ReachableViaLocalAreaNetwork
            : NetworkReachability::NotReachable;
}

NetworkReachability Reachability::Current() {
  // One load serves both the test and the result, so a SetOverride on another thread cannot put -1
  // into the cast.
  int value = g_override.load();
  if (value >= 0) return static_cast<NetworkReachability>(value);
  return Probe();
}

void Reachability::SetOverride(std::optional<NetworkReachability> value) {
  g_override.store(value ? static_cast<int>(*value) : -1);
}

std::optional<NetworkReachability> Reachability::Override() {
  int value = g_override.load();
  if (value < 0) return std::nullopt;
  return static_cast<NetworkReachability>(value);
}

}  // namespace net
