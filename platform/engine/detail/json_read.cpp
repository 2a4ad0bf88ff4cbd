#include "platform/engine/detail/json_read.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace engine::detail {

nlohmann::json ParseJson(std::string_view text, std::string_view source) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    // The parser reports a byte offset (1-based, pointing at the byte after
    // the bad token's last one); people want line and column.
    size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    if (offset > text.size()) offset = text.size();
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    // nlohmann's text starts with "[json.exception.parse_error.101] parse
    // error at line 1, column 2: "; keep only what follows the last ": ".
    std::string what = e.what();
    if (auto at = what.find("syntax error"); at != std::string::npos) what = what.substr(at);
    std::ostringstream message;
    message << source << ":" << line << ":" << column << ": malformed JSON: " << what;
    throw SerializationError(message.str());
  } catch (const nlohmann::json::exception& e) {
    // Not a syntax error, but the library's own range error for a number
    // no double holds ("1e400"); it carries no position.
    throw SerializationError(std::string(source) + ": malformed JSON: " + e.what());
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SerializationError(path.string() + ": cannot open the file");
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) throw SerializationError(path.string() + ": cannot read the file");
  return contents.str();
}

void Fail(std::string_view source, std::string_view pointer, std::string_view message) {
  std::string text(source);
  text += ": ";
  text += pointer.empty() ? std::string_view("/") : pointer;
  text += ": ";
  text += message;
  throw SerializationError(text);
}

std::string KindName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "number";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    default: return "value";
  }
}

bool IsWholeInt64(double d) {
  return d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d;
}

}  // namespace engine::detail
