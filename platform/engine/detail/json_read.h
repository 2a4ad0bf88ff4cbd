// Shared helpers of the engine's JSON readers. nlohmann/json stays inside the
// engine's own sources: include this from .cpp files only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/serialization_error.h"

namespace engine::detail {

/// Parses `text`; a syntax error becomes a SerializationError naming
/// `source`, the line and the column (both from 1) and what was wrong.
nlohmann::json ParseJson(std::string_view text, std::string_view source);

/// Reads a whole file; a missing or unreadable file is a SerializationError.
std::string ReadFile(const std::filesystem::path& path);

/// "<source>: <pointer>: <message>", with "/" for the document itself.
[[noreturn]] void Fail(std::string_view source, std::string_view pointer, std::string_view message);

/// A short name of a JSON value's kind for messages ("number", "string", ...).
std::string KindName(const nlohmann::json& value);

/// Whether a JSON number written with a fraction or exponent ("2.0", "1e3")
/// is a whole number inside the int64 range; check before converting, which
/// is undefined for values outside it.
bool IsWholeInt64(double d);

}  // namespace engine::detail
