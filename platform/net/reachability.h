// Whether the network can be reached, as the engine's Application reports it.
#pragma once

#include <optional>

namespace net {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

/// Thread-safe. The probe looks at the machine's network interfaces: one that
/// is up, not loopback and has an address counts as a local area network (a
/// desktop host has no carrier network). An override, when set, replaces the
/// probe; tests and the simulated network loss of the app use it.
class Reachability {
 public:
  static NetworkReachability Current();
  static NetworkReachability Probe();
  static void SetOverride(std::optional<NetworkReachability> value);
  static std::optional<NetworkReachability> Override();
};

}  // namespace net
