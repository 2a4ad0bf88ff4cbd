/*
 * Checks Decimal through its text: what Parse accepts, rounds or rejects, which scale it keeps,
 * and how values of different scales compare. The large literals sit at the edge of the 96-bit
 * coefficient, whose highest value is 79228162514264337593543950335.
 */
#include "data/decimal.h"

#include <gtest/gtest.h>

namespace HotDll::Core {
namespace {

TEST(Decimal, ParsesAndKeepsItsScaleInText) {
  struct Case { const char* in; const char* text; int scale; };
  // A zero loses its minus sign in text but keeps its places, and "7." has scale 0 because no
  // digit follows the point.
  for (Case c : {Case{"1.50", "1.50", 2}, Case{"0", "0", 0}, Case{"-0.00", "0.00", 2},
                 Case{" +12.5 ", "12.5", 1}, Case{".5", "0.5", 1}, Case{"7.", "7", 0},
                 Case{"-0.001", "-0.001", 3},
                 Case{"79228162514264337593543950335", "79228162514264337593543950335", 0},
                 Case{"0.1234567890123456789012345678", "0.1234567890123456789012345678", 28},
                 // past 28 places: rounded, halves to even
                 Case{"0.12345678901234567890123456785", "0.1234567890123456789012345678", 28},
                 Case{"0.12345678901234567890123456775", "0.1234567890123456789012345678", 28},
                 Case{"0.123456789012345678901234567851", "0.1234567890123456789012345679", 28}}) {
    Decimal d = Decimal::Parse(c.in);
    EXPECT_EQ(d.ToString(), c.text) << c.in;
    EXPECT_EQ(d.Scale(), c.scale) << c.in;
  }
  for (const char* bad : {"", "-", "1.2.3", "1e5", "abc", "1,5", "."}) {
    EXPECT_THROW(Decimal::Parse(bad), std::invalid_argument) << bad;
  }
  // One above the largest coefficient, with no fraction digit that could be rounded off instead.
  EXPECT_THROW(Decimal::Parse("79228162514264337593543950336"), std::out_of_range);
  EXPECT_THROW(Decimal::FromParts(1, 29, false), std::out_of_range);
}

TEST(Decimal, ComparesByAmount) {
  struct Case { const char* a; const char* b; int order; };
  // The pair of long values has the same coefficient at scales 0 and 1, so comparing coefficients
  // alone would call them equal.
  for (Case c : {Case{"1.0", "1.00", 0}, Case{"0", "-0.000", 0}, Case{"1.5", "1.49", 1},
                 Case{"-1.5", "-1.49", -1}, Case{"-1", "1", -1}, Case{"10", "9.9999", 1},
                 Case{"79228162514264337593543950335", "7922816251426433759354395033.5", 1},
                 Case{"0.0000000000000000000000000001", "0", 1}}) {
    auto order = Decimal::Parse(c.a) <=> Decimal::Parse(c.b);
    int got = order < 0 ? -1 : (order > 0 ? 1 : 0);
    EXPECT_EQ(got, c.order) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(Decimal(int64_t{-42}).ToString(), "-42");
  // The lowest int64_t has no positive counterpart in its own type, so this covers the
  // constructor's special negation.
  EXPECT_EQ(Decimal(std::numeric_limits<int64_t>::min()).ToString(), "-9223372036854775808");
}

}  // namespace
}  // namespace HotDll::Core
