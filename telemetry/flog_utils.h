// Separator and null marker of telemetry record lines.
#pragma once

#include <string>
#include <string_view>

namespace ZR {

struct FLogUtils {
  /// The one separator between the values of a record line: U+0001.
  static constexpr char kSplit = '\x01';

  /// Appends U+0001 to `builder`.
  static void AppendSplit(std::string& builder);

  /// "null" for an empty text, the text unchanged otherwise (blanks included).
  static std::string GetString(std::string_view text);
  /// A missing text (nullptr) counts as empty.
  static std::string GetString(const char* text);
};

}  // namespace ZR
