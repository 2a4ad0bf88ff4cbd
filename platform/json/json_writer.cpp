/*
 * Builds compact JSON by appending to one string, while a stack of open scopes decides which call
 * may come next. Values and opening brackets pass through BeforeValue, which checks the position
 * and places commas in arrays. In objects WritePropertyName places the comma and marks a value as
 * due, and the next value clears that mark.
 */
#include "platform/json/json_writer.h"

#include <charconv>
#include <cmath>

#include "platform/json/json_data.h"

namespace json {

std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

void JsonWriter::BeforeValue() {
  if (m_scopes.empty()) {
    // Text without an open scope means that a complete top-level value has already been written.
    if (!m_out.empty()) throw JsonError("JsonWriter: a second top-level value");
    return;
  }
  if (m_scopes.back() == Scope::Object) {
    if (!m_nameDue) throw JsonError("JsonWriter: a value inside an object needs a property name");
    m_nameDue = false;
    return;
  }
  if (!m_first.back()) m_out += ',';
  m_first.back() = false;
}

void JsonWriter::WriteObjectStart() {
  BeforeValue();
  m_out += '{';
  m_scopes.push_back(Scope::Object);
  // m_scopes and m_first are pushed and popped together, so both back() entries describe the
  // innermost scope.
  m_first.push_back(true);
}

void JsonWriter::WriteObjectEnd() {
  // A name still waiting for its value also blocks the end, or the text would close right after a
  // colon.
  if (m_scopes.empty() || m_scopes.back() != Scope::Object || m_nameDue) {
    throw JsonError("JsonWriter: no object to end here");
  }
  m_scopes.pop_back();
  m_first.pop_back();
  m_out += '}';
}

void JsonWriter::WriteArrayStart() {
  BeforeValue();
  m_out += '[';
  m_scopes.push_back(Scope::Array);
  m_first.push_back(true);
}

void JsonWriter::WriteArrayEnd() {
  if (m_scopes.empty() || m_scopes.back() != Scope::Array) throw JsonError("JsonWriter: no array to end here");
  m_scopes.pop_back();
  m_first.pop_back();
  m_out += ']';
}

void JsonWriter::WritePropertyName(std::string_view name) {
  if (m_scopes.empty() || m_scopes.back() != Scope::Object || m_nameDue) {
    throw JsonError("JsonWriter: a property name outside an object");
  }
  if (!m_first.back()) m_out += ',';
  m_first.back() = false;
  m_out += Quote(name);
  m_out += ':';
  m_nameDue = true;
}

void JsonWriter::Write(std::string_view text) {
  BeforeValue();
  m_out += Quote(text);
}

void JsonWriter::Write(bool value) {
  BeforeValue();
  m_out += value ? "true" : "false";
}

void JsonWriter::Write(int64_t value) {
  BeforeValue();
  m_out += std::to_string(value);
}

void JsonWriter::Write(uint64_t value) {
  BeforeValue();
  m_out += std::to_string(value);
}

namespace {
// Shortest text that reads back as the same value; JSON has no word for
// NaN or infinities, so they are written as null.
template <class F>
void AppendNumber(std::string& out, F value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[32];
  // Without a precision, to_chars gives the shortest round-trip form, at most 24 characters for a
  // double, so the buffer suffices and ec needs no check.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}
}  // namespace

void JsonWriter::Write(double value) {
  BeforeValue();
  AppendNumber(m_out, value);
}

// Kept apart from double: widened first, 0.1f would print as 0.10000000149011612.
void JsonWriter::Write(float value) {
  BeforeValue();
  AppendNumber(m_out, value);
}

void JsonWriter::WriteNull() {
  BeforeValue();
  m_out += "null";
}

}  // namespace json
