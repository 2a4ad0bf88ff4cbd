/*
 * Registers converters with the JSON mapper so that floats and bindable values travel as JSON
 * strings. The static entry points go through the single instance to Register(), which adds the
 * plain float pair and then calls RegisterHolder for each held type. The converters live in the
 * mapper, so unregistering there undoes the work and calling HelperRegister again restores it.
 */
#include "data/register_json_mapper_helper.h"

#include "data/bindable_property.h"
#include "data/value_parse.h"
#include "platform/json/json.h"

namespace HotDll::RegisterHelper {
namespace {

using Core::BindableProperty;

// Written as the holder's text; read by parsing the string into a new holder
// (its constructor runs no handler).
template <typename T>
void RegisterHolder() {
  json::JsonMapper::RegisterExporter<BindableProperty<T>>(
      [](const BindableProperty<T>& holder, json::JsonWriter& writer) { writer.Write(holder.ToString()); });
  json::JsonMapper::RegisterImporter<BindableProperty<T>>(json::JsonKind::String, [](const json::JsonData& input) {
    // An incoming string becomes a text object whatever it says. A null reference is written as
    // "null" and so comes back as the text "null", not as an empty pointer.
    if constexpr (std::is_same_v<T, Core::Object>) {
      return BindableProperty<T>(Core::MakeText(input.AsString()));
    } else {
      return BindableProperty<T>(Core::ParseValue<T>(input.AsString()));
    }
  });
}

}  // namespace

RegisterJsonMapperHelper& RegisterJsonMapperHelper::Instance() {
  static RegisterJsonMapperHelper instance;
  return instance;
}

void RegisterJsonMapperHelper::HelperRegister() { Instance().Register(); }

void RegisterJsonMapperHelper::HelperRegister(quillrun::AppDomain& appdomain) { Instance().Register(appdomain); }

void RegisterJsonMapperHelper::Register(quillrun::AppDomain&) { Register(); }

void RegisterJsonMapperHelper::Register() {
  // This covers float members outside a holder; a plain double gets no converter here.
  json::JsonMapper::RegisterExporter<float>(
      [](const float& value, json::JsonWriter& writer) { writer.Write(Core::ValueText(value)); });
  json::JsonMapper::RegisterImporter<float>(
      json::JsonKind::String, [](const json::JsonData& input) { return Core::ParseValue<float>(input.AsString()); });
  RegisterHolder<Core::Object>();
  RegisterHolder<uint8_t>();
  RegisterHolder<int8_t>();
  RegisterHolder<int32_t>();
  RegisterHolder<uint32_t>();
  RegisterHolder<bool>();
  RegisterHolder<int16_t>();
  RegisterHolder<uint16_t>();
  RegisterHolder<int64_t>();
  RegisterHolder<uint64_t>();
  RegisterHolder<char16_t>();
  RegisterHolder<double>();
  RegisterHolder<float>();
  RegisterHolder<Core::Decimal>();
}

}  // namespace HotDll::RegisterHelper
