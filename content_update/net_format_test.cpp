/*
 * Checks both formatters against tables of inputs and exact texts, placed on and just beside the
 * unit limits.
 */
#include "content_update/net_format.h"

#include <gtest/gtest.h>

namespace {

TEST(NetFormat, SizesPickTheirUnitAtTheBoundaries) {
  // 1048575 / 1024 is cut to 1023 by integer division, so it stays in kilobytes and is not rounded
  // up.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0.00B"},          {1023, "1023.00B"},      {-5, "-5.00B"},
      {1024, "1.00KB"},      {524288, "512.00KB"},    {1048575, "1023.00KB"},
      {1048576, "1.00MB"},   {1572864, "1.50MB"},     {int64_t{5} << 30, "5120.00MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(NetFormat::GetDisplaySize(bytes), text) << bytes;
}

TEST(NetFormat, SpeedsShowTwoDecimalsAndNeverANegativeRate) {
  // 1280 / 1024 gives 1.25: unlike sizes, speeds keep their fraction.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0.00B/s"},        {-300.0f, "0.00B/s"},      {12.5f, "12.50B/s"},
      {1023.0f, "1023.00B/s"},  {1280.0f, "1.25KB/s"},     {1048576.0f, "1.00MB/s"},
      {3145728.0f, "3.00MB/s"},
  };
  for (const auto& [speed, text] : cases) EXPECT_EQ(NetFormat::GetDisplaySpeed(speed), text) << speed;
}

}  // namespace
