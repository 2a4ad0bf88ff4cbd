/*
 * Supplies the separator and the "null" marker for record lines; a null pointer is caught before a
 * string_view is built.
 */
#include "telemetry/flog_utils.h"

namespace ZR {

void FLogUtils::AppendSplit(std::string& builder) { builder.push_back(kSplit); }

std::string FLogUtils::GetString(std::string_view text) {
  if (text.empty()) return "null";
  return std::string(text);
}

std::string FLogUtils::GetString(const char* text) {
  if (text == nullptr) return "null";
  return GetString(std::string_view(text));
}

}  // namespace ZR
