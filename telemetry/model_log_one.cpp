/*
 * Writes a model name and its record lines as compact JSON text. ToJson puts every string through
 * AppendJsonString, which supplies the quotes and escapes, and EnvelopeJson wraps the result in a
 * one-element array.
 */
#include "telemetry/model_log_one.h"

namespace ZR {
namespace {

// A hand-written writer keeps the bytes under our control: the server sees
// exactly these escapes, and non-ASCII text passes through untouched.
void AppendJsonString(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
    // pass the test below and be escaped as controls.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::string ModelLogOne::ToJson() const {
  std::string out = "{\"model\":";
  AppendJsonString(out, model);
  out += ",\"list\":[";
  for (size_t i = 0; i < list.size(); ++i) {
    // The comma goes before every element but the first, so an empty list gives [].
    if (i > 0) out.push_back(',');
    AppendJsonString(out, list[i]);
  }
  out += "]}";
  return out;
}

std::string ModelLogOne::EnvelopeJson(const ModelLogOne& one) {
  return "[" + one.ToJson() + "]";
}

}  // namespace ZR
