/*
 * Compares a frame with a stored PNG and leaves pictures behind when they differ. The update
 * variable is looked at first and skips the comparison altogether. Otherwise the golden must load
 * and have the frame's size before pixels are compared, and each of these steps can end the call
 * with its own message.
 */
#include "platform/render/golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace render {
namespace {

// A file that cannot be opened and an empty one both give no bytes, which the caller treats as no
// readable golden.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The largest gap of the four channels, not their sum: (10, 20, 30, 255) against (12, 15, 30, 255)
// gives 5.
int ChannelDifference(engine::Color32 a, engine::Color32 b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

}  // namespace

GoldenResult CompareWithGolden(const FrameBuffer& frame, const std::string& goldenPath,
                               const std::string& outDir, int tolerance) {
  GoldenResult result;
  const char* update = std::getenv("QUILL_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    // In this mode a match means just that the file was written.
    result.Matches = frame.WritePNG(goldenPath);
    result.Message = result.Matches ? "golden written: " + goldenPath : "cannot write " + goldenPath;
    return result;
  }

  const std::string name = std::filesystem::path(goldenPath).stem().string();
  const std::string actualPath = (std::filesystem::path(outDir) / (name + ".actual.png")).string();
  const std::string diffPath = (std::filesystem::path(outDir) / (name + ".diff.png")).string();

  FrameBuffer golden;
  const std::vector<std::uint8_t> png = ReadFile(goldenPath);
  if (png.empty() || !golden.LoadPNG(png)) {
    frame.WritePNG(actualPath);
    result.Message = "no readable golden at " + goldenPath + "; actual picture: " + actualPath +
                     " (QUILL_UPDATE_GOLDEN=1 writes the golden)";
    return result;
  }
  // Must come before the pixel loop, which reads the golden at the frame's coordinates.
  // DifferentPixels stays 0 on this return, so callers should judge by Matches.
  if (golden.Width() != frame.Width() || golden.Height() != frame.Height()) {
    frame.WritePNG(actualPath);
    result.Message = "size " + std::to_string(frame.Width()) + " x " + std::to_string(frame.Height()) +
                     " differs from the golden's " + std::to_string(golden.Width()) + " x " +
                     std::to_string(golden.Height()) + "; actual picture: " + actualPath;
    return result;
  }

  FrameBuffer diff(frame.Width(), frame.Height());
  int worst = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      const engine::Color32 a = frame.At(x, y), g = golden.At(x, y);
      const int d = ChannelDifference(a, g);
      worst = std::max(worst, d);
      engine::Color32& out = diff.Row(y)[x];
      if (d > tolerance) {
        ++result.DifferentPixels;
        // Starting from 128 keeps small differences visible: 3 gives a red of 131, and 127 or more
        // gives 255.
        out = engine::Color32(static_cast<std::uint8_t>(std::min(255, 128 + d)), 0, 0, 255);
      } else {
        // Dividing the sum by 12 is a quarter of the average, so white becomes 63, darker than any
        // red above.
        const auto grey = static_cast<std::uint8_t>((g.r + g.g + g.b) / 12);
        out = engine::Color32(grey, grey, grey, 255);
      }
    }
  }
  result.Matches = result.DifferentPixels == 0;
  if (!result.Matches) {
    frame.WritePNG(actualPath);
    diff.WritePNG(diffPath);
    result.Message = std::to_string(result.DifferentPixels) + " pixels differ from " + goldenPath +
                     " by up to " + std::to_string(worst) + " (tolerance " + std::to_string(tolerance) +
                     "); actual: " + actualPath + ", difference: " + diffPath;
  }
  return result;
}

}  // namespace render
