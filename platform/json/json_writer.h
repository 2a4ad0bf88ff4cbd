// JsonWriter: writes compact JSON text value by value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

/// Values inside an object need a property name first; commas are placed
/// by the writer. Misuse (a value where a name is due, unbalanced ends)
/// throws JsonError.
class JsonWriter {
 public:
  void WriteObjectStart();
  void WriteObjectEnd();
  void WriteArrayStart();
  void WriteArrayEnd();
  void WritePropertyName(std::string_view name);

  /// A quoted JSON string; quotes, backslashes and control characters are
  /// escaped, other UTF-8 passes through.
  void Write(std::string_view text);
  void Write(const char* text) { Write(std::string_view(text)); }
  void Write(bool value);
  void Write(int64_t value);
  void Write(uint64_t value);
  void Write(int32_t value) { Write(static_cast<int64_t>(value)); }
  /// The shortest text that reads back as the same double; non-finite
  /// numbers have no JSON form and are written as null.
  void Write(double value);
  /// The shortest text that reads back as the same float.
  void Write(float value);
  void WriteNull();

  /// The text so far.
  const std::string& ToString() const { return m_out; }

 private:
  enum class Scope : uint8_t { Array, Object };
  void BeforeValue();
  std::string m_out;
  std::vector<Scope> m_scopes;
  std::vector<bool> m_first;  // per scope: nothing written in it yet
  bool m_nameDue = false;     // inside an object, a name was just written
};

/// `text` as a quoted, escaped JSON string.
std::string Quote(std::string_view text);

}  // namespace json
