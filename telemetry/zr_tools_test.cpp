/*
 * Checks the query signing and encoding against fixed texts, the address choice against made-up
 * interface lists, and the local clock's zone text and ticks. The map's slot order decides the
 * query text, while the token goes by key order. The address test swaps static hooks that outlive
 * it, so it has to put them back. The clock tests pass the offset in, so the machine's own zone
 * plays no part.
 */
#include "telemetry/zr_tools.h"

#include <gtest/gtest.h>

#include "telemetry/local_clock.h"

namespace {

TEST(ZRTools, UrlEncodeWritesEveryByte) {
  EXPECT_EQ(ZRTools::UrlEncode("1234"), "%31%32%33%34");
  // The last character is three UTF-8 bytes, e4 b8 ad, hence three escapes.
  EXPECT_EQ(ZRTools::UrlEncode("a 中"), "%61%20%e4%b8%ad");
  EXPECT_EQ(ZRTools::UrlEncode(""), "");
}

TEST(ZRTools, TokenIsTheMd5OfTheNonEmptyValuesInKeyOrder) {
  EXPECT_EQ(ZRTools::Encrypt("abc"), "900150983cd24fb0d6963f7d28e17f72");
  RequestDataMap map;
  EXPECT_EQ(ZRTools::MakeToken(map), std::nullopt);
  EXPECT_EQ(ZRTools::genUrlParas(map), std::nullopt);
  // Inserted out of order, with an empty value that the token skips.
  map.Set("sign", "s3cr3t");
  map.Set("empty", "");
  map.Set("date", "638000000000000000");
  map.Set("playerID", "1234");
  // "empty" sorts between "date" and "playerID" but adds neither text nor a second "&".
  EXPECT_EQ(ZRTools::MakeToken(map), ZRTools::Encrypt("638000000000000000&1234&s3cr3t"));
}

TEST(ZRTools, AnEntryAddedAfterARemovalTakesItsPlace) {
  RequestDataMap map;
  map.Set("date", "1");
  map.Set("playerID", "2");
  map.Set("sign", "3");
  map.Remove("sign");
  map.Set("token", "t");
  map.Set("playerID", "%32");  // replacing keeps the place
  // "token" fills the third place, freed by "sign"; "%32" comes out as stored, since encoding
  // again would break it.
  EXPECT_EQ(ZRTools::genUrlParas(map), "date=1&playerID=%32&token=t");
  map.Remove("date");
  map.Set("extra", "x");
  EXPECT_EQ(ZRTools::genUrlParas(map), "extra=x&playerID=%32&token=t");
}

TEST(ZRTools, IpTakesTheLastAddressOfTheLastUpWifiOrEthernetInterface) {
  using Kind = NetworkInterfaceInfo::Kind;
  struct Case {
    std::vector<NetworkInterfaceInfo> interfaces;
    ZRTools::address fam;
    std::optional<std::string> ip;
  };
  const std::vector<NetworkInterfaceInfo> mixed = {
      {"eth0", Kind::Ethernet, true, {{false, "10.0.0.2"}, {true, "fe80::1"}, {false, "10.0.0.3"}}},
      {"wlan0", Kind::Wireless, true, {{false, "192.168.1.7"}, {true, "fe80::2"}}},
      {"wlan1", Kind::Wireless, false, {{false, "192.168.9.9"}}},  // down
      {"lo", Kind::Other, true, {{false, "127.0.0.1"}}},          // neither kind
  };
  const Case cases[] = {
      {mixed, ZRTools::address::IPv4, "192.168.1.7"},
      {mixed, ZRTools::address::IPv6, "fe80::2"},
      {{mixed[0]}, ZRTools::address::IPv4, "10.0.0.3"},
      {{mixed[2], mixed[3]}, ZRTools::address::IPv4, "null"},
      {{}, ZRTools::address::IPv4, "null"},
  };
  ZRTools::SupportsIPv6 = [] { return true; };
  for (const Case& c : cases) {
    // The hook refers to `c`, so it must not outlive `cases`.
    ZRTools::Interfaces = [&] { return c.interfaces; };
    EXPECT_EQ(ZRTools::IP(c.fam), c.ip);
  }
  ZRTools::SupportsIPv6 = [] { return false; };
  EXPECT_EQ(ZRTools::IP(ZRTools::address::IPv6), std::nullopt);
  // Unhooking makes the call below read the real system.
  ZRTools::Interfaces = nullptr;
  ZRTools::SupportsIPv6 = nullptr;
  // The real system always answers a text for IPv4.
  EXPECT_TRUE(ZRTools::IP(ZRTools::address::IPv4).has_value());
}

TEST(LocalClock, TimezoneTextShowsSignedWholeHours) {
  // Part hours are cut toward zero: -12600 s is -3.5 hours and gives "UTC-3", where rounding down
  // would give "UTC-4".
  const std::pair<int64_t, const char*> cases[] = {
      {8 * 3600, "UTC+8"}, {-5 * 3600, "UTC-5"}, {0, "UTC+0"}, {5 * 3600 + 1800, "UTC+5"}, {-(3 * 3600 + 1800), "UTC-3"},
  };
  for (const auto& [offset, text] : cases) EXPECT_EQ(ZR::LocalClock::TimezoneText(offset), text) << offset;
}

TEST(LocalClock, TicksCountHundredNanosecondsSinceYearOneOnTheLocalClock) {
  using namespace std::chrono;
  const ZR::LocalClock::TimePoint epoch{};
  EXPECT_EQ(ZR::LocalClock::Ticks(epoch, 0), 621'355'968'000'000'000);
  // 1500 ms are 15,000,000 ticks of 100 ns, added to the eight-hour offset.
  EXPECT_EQ(ZR::LocalClock::Ticks(epoch + milliseconds(1500), 8 * 3600),
            621'355'968'000'000'000 + 8LL * 3600 * 10'000'000 + 15'000'000);
}

}  // namespace
