// JsonData: a parsed JSON value, as importers receive it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace json {

/// The kinds of JSON value that importers are registered for. A number
/// without fraction or exponent reads as Int (UInt when it only fits
/// unsigned), any other number as Double.
enum class JsonKind : uint8_t { Null, Boolean, Int, UInt, Double, String, Array, Object };

std::string_view JsonKindName(JsonKind kind);

/// Raised for malformed JSON and for values the mapper cannot map.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonData {
 public:
  using Members = std::vector<std::pair<std::string, JsonData>>;

 private:
  using Data = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string,
                            std::vector<JsonData>, Members>;

 public:

  JsonData() = default;  // null
  static JsonData Bool(bool v) { return JsonData(Data(std::in_place_type<bool>, v)); }
  static JsonData Int(int64_t v) { return JsonData(Data(std::in_place_type<int64_t>, v)); }
  static JsonData UInt(uint64_t v) { return JsonData(Data(std::in_place_type<uint64_t>, v)); }
  static JsonData Double(double v) { return JsonData(Data(std::in_place_type<double>, v)); }
  static JsonData String(std::string v) {
    return JsonData(Data(std::in_place_type<std::string>, std::move(v)));
  }
  static JsonData Array(std::vector<JsonData> items) {
    return JsonData(Data(std::in_place_type<std::vector<JsonData>>, std::move(items)));
  }
  static JsonData Object(Members members) {
    return JsonData(Data(std::in_place_type<Members>, std::move(members)));
  }

  /// Throws JsonError with the place of the fault for malformed text.
  static JsonData Parse(std::string_view text);

  JsonKind Kind() const { return static_cast<JsonKind>(m_data.index()); }
  bool AsBool() const { return Get<bool>(); }
  int64_t AsInt() const { return Get<int64_t>(); }
  uint64_t AsUInt() const { return Get<uint64_t>(); }
  double AsDouble() const { return Get<double>(); }
  const std::string& AsString() const { return Get<std::string>(); }
  const std::vector<JsonData>& AsArray() const { return Get<std::vector<JsonData>>(); }
  /// Members in the order of the text.
  const Members& AsObject() const { return Get<Members>(); }
  /// The member of that name, or null.
  const JsonData* Find(std::string_view name) const;

 private:
  explicit JsonData(Data data) : m_data(std::move(data)) {}
  template <class V> const V& Get() const {
    if (const V* v = std::get_if<V>(&m_data)) return *v;
    throw JsonError("JSON " + std::string(JsonKindName(Kind())) + " read as another kind");
  }
  Data m_data;
};

}  // namespace json
