/*
 * Implements the lookups of a material's named float and colour properties and registers the type
 * for use by name. Floats and colours live in separate maps, so one name can hold a value in both.
 */
#include "platform/engine/material.h"

#include <utility>

#include "platform/reflect/builder.h"

namespace engine {

Material::Material() = default;
Material::Material(std::string shaderName) : ShaderName(std::move(shaderName)) {}
Material::~Material() = default;

float Material::GetFloat(std::string_view name) const {
  // find leaves the map unchanged for an unset name, which operator[] would add. The map's
  // std::less<> allows the lookup without building a std::string.
  auto it = m_floats.find(name);
  return it != m_floats.end() ? it->second : 0.0f;
}

Color Material::GetColor(std::string_view name) const {
  auto it = m_colors.find(name);
  return it != m_colors.end() ? it->second : Color();
}

bool Material::HasProperty(std::string_view name) const {
  // A property set to 0 counts as present, which GetFloat alone cannot tell from an unset one.
  return m_floats.find(name) != m_floats.end() || m_colors.find(name) != m_colors.end();
}

}  // namespace engine

QUILL_REFLECT(engine::Material, "Engine.Material") {
  using engine::Material;
  t.Base<engine::Object>();
  t.Constructor<>();
  t.Factory([](const std::string& shader) { return std::make_shared<Material>(shader); });
  t.Field("ShaderName", &Material::ShaderName);
  t.Field("MainTexture", &Material::MainTexture);
  // The registered name differs from the member's: data and scripts must say "Color", not
  // "MainColor".
  t.Field("Color", &Material::MainColor);
  t.Field("RenderQueue", &Material::RenderQueue);
  t.Method("GetFloat", [](const Material& m, const std::string& name) { return m.GetFloat(name); });
  t.Method("SetFloat", [](Material& m, const std::string& name, float v) { m.SetFloat(name, v); });
  t.Method("GetColor", [](const Material& m, const std::string& name) { return m.GetColor(name); });
  t.Method("SetColor", [](Material& m, const std::string& name, engine::Color v) {
    m.SetColor(name, v);
  });
  t.Method("HasProperty", [](const Material& m, const std::string& name) {
    return m.HasProperty(name);
  });
}
