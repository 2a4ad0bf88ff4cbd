// The upload envelope around record lines.
#pragma once

#include <string>
#include <vector>

namespace ZR {

/// One envelope element: a module name and its record lines (the host always
/// sends one line).
class ModelLogOne {
 public:
  std::string model;
  std::vector<std::string> list;

  /// {"model":…,"list":[…]} without blanks, members in that order. Control
  /// characters are escaped the standard JSON way (U+0001 as \u0001); every
  /// other byte, UTF-8 text included, is written as it is.
  std::string ToJson() const;

  /// The JSON text one upload carries: an array holding exactly `one`.
  static std::string EnvelopeJson(const ModelLogOne& one);
};

}  // namespace ZR
