// Request signing, the query string, URL encoding and the local address for
// the telemetry upload. Every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A text-to-text map that keeps insertion order, except that an entry added
/// after a removal takes the removed entry's place (the most recently freed
/// place first). The signed query relies on it: removing "sign" and adding
/// "token" keeps "date", "playerID", "token".
class RequestDataMap {
 public:
  /// Adds or replaces (a replaced entry keeps its place).
  void Set(std::string key, std::string value);
  bool Remove(std::string_view key);
  /// Null when missing.
  const std::string* Find(std::string_view key) const;
  void Clear();
  size_t Count() const { return m_slots.size() - m_free.size(); }
  bool Empty() const { return Count() == 0; }
  /// The entries in the map's order.
  std::vector<std::pair<std::string, std::string>> Entries() const;

  template <class F> void ForEach(F&& f) const {
    for (const Slot& s : m_slots)
      if (s.Used) f(s.Key, s.Value);
  }

 private:
  struct Slot {
    std::string Key;
    std::string Value;
    bool Used = false;
  };
  std::vector<Slot> m_slots;
  std::vector<size_t> m_free;
};

/// One network interface as the system lists it.
struct NetworkInterfaceInfo {
  enum class Kind { Other, Ethernet, Wireless };
  std::string Name;
  Kind Type = Kind::Other;
  bool Up = false;
  /// (is IPv6, text form), in the system's order.
  std::vector<std::pair<bool, std::string>> Addresses;
};

class ZRTools {
 public:
  enum class address : int32_t { IPv4 = 0, IPv6 = 1 };

  /// The MD5 hex of the non-empty values in key order (the user locale's
  /// text order), joined by "&"; nullopt for an empty map.
  static std::optional<std::string> MakeToken(const RequestDataMap& requestDataMap);
  /// MD5 of the UTF-8 bytes, 32 lower-case hex digits.
  static std::string Encrypt(std::string_view input);
  /// key=value joined by "&" in the map's order, nothing encoded; nullopt
  /// for an empty map.
  static std::optional<std::string> genUrlParas(const RequestDataMap& requestDataMap);
  /// Every byte as "%xx" (lower-case hex), letters and digits included.
  static std::string UrlEncode(std::string_view str);
  /// Whole UTC seconds since 1970-01-01.
  static int32_t GetNowTimeInSecond();
  /// The last address of `fam` on the last up Wi-Fi or Ethernet interface,
  /// "null" when there is none, nullopt when IPv6 is asked for and the system
  /// has no IPv6.
  static std::optional<std::string> IP(address fam);

  /// Where IP() reads the interfaces and IPv6 support; empty functions mean
  /// the system's. Tests replace them.
  static inline std::function<std::vector<NetworkInterfaceInfo>()> Interfaces;
  static inline std::function<bool()> SupportsIPv6;
  static std::vector<NetworkInterfaceInfo> SystemInterfaces();
};
