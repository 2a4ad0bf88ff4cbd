// Component types by name, so that scenes, templates and script code can add
// and find components by their type name ("Engine.Camera", or the short form
// "Camera"). Each component type registers itself next to its definition:
//   QUILL_ENGINE_COMPONENT(engine::Camera, "Engine.Camera");
// A type registered only with the type registry (QUILL_REFLECT, deriving from
// Engine.Component, with a no-argument constructor to be made by name) is a
// component type too: every look-up below falls back to the registry when
// the factory does not know the name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/engine/component.h"

namespace engine {

class Component;

struct ComponentFactory {
  using CreateFn = std::function<std::shared_ptr<Component>()>;
  using IsAFn = bool (*)(const Component&);

  /// A second registration of a name replaces the first.
  static void Register(std::string name, const std::type_info& type, CreateFn create, IsAFn isA);
  template <class T>
  static void Register(std::string name) {
    CreateFn create;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      create = [] {
        auto c = std::make_shared<T>();
        DetectFrameHooks(*c);
        return std::shared_ptr<Component>(std::move(c));
      };
    Register(std::move(name), typeid(T), std::move(create),
             [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
  }

  /// Null when the name is unknown or the type cannot be made by name.
  static std::shared_ptr<Component> Create(std::string_view name);
  static bool IsRegistered(std::string_view name);
  /// The registered full name of the name given (full or short); empty when
  /// unknown.
  static std::string FullName(std::string_view name);
  /// Whether the component is of the named type or derives from it.
  static bool IsA(const Component& c, std::string_view name);
  /// The registered name of the component's own type; empty when its type
  /// is not registered.
  static std::string NameOf(const Component& c);
  /// Every registered full name, in registration order.
  static std::vector<std::string> Names();
};

}  // namespace engine

#define QUILL_ENGINE_COMPONENT_CAT2(a, b) a##b
#define QUILL_ENGINE_COMPONENT_CAT(a, b) QUILL_ENGINE_COMPONENT_CAT2(a, b)
/// Registers a component type by name at load time; use once, in a .cpp.
#define QUILL_ENGINE_COMPONENT(Type, Name)                                          \
  static const bool QUILL_ENGINE_COMPONENT_CAT(kQuillComponentRegistered, __LINE__) = \
      (::engine::ComponentFactory::Register<Type>(Name), true)
