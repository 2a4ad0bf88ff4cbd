/*
 * Keeps request parameters in an ordered map and turns them into a signed token and a query
 * string, with helpers for hashing, percent-encoding, time and the local address. MakeToken sorts
 * by key and hashes the values alone, while genUrlParas writes keys and values in map order and
 * encodes nothing. Values must therefore be encoded before the query is built, and an entry meant
 * only for the token must be taken out by then. The address lookup uses the Interfaces and
 * SupportsIPv6 hooks when they are set and asks the system otherwise.
 */
#include "telemetry/zr_tools.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>

#include "platform/engine/log.h"

// An existing key keeps its place and only its value changes. A new key takes the slot freed last,
// or goes to the end: after adding a, b, c, removing a and adding d, the slots hold d, b, c.
void RequestDataMap::Set(std::string key, std::string value) {
  for (Slot& s : m_slots) {
    if (s.Used && s.Key == key) {
      s.Value = std::move(value);
      return;
    }
  }
  if (!m_free.empty()) {
    Slot& s = m_slots[m_free.back()];
    m_free.pop_back();
    s = Slot{std::move(key), std::move(value), true};
    return;
  }
  m_slots.push_back(Slot{std::move(key), std::move(value), true});
}

bool RequestDataMap::Remove(std::string_view key) {
  for (size_t i = 0; i < m_slots.size(); ++i) {
    if (m_slots[i].Used && m_slots[i].Key == key) {
      // The slot is blanked and not erased, so the indexes already stored in m_free stay right.
      m_slots[i] = Slot{};
      m_free.push_back(i);
      return true;
    }
  }
  return false;
}

// The pointer leads into the map's own storage, so it must not be kept across a Set, Remove or
// Clear. A missing key gives nullptr.
const std::string* RequestDataMap::Find(std::string_view key) const {
  for (const Slot& s : m_slots)
    if (s.Used && s.Key == key) return &s.Value;
  return nullptr;
}

void RequestDataMap::Clear() {
  m_slots.clear();
  // Both lists go together: an old index left in m_free would make the next Set write outside the
  // emptied slots.
  m_free.clear();
}

std::vector<std::pair<std::string, std::string>> RequestDataMap::Entries() const {
  std::vector<std::pair<std::string, std::string>> out;
  ForEach([&](const std::string& k, const std::string& v) { out.emplace_back(k, v); });
  return out;
}

namespace {

// The user's locale for key order, as the process environment names it;
// the classic order when that locale does not exist here.
const std::collate<char>& KeyOrder() {
  // Built once, so later changes to the environment have no effect. It also has to be static
  // because the facet reference below is valid only while a locale that holds it exists.
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::exception&) {
      return std::locale::classic();
    }
  }();
  static const std::collate<char>& collate = std::use_facet<std::collate<char>>(locale);
  return collate;
}

// The order can depend on the locale: the classic one puts "Zone" before "alpha", many language
// locales do the reverse. Keys that compare equal give false, as std::sort requires.
bool KeyLess(const std::string& a, const std::string& b) {
  return KeyOrder().compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()) < 0;
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::optional<std::string> ZRTools::MakeToken(const RequestDataMap& requestDataMap) {
  // Only a map without entries gives no token; one whose values are all empty still gives the hash
  // of empty text.
  if (requestDataMap.Empty()) return std::nullopt;
  // A handful of keys: pointers sorted in place, no copies of the texts.
  std::vector<std::pair<const std::string*, const std::string*>> entries;
  entries.reserve(requestDataMap.Count());
  size_t length = 0;
  requestDataMap.ForEach([&](const std::string& k, const std::string& v) {
    // The pointers stay valid because the map is not changed before the function returns.
    entries.emplace_back(&k, &v);
    length += v.size() + 1;
  });
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return KeyLess(*a.first, *b.first); });
  std::string joined;
  joined.reserve(length);
  for (const auto& [key, value] : entries) {
    // Empty values leave no gap: a=1, b empty, c=3 is hashed as "1&3".
    if (value->empty()) continue;
    joined += *value;
    joined += '&';
  }
  // The guard is needed because pop_back on an empty string is undefined.
  if (!joined.empty()) joined.pop_back();
  return Encrypt(joined);
}

namespace {

// The digest is fetched once and each thread keeps one context: looking the
// algorithm up again for every token would cost more than hashing it.
const EVP_MD* Md5() {
  // Null when OpenSSL offers no MD5; Encrypt checks for that before using it.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::string ZRTools::Encrypt(std::string_view input) {
  // One context per thread needs no lock. Each call starts it afresh with EVP_DigestInit_ex2, and
  // it is freed when the thread ends.
  thread_local std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || Md5() == nullptr || EVP_DigestInit_ex2(ctx.get(), Md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), input.data(), input.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    engine::Debug::LogError("MD5 digest failed");
    // Failure is reported as empty text, which MakeToken passes on as a token that is present but
    // empty.
    return {};
  }
  std::string hex(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xa7 gives "a7", and the 16 bytes of an MD5 give 32 characters.
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return hex;
}

std::optional<std::string> ZRTools::genUrlParas(const RequestDataMap& requestDataMap) {
  if (requestDataMap.Empty()) return std::nullopt;
  std::string query;
  requestDataMap.ForEach([&](const std::string& k, const std::string& v) {
    // After the first entry the query holds at least its "=", so this test works even for an empty
    // key and value.
    if (!query.empty()) query += '&';
    query += k;
    query += '=';
    query += v;
  });
  return query;
}

// Encodes every byte, letters and digits included: "1234" becomes %31%32%33%34. The loop variable
// is unsigned so that the shift stays within the hex table for bytes from 0x80 up.
std::string ZRTools::UrlEncode(std::string_view str) {
  std::string out;
  out.reserve(str.size() * 3);
  for (unsigned char c : str) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

int32_t ZRTools::GetNowTimeInSecond() {
  using namespace std::chrono;
  return static_cast<int32_t>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

namespace {

bool SystemHasIPv6() {
  // Opening a datagram socket sends nothing; it only shows whether the kernel offers the address
  // family, not whether an IPv6 address is set up.
  const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Wi-Fi devices have a "wireless" (or "phy80211") entry in sysfs; Ethernet is
// the remaining ARP type 1. Loopback, tunnels and the like are neither.
NetworkInterfaceInfo::Kind KindOf(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path("/sys/class/net") / name;
  std::error_code ec;
  // Asked before the ARP type, because Wi-Fi devices report the Ethernet type as well. The
  // error_code form makes an unreadable path count as absent instead of throwing.
  if (fs::exists(dir / "wireless", ec) || fs::exists(dir / "phy80211", ec)) return NetworkInterfaceInfo::Kind::Wireless;
  std::ifstream type(dir / "type");
  int arp = 0;
  if (type >> arp && arp == ARPHRD_ETHER) return NetworkInterfaceInfo::Kind::Ethernet;
  return NetworkInterfaceInfo::Kind::Other;
}

}  // namespace

std::vector<NetworkInterfaceInfo> ZRTools::SystemInterfaces() {
  std::vector<NetworkInterfaceInfo> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_name == nullptr) continue;
    // getifaddrs gives an entry per address, so one interface can appear several times; entries
    // are merged by name.
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& i) { return i.Name == a->ifa_name; });
    if (it == out.end()) {
      NetworkInterfaceInfo info;
      info.Name = a->ifa_name;
      info.Type = KindOf(info.Name);
      out.push_back(std::move(info));
      // push_back may move the elements, so the iterator is taken again.
      it = out.end() - 1;
    }
    // "Operational state up": up and with a carrier.
    if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING)) it->Up = true;
    // Checked only after the interface is recorded and its state read, so an entry without an
    // address still counts for both.
    if (a->ifa_addr == nullptr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (a->ifa_addr->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
      it->Addresses.emplace_back(false, text);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
      it->Addresses.emplace_back(true, text);
    }
  }
  ::freeifaddrs(list);
  return out;
}

std::optional<std::string> ZRTools::IP(address fam) {
  const bool v6 = fam == address::IPv6;
  // Unsupported IPv6 gives no value at all, while a supported family without a matching address
  // gives the text "null". The check is skipped for IPv4.
  if (v6 && !(SupportsIPv6 ? SupportsIPv6() : SystemHasIPv6())) return std::nullopt;
  std::string result = "null";
  for (const NetworkInterfaceInfo& i : Interfaces ? Interfaces() : SystemInterfaces()) {
    if (!i.Up || i.Type == NetworkInterfaceInfo::Kind::Other) continue;
    // No early exit: the last match of the last such interface wins.
    for (const auto& [isV6, text] : i.Addresses)
      if (isV6 == v6) result = text;
  }
  return result;
}
