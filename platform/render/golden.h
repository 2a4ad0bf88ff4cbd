// Golden pictures for tests: a rendered frame compared with a small PNG kept
// in the repository, channel by channel with a tolerance. On a mismatch the
// actual picture and a difference picture are written next to the build, so
// a failing test leaves something to look at.
#pragma once

#include <string>

#include "platform/render/frame_buffer.h"

namespace render {

struct GoldenResult {
  bool Matches = false;
  /// What differs (size, or how many pixels by how much), and where the
  /// actual and difference pictures went.
  std::string Message;
  /// Pixels with a channel further off than the tolerance.
  long DifferentPixels = 0;
};

/// Compares `frame` with the PNG at `goldenPath`. With the environment
/// variable QUILL_UPDATE_GOLDEN=1 the golden is (re)written from the frame
/// and the comparison passes. On a mismatch, and when the golden is missing,
/// `<outDir>/<name>.actual.png` and `<outDir>/<name>.diff.png` are written
/// (name: the golden's file name without extension). In the difference
/// picture matching pixels are a dim grey copy of the golden and differing
/// ones red, brighter the larger the difference.
GoldenResult CompareWithGolden(const FrameBuffer& frame, const std::string& goldenPath,
                               const std::string& outDir, int tolerance = 2);

}  // namespace render
