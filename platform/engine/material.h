// Materials, minimal: a shader by name, the main texture and colour, and
// named float and colour properties that scripts and effects set.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/engine/texture.h"

namespace engine {

class Material final : public Object {
 public:
  Material();
  explicit Material(std::string shaderName);
  ~Material() override;

  std::string ShaderName = "Default";
  std::shared_ptr<Texture> MainTexture;
  Color MainColor{1.0f, 1.0f, 1.0f, 1.0f};
  int RenderQueue = 2000;

  /// Unset properties read as 0 (floats) and transparent black (colours).
  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float value) { m_floats[std::string(name)] = value; }
  Color GetColor(std::string_view name) const;
  void SetColor(std::string_view name, Color value) { m_colors[std::string(name)] = value; }
  bool HasProperty(std::string_view name) const;

 private:
  std::map<std::string, float, std::less<>> m_floats;
  std::map<std::string, Color, std::less<>> m_colors;
};

}  // namespace engine
