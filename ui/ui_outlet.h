// UIOutlet: a screen's names for its objects. The template of a screen lists
// name → object pairs, and script code asks for an object, or for one of its
// components, by name instead of walking the hierarchy.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/scene_object.h"

namespace reflect {
class TypeInfo;
}

class UIOutlet : public engine::Behaviour {
 public:
  struct OutletInfo {
    /// The key script code asks for; compared exactly (ordinal, case-sensitive).
    std::string Name;
    /// The kind of component the entry is meant for. Authoring information
    /// only: look-ups never read it.
    std::string ComponentType;
    std::shared_ptr<engine::SceneObject> target;
  };

  /// The message GetObj logs (at error level) before the missing name.
  static constexpr std::string_view kNotFound = "没有找到对象，需要在UIOutlet中设置：";

  std::vector<OutletInfo> OutletInfos;

  /// The target of the first entry named `name`; null, with an error line,
  /// when no entry has that name.
  std::shared_ptr<engine::SceneObject> GetObj(std::string_view name) const;

  /// The component of kind T on the named object; null when the name is
  /// missing, its object is gone or has no such component.
  template <class T>
  std::shared_ptr<T> Get(std::string_view name) const {
    auto object = GetObj(name);
    if (object == nullptr || !engine::Alive(object)) return nullptr;
    return object->GetComponent<T>();
  }
  /// The same with the component type given by its registration, as script
  /// code names it.
  std::shared_ptr<engine::Component> Get(const reflect::TypeInfo& type, std::string_view name) const;
};
