// Reading scene and template files.
//
// A file is one JSON object: {"objects": [ <object>, ... ]}. An object:
//   "name"        text (required)
//   "id"          positive whole number, unique in the file, so that members
//                 can refer to the object ({"ref": id})
//   "tag"         a tag of the project settings ("Untagged")
//   "layer"       a layer number or name (0)
//   "active"      bool (true);   "static"  bool (false)
//   "transform" or "rectTransform": the local placement, all optional:
//                 "id", "position" [x,y,z], "rotation" [x,y,z,w] or "euler"
//                 [x,y,z] in degrees, "scale" [x,y,z]; a rect transform adds
//                 "anchoredPosition", "sizeDelta", "anchorMin", "anchorMax",
//                 "pivot" as [x,y] (its "position" gives only z)
//   "components"  [ {"type": registered name, "id", "enabled", "fields": {}} ]
//   "children"    [ <object>, ... ]
// A field takes the JSON form of its type: numbers, bools, texts, enums by
// name or number, vectors and quaternions as arrays (or {"x":..}), colours as
// [r,g,b(,a)] or "#RRGGBB(AA)", registered value types as objects of their
// fields, lists as arrays, and objects or components of the same file as
// {"ref": id} (null for none).

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <map>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/detail/hierarchy.h"
#include "platform/engine/detail/json_read.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/rect.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector4.h"
#include "platform/reflect/convert.h"

namespace engine::detail {
namespace {

using nlohmann::json;

std::string Escape(std::string_view key) {
  // JSON pointer escaping: "~" and "/" inside a key.
  std::string out;
  // Works on one character at a time, so the "~" of an inserted "~1" is not escaped again: "a/b~c"
  // becomes "a~1b~0c".
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// Builds the JSON pointer that error messages use as the place: At("", "objects") is "/objects",
// and the index form then gives "/objects/0".
std::string At(const std::string& base, std::string_view key) { return base + "/" + Escape(key); }
std::string At(const std::string& base, size_t index) { return base + "/" + std::to_string(index); }

enum class TargetKind { Object, Transform, Component };

// What an id of the file stands for, kept so that CheckRefs can compare it with the type a member
// wants. Type stays null for objects and transforms, and for a component the registry does not
// know.
struct Target {
  TargetKind Kind;
  const reflect::TypeInfo* Type;  // a component's registered type, if any
  bool IsRect = false;
  std::string Place;
  std::string Name;  // a component's type name
};

// A reference met while reading, checked only after the whole file is read, so it may point to an
// object further down. Expected is not owned and has to stay valid until CheckRefs has run.
struct PendingRef {
  int Id;
  const reflect::TypeRef* Expected;  // the pointee type the member wants
  std::string Place;
};

// Turns the JSON text into a Hierarchy of descriptions without creating any object. Run reads the
// roots, Object recurses through the children, and Member turns each field into a StoredValue
// according to its registered type. On the way DeclareId collects the ids and Member the
// references, which CheckRefs matches at the end. Both tables grow over the parser's life, so one
// parser serves one file. The first error ends the parse through Fail, which does not return.
class Parser {
 public:
  explicit Parser(std::string_view source) : m_source(source) {}

  Hierarchy Run(std::string_view text) {
    json doc = ParseJson(text, m_source);
    Hierarchy h;
    h.Source = m_source;
    Expect(doc, json::value_t::object, "");
    // Unknown keys are errors here and in the nested objects, so a misspelt key is reported
    // instead of being silently ignored.
    for (auto& [key, value] : doc.items())
      if (key != "objects") Fail(m_source, At("", key), "unknown key \"" + key + "\"");
    auto objects = doc.find("objects");
    if (objects == doc.end()) Fail(m_source, "", "missing \"objects\"");
    Expect(*objects, json::value_t::array, "/objects");
    for (size_t i = 0; i < objects->size(); ++i) h.Roots.push_back(Object((*objects)[i], At("/objects", i)));
    // Has to come after the last root, when every id of the file has been declared.
    CheckRefs();
    return h;
  }

 private:
  // Being noreturn, it can end a function or a switch case that has no value to return.
  [[noreturn]] void Wrong(const json& value, const std::string& at, std::string_view expected) {
    Fail(m_source, at, "expected " + std::string(expected) + ", got " + KindName(value));
  }

  // Compares the exact JSON type, which suits objects and arrays. Numbers are stored under several
  // types, so they are tested with is_number and its relatives instead.
  void Expect(const json& value, json::value_t type, const std::string& at) {
    if (value.type() == type) return;
    Wrong(value, at, type == json::value_t::object ? "object" : type == json::value_t::array ? "array" : "value");
  }

  bool Bool(const json& value, const std::string& at) {
    if (!value.is_boolean()) Wrong(value, at, "bool");
    return value.get<bool>();
  }

  std::string Text(const json& value, const std::string& at) {
    if (!value.is_string()) Wrong(value, at, "string");
    return value.get<std::string>();
  }

  // Takes whole numbers as well as fractions, so [1, 2.5, 0] is a valid vector.
  float Number(const json& value, const std::string& at) {
    if (!value.is_number()) Wrong(value, at, "number");
    return value.get<float>();
  }

  int Id(const json& value, const std::string& at) {
    // The range is tested in 64 bits before narrowing: 4294967297 would otherwise turn into 1 as
    // an int. A number written as 1.0 is stored as a float and is refused.
    if (!value.is_number_integer() || value.get<int64_t>() <= 0 || value.get<int64_t>() > INT32_MAX)
      Fail(m_source, at, "an id is a positive whole number");
    return value.get<int>();
  }

  void DeclareId(int id, Target target) {
    // Objects, transforms and components share one id space. emplace leaves an existing entry
    // alone, so on a duplicate "it" still holds the first use and the message can name both
    // places.
    auto [it, fresh] = m_targets.emplace(id, target);
    if (!fresh) Fail(m_source, target.Place, "id " + std::to_string(id) + " is already used at " + it->second.Place);
  }

  // N floats from [a, b, ...] or {"x": a, "y": b, ...} with the given names.
  template <size_t N>
  std::array<float, N> Floats(const json& value, const std::string& at, const std::array<const char*, N>& names,
                              size_t minimum = N, float fill = 0.0f) {
    std::array<float, N> out;
    // Elements the file leaves out keep this value: the end of a short array, or the absent keys
    // of the object form. {"y": 2} read as a Vector3 gives (0, 2, 0).
    out.fill(fill);
    if (value.is_array()) {
      // The minimum applies to the array form only. A colour passes 3 of 4, so [1, 0, 0] is
      // accepted while two or five numbers are refused with "expected 3 to 4 numbers".
      if (value.size() < minimum || value.size() > N) {
        std::string count = minimum == N ? std::to_string(N) : std::to_string(minimum) + " to " + std::to_string(N);
        Fail(m_source, at, "expected " + count + " numbers, got " + std::to_string(value.size()));
      }
      for (size_t i = 0; i < value.size(); ++i) out[i] = Number(value[i], At(at, i));
      return out;
    }
    if (value.is_object()) {
      for (auto& member : value.items()) {
        // A named reference, not a structured binding: lambdas cannot
        // capture bindings before C++20's relaxation, which clang 14 lacks.
        const std::string& key = member.key();
        auto& item = member.value();
        auto it = std::find_if(names.begin(), names.end(), [&](const char* n) { return key == n; });
        if (it == names.end()) Fail(m_source, At(at, key), "unknown key \"" + key + "\"");
        // The position of the key in names is also the index of the element, so the order of names
        // fixes the order of the result.
        out[static_cast<size_t>(it - names.begin())] = Number(item, At(at, key));
      }
      return out;
    }
    Wrong(value, at, "array of " + std::to_string(N) + " numbers");
  }

  Vector2 Vec2(const json& v, const std::string& at) {
    auto f = Floats<2>(v, at, {"x", "y"});
    return {f[0], f[1]};
  }
  Vector3 Vec3(const json& v, const std::string& at) {
    auto f = Floats<3>(v, at, {"x", "y", "z"});
    return {f[0], f[1], f[2]};
  }

  Color ColorValue(const json& v, const std::string& at) {
    // In the text form each pair of hex digits fills one channel. "#FF8000" reads FF at i = 0, 80
    // at i = 2 and 00 at i = 4, giving 255, 128 and 0; alpha keeps its preset 255. Dividing by 255
    // yields about (1, 0.502, 0, 1).
    if (v.is_string()) {
      std::string text = v.get<std::string>();
      bool ok = (text.size() == 7 || text.size() == 9) && text[0] == '#';
      unsigned channels[4] = {0, 0, 0, 255};
      for (size_t i = 0; ok && i + 1 < text.size(); i += 2) {
        auto [end, ec] = std::from_chars(text.data() + 1 + i, text.data() + 3 + i, channels[i / 2], 16);
        // Both digits must be used up. For "1G" from_chars succeeds after one digit, and only the
        // comparison of end shows that the pair is wrong.
        ok = ec == std::errc() && end == text.data() + 3 + i;
      }
      if (!ok) Fail(m_source, at, "a colour text is \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + text + "\"");
      return {channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f};
    }
    // Numbers are taken as they stand, without scaling or clamping, unlike the 0 to 255 channels
    // of the text form.
    auto f = Floats<4>(v, at, {"r", "g", "b", "a"}, 3, 1.0f);
    if (v.is_object() && !v.contains("a")) f[3] = 1.0f;
    return {f[0], f[1], f[2], f[3]};
  }

  Quaternion QuaternionValue(const json& v, const std::string& at) {
    // {"euler": [0, 90, 0]} is accepted wherever a quaternion is read, including component fields.
    // It must be the only key, since mixing it with x, y, z or w would describe two rotations.
    if (v.is_object() && v.contains("euler")) {
      if (v.size() != 1) Fail(m_source, at, "\"euler\" stands alone");
      return Quaternion::Euler(Vec3(v["euler"], At(at, "euler")));
    }
    auto f = Floats<4>(v, at, {"x", "y", "z", "w"});
    return {f[0], f[1], f[2], f[3]};
  }

  // --- member values ------------------------------------------------------

  StoredValue Plain(reflect::Value value) {
    // Shape keeps its default, which StructValue and Member compare with Form::Plain to tell
    // finished values from those that hold references.
    StoredValue out;
    out.Plain = std::move(value);
    return out;
  }

  StoredValue Integer(const json& v, const reflect::TypeRef& type, const std::string& at) {
    reflect::Value value;
    // The unsigned test comes first because is_number_integer is also true for unsigned numbers,
    // and one above the int64 maximum would change its value if read as signed. A float passes
    // only if whole: 3.0 is taken as 3, while 3.5 is refused.
    if (v.is_number_unsigned()) value = reflect::Value::UInt(v.get<uint64_t>());
    else if (v.is_number_integer()) value = reflect::Value::Int(v.get<int64_t>());
    else if (v.is_number_float() && IsWholeInt64(v.get<double>()))
      value = reflect::Value::Int(static_cast<int64_t>(v.get<double>()));
    else Wrong(v, at, std::string(type.Name()) + " (a whole number)");
    // Only checks that the number fits the member's type, for example 300 against an 8-bit one.
    // The value is stored in its wide form, unconverted.
    if (!reflect::CanConvert(value, type))
      Fail(m_source, at, reflect::ToText(value) + " is out of range for " + std::string(type.Name()));
    return Plain(std::move(value));
  }

  StoredValue EnumValue(const json& v, const reflect::TypeRef& type, const std::string& at) {
    const reflect::TypeInfo* info = type.Info();
    std::string typeName(type.Name());
    if (v.is_string()) {
      std::string name = v.get<std::string>();
      // Names can be looked up only for a registered enum; without type information every name is
      // refused.
      std::optional<int64_t> number = info ? info->EnumNumber(name) : std::nullopt;
      if (!number) Fail(m_source, at, "\"" + name + "\" is no value of " + typeName);
      return Plain(reflect::Value::Enum(*number, type));
    }
    // A number is taken without comparing it with the declared names of the enum.
    if (v.is_number_integer()) return Plain(reflect::Value::Enum(v.get<int64_t>(), type));
    Wrong(v, at, typeName + " (a name or a number)");
  }

  StoredValue StructValue(const json& v, const reflect::TypeRef& type, const std::string& at) {
    // The engine's own value types are matched first because they have array and other short
    // forms, which the general path below does not accept.
    const std::type_index cpp = type.Cpp();
    if (cpp == typeid(Vector2)) return Plain(reflect::Value::Struct(Vec2(v, at)));
    if (cpp == typeid(Vector3)) return Plain(reflect::Value::Struct(Vec3(v, at)));
    if (cpp == typeid(Vector4)) {
      auto f = Floats<4>(v, at, {"x", "y", "z", "w"});
      return Plain(reflect::Value::Struct(Vector4(f[0], f[1], f[2], f[3])));
    }
    if (cpp == typeid(Quaternion)) return Plain(reflect::Value::Struct(QuaternionValue(v, at)));
    if (cpp == typeid(Color)) return Plain(reflect::Value::Struct(ColorValue(v, at)));
    if (cpp == typeid(Rect)) {
      auto f = Floats<4>(v, at, {"x", "y", "width", "height"});
      return Plain(reflect::Value::Struct(Rect(f[0], f[1], f[2], f[3])));
    }
    // Any other registered value type: an object of its fields.
    const reflect::TypeInfo* info = type.Info();
    if (info == nullptr) Fail(m_source, at, "values of " + std::string(type.Name()) + " cannot be read from a file");
    if (!v.is_object()) Wrong(v, at, "object of " + info->FullName() + " fields");
    // Starting from the default value lets the file give only some of the fields; the rest keep
    // their defaults.
    reflect::Value value = reflect::DefaultValue(type);
    if (value.IsNil()) Fail(m_source, at, info->FullName() + " cannot be made without arguments");
    // Fields holding references are set when the hierarchy is built, once
    // the objects they name exist; the others are set here.
    StoredValue out;
    for (auto& [key, item] : v.items()) {
      std::string place = At(at, key);
      const reflect::FieldInfo* field = info->FindField(key, reflect::Binding::Instance | reflect::Binding::Public |
                                                                 reflect::Binding::NonPublic);
      if (field == nullptr) Fail(m_source, place, info->FullName() + " has no field \"" + key + "\"");
      StoredValue member = Member(item, field->Type(), place);
      // A list or struct that contains a reference counts as not plain too, so a reference at any
      // depth keeps its enclosing values open. Fields and Items grow together: the item at an
      // index belongs to the field at the same index.
      if (member.Shape != StoredValue::Form::Plain) {
        out.Fields.push_back(field);
        out.Items.push_back(std::move(member));
        continue;
      }
      // Set may reject the value; catching the exception here adds the place in the file to its
      // message.
      try {
        field->Set(value, member.Plain);
      } catch (const std::exception& e) {
        Fail(m_source, place, e.what());
      }
    }
    // Without references the struct is complete and is handed on as a plain value. Otherwise Plain
    // holds the partly filled struct, and Fields and Items say what is still to be set.
    if (out.Fields.empty()) return Plain(std::move(value));
    out.Shape = StoredValue::Form::Struct;
    out.Plain = std::move(value);
    return out;
  }

  StoredValue AnyValue(const json& v, const std::string& at) {
    switch (v.type()) {
      case json::value_t::null: return Plain({});
      case json::value_t::boolean: return Plain(reflect::Value::Bool(v.get<bool>()));
      case json::value_t::number_integer: return Plain(reflect::Value::Int(v.get<int64_t>()));
      case json::value_t::number_unsigned: return Plain(reflect::Value::UInt(v.get<uint64_t>()));
      case json::value_t::number_float: return Plain(reflect::Value::Double(v.get<double>()));
      case json::value_t::string: return Plain(reflect::Value::String(v.get<std::string>()));
      case json::value_t::array: {
        std::vector<reflect::Value> items;
        for (size_t i = 0; i < v.size(); ++i) {
          // An untyped value is always plain, because JSON objects, and with them {"ref": id}, are
          // refused at every depth. Taking only item.Plain therefore loses nothing.
          StoredValue item = AnyValue(v[i], At(at, i));
          items.push_back(std::move(item.Plain));
        }
        return Plain(reflect::Value::Array(std::move(items)));
      }
      default: Fail(m_source, at, "an untyped member takes numbers, bools, texts and lists only");
    }
  }

  StoredValue Member(const json& v, const reflect::TypeRef& type, const std::string& at) {
    // Tested before the kind, since an untyped member gives no type to check against and the JSON
    // itself decides what is stored.
    if (type.IsAny()) return AnyValue(v, at);
    switch (type.ValueKind()) {
      case reflect::Kind::Bool:
        if (!v.is_boolean()) Wrong(v, at, "bool");
        return Plain(reflect::Value::Bool(v.get<bool>()));
      case reflect::Kind::Int:
      case reflect::Kind::UInt: return Integer(v, type, at);
      case reflect::Kind::Double:
        if (!v.is_number()) Wrong(v, at, "number");
        return Plain(reflect::Value::Double(v.get<double>()));
      case reflect::Kind::String:
        if (v.is_string()) return Plain(reflect::Value::String(v.get<std::string>()));
        // A decimal is carried as text, so a JSON number is written back to text: 1.50 becomes
        // "1.5".
        if (type.Simple() == reflect::SimpleType::Decimal && v.is_number())
          return Plain(reflect::Value::String(v.dump()));
        Wrong(v, at, "string");
      case reflect::Kind::Enum: return EnumValue(v, type, at);
      case reflect::Kind::Struct: return StructValue(v, type, at);
      case reflect::Kind::Array: {
        if (!v.is_array()) Wrong(v, at, "array");
        StoredValue out;
        out.Shape = StoredValue::Form::List;
        // Stays true for an empty list, which so becomes an empty plain array. One item with a
        // reference clears it, and then all items are kept as StoredValues in their order.
        bool plain = true;
        for (size_t i = 0; i < v.size(); ++i) {
          out.Items.push_back(Member(v[i], *type.Element(), At(at, i)));
          plain = plain && out.Items.back().Shape == StoredValue::Form::Plain;
        }
        // A list without references converts now; the builder then only
        // copies it.
        if (plain) {
          std::vector<reflect::Value> items;
          for (auto& item : out.Items) items.push_back(std::move(item.Plain));
          return Plain(reflect::Value::Array(std::move(items)));
        }
        return out;
      }
      case reflect::Kind::Object: {
        if (v.is_null()) return Plain({});
        // "ref" must be the only key, so an object's fields cannot be written in place of a
        // reference.
        if (!v.is_object() || !v.contains("ref") || v.size() != 1)
          Wrong(v, at, "{\"ref\": id} or null for " + std::string(type.Name()));
        StoredValue out;
        out.Shape = StoredValue::Form::Ref;
        out.RefId = Id(v["ref"], At(at, "ref"));
        // For a type with an element type, that element is what the target must match; otherwise
        // the type itself is. Nothing is looked up yet, as the target may not have been read.
        m_refs.push_back({out.RefId, type.Element() ? type.Element() : &type, at});
        return out;
      }
      default: Fail(m_source, at, "members of type " + std::string(type.Name()) + " cannot be read from a file");
    }
  }

  // --- objects ------------------------------------------------------------

  TransformDesc TransformValues(const json& v, bool rect, const std::string& at) {
    Expect(v, json::value_t::object, at);
    TransformDesc t;
    t.IsRect = rect;
    // Catches a transform with both keys, since each sets LocalRotation and one would silently
    // replace the other. "rotation" may itself hold {"euler": ...}.
    bool hasRotation = false;
    for (auto& [key, item] : v.items()) {
      std::string place = At(at, key);
      if (key == "id") {
        t.Id = Id(item, place);
        DeclareId(t.Id, {TargetKind::Transform, nullptr, rect, place, {}});
      } else if (key == "position") {
        t.LocalPosition = Vec3(item, place);
      } else if (key == "rotation" || key == "euler") {
        if (hasRotation) Fail(m_source, place, "give either \"rotation\" or \"euler\"");
        hasRotation = true;
        t.LocalRotation = key == "rotation" ? QuaternionValue(item, place) : Quaternion::Euler(Vec3(item, place));
      } else if (key == "scale") {
        t.LocalScale = Vec3(item, place);
      } else if (rect && key == "anchoredPosition") {
        t.AnchoredPosition = Vec2(item, place);
      } else if (rect && key == "sizeDelta") {
        t.SizeDelta = Vec2(item, place);
      } else if (rect && key == "anchorMin") {
        t.AnchorMin = Vec2(item, place);
      } else if (rect && key == "anchorMax") {
        t.AnchorMax = Vec2(item, place);
      } else if (rect && key == "pivot") {
        t.Pivot = Vec2(item, place);
      } else {
        Fail(m_source, place, "unknown key \"" + key + "\"");
      }
    }
    return t;
  }

  // The factory's full name of a component type given by full or short name.
  std::string ComponentType(const std::string& name, const std::string& at) {
    // An empty result means the factory knows no such type. The full name is what gets stored and
    // compared, so both spellings of a transform are caught below.
    std::string full = ComponentFactory::FullName(name);
    if (full.empty()) Fail(m_source, at, "unknown component type \"" + name + "\"");
    if (full == "Engine.Transform" || full == "Engine.RectTransform")
      Fail(m_source, at, "a transform is given with \"transform\" or \"rectTransform\", not as a component");
    return full;
  }

  // A member by its registered name; a name that differs only in the case
  // of its first letter is accepted too, since files written by hand often
  // use "speed" for "Speed".
  template <class Find>
  static auto FindMember(const std::string& name, Find find) {
    // The exact name is tried first, so a type with both "speed" and "Speed" gives the one that
    // was written. The second try flips the first letter in either direction, and its result may
    // be null.
    if (auto found = find(name)) return found;
    std::string other = name;
    if (!other.empty()) {
      char c = other[0];
      // The casts to unsigned char are needed because the ctype functions are undefined for
      // negative char values.
      other[0] = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(static_cast<unsigned char>(c))
                                                                                : std::toupper(static_cast<unsigned char>(c)));
    }
    return find(other);
  }

  ComponentDesc ComponentValues(const json& v, const std::string& at) {
    Expect(v, json::value_t::object, at);
    ComponentDesc c;
    c.Place = at;
    // Read before the loop because "id" and "fields" need the type. nlohmann::json keeps its keys
    // sorted, so the loop meets both of them before "type", whatever the order in the file.
    auto type = v.find("type");
    if (type == v.end()) Fail(m_source, at, "a component needs a \"type\"");
    c.TypeName = ComponentType(Text(*type, At(at, "type")), At(at, "type"));
    // Null when the factory can create the type but the registry does not describe it. Such a
    // component may have an id and an enabled flag, but the first entry in "fields" is an error.
    c.Type = reflect::FindType(c.TypeName);
    for (auto& [key, item] : v.items()) {
      std::string place = At(at, key);
      if (key == "type") continue;
      if (key == "id") {
        c.Id = Id(item, place);
        DeclareId(c.Id, {TargetKind::Component, c.Type, false, place, c.TypeName});
      } else if (key == "enabled") {
        c.Enabled = Bool(item, place);
      } else if (key == "fields") {
        Expect(item, json::value_t::object, place);
        for (auto& [name, value] : item.items()) {
          if (c.Type == nullptr) Fail(m_source, At(place, name), c.TypeName + " has no field \"" + name + "\"");
          c.Members.push_back(MemberValue(*c.Type, name, value, At(place, name)));
        }
      } else {
        Fail(m_source, place, "unknown key \"" + key + "\"");
      }
    }
    return c;
  }

  MemberDesc MemberValue(const reflect::TypeInfo& type, const std::string& name, const json& value,
                         const std::string& at) {
    // Non-public members are included, so a file can set private fields too.
    constexpr auto kBinding = reflect::Binding::Instance | reflect::Binding::Public | reflect::Binding::NonPublic;
    MemberDesc m;
    m.Place = at;
    // Fields are searched before properties, with both spellings each time. A key "Speed"
    // therefore finds a field "speed" before a property "Speed".
    m.Field = FindMember(name, [&](const std::string& n) { return type.FindField(n, kBinding); });
    if (m.Field != nullptr) {
      if (m.Field->IsReadOnly()) Fail(m_source, at, type.FullName() + "." + m.Field->Name() + " is read-only");
      m.Value = Member(value, m.Field->Type(), at);
      return m;
    }
    m.Property = FindMember(name, [&](const std::string& n) { return type.FindProperty(n, kBinding); });
    if (m.Property == nullptr) Fail(m_source, at, type.FullName() + " has no field \"" + name + "\"");
    // A property without a setter is refused now, while the place in the file is still at hand for
    // the message.
    if (!m.Property->CanWrite()) Fail(m_source, at, type.FullName() + "." + m.Property->Name() + " is read-only");
    m.Value = Member(value, m.Property->Type(), at);
    return m;
  }

  ObjectDesc Object(const json& v, const std::string& at) {
    Expect(v, json::value_t::object, at);
    ObjectDesc o;
    o.Place = at;
    // Checked ahead of the loop, which sees only the keys that are present and could not notice a
    // missing one. An empty text still counts as a name.
    if (!v.contains("name")) Fail(m_source, at, "an object needs a \"name\"");
    if (v.contains("transform") && v.contains("rectTransform"))
      Fail(m_source, At(at, "rectTransform"), "give either \"transform\" or \"rectTransform\"");
    for (auto& [key, item] : v.items()) {
      std::string place = At(at, key);
      if (key == "name") {
        o.Name = Text(item, place);
      } else if (key == "id") {
        o.Id = Id(item, place);
        DeclareId(o.Id, {TargetKind::Object, nullptr, false, place, {}});
      } else if (key == "tag") {
        o.Tag = Text(item, place);
        if (!Tags::Exists(o.Tag)) Fail(m_source, place, "tag \"" + o.Tag + "\" is not defined in the project settings");
      } else if (key == "layer") {
        if (item.is_string()) {
          // A negative result means no layer has that name. Names and numbers both end up as an
          // index in o.Layer.
          o.Layer = LayerMask::NameToLayer(item.get<std::string>());
          if (o.Layer < 0) Fail(m_source, place, "no layer is named \"" + item.get<std::string>() + "\"");
        } else if (item.is_number_integer() && item.get<int64_t>() >= 0 && item.get<int64_t>() < 32) {
          o.Layer = item.get<int>();
        } else {
          Fail(m_source, place, "a layer is a number from 0 to 31 or a layer name");
        }
      } else if (key == "active") {
        o.Active = Bool(item, place);
      } else if (key == "static") {
        o.Static = Bool(item, place);
      } else if (key == "transform" || key == "rectTransform") {
        o.Transform = TransformValues(item, key == "rectTransform", place);
      } else if (key == "components") {
        Expect(item, json::value_t::array, place);
        for (size_t i = 0; i < item.size(); ++i) o.Components.push_back(ComponentValues(item[i], At(place, i)));
      } else if (key == "children") {
        Expect(item, json::value_t::array, place);
        // Recursion keeps the children in file order, and the growing place gives errors deep in
        // the tree a full path such as "/objects/0/children/2/name".
        for (size_t i = 0; i < item.size(); ++i) o.Children.push_back(Object(item[i], At(place, i)));
      } else {
        Fail(m_source, place, "unknown key \"" + key + "\"");
      }
    }
    return o;
  }

  // Every reference must name an id of this file whose target fits the
  // member. Types the registry does not know are left to the builder.
  void CheckRefs() {
    for (const PendingRef& ref : m_refs) {
      auto it = m_targets.find(ref.Id);
      if (it == m_targets.end()) Fail(m_source, ref.Place, "no object or component has the id " + std::to_string(ref.Id));
      const Target& target = it->second;
      const std::type_index wanted = ref.Expected->Cpp();
      // A member of the base type engine::Object takes any target, so only the existence of the id
      // matters.
      if (wanted == typeid(engine::Object)) continue;
      bool fits = true;
      std::string what;
      switch (target.Kind) {
        case TargetKind::Object:
          fits = wanted == typeid(SceneObject);
          what = "a scene object";
          break;
        case TargetKind::Transform:
          // A rect transform also fits a member that wants a Transform or a Component, but a plain
          // transform does not fit one that wants a RectTransform.
          fits = wanted == typeid(Transform) || wanted == typeid(Component) ||
                 (target.IsRect && wanted == typeid(RectTransform));
          what = target.IsRect ? "a rect transform" : "a transform";
          break;
        case TargetKind::Component: {
          what = target.Name;
          const reflect::TypeInfo* expected = ref.Expected->Info();
          // These three are never the target of a component id: scene objects and transforms
          // declare their ids under their own kinds, and ComponentType refuses transforms in the
          // component list.
          if (wanted == typeid(SceneObject) || wanted == typeid(Transform) || wanted == typeid(RectTransform))
            fits = false;
          else if (expected != nullptr && target.Type != nullptr)
            fits = target.Type->IsA(*expected);
          break;
        }
      }
      if (!fits)
        Fail(m_source, ref.Place,
             "id " + std::to_string(ref.Id) + " is " + what + ", not " + std::string(ref.Expected->Name()));
    }
  }

  // Names the input in every error message and is copied into the Hierarchy as its Source.
  std::string m_source;
  // Each declared id with what it stands for, filled by DeclareId.
  std::map<int, Target> m_targets;
  // References in the order they were read, so CheckRefs reports the first bad one in that order.
  std::vector<PendingRef> m_refs;
};

}  // namespace

Hierarchy ParseHierarchy(std::string_view jsonText, std::string_view source) {
  // A new parser for each call keeps ids local to one text, so two files may use the same numbers.
  return Parser(source).Run(jsonText);
}

}  // namespace engine::detail
