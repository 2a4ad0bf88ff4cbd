// Templates: a hierarchy of scene objects described once (read from a
// template file, or a snapshot of a live hierarchy) and instantiated any
// number of times. A template is kept out of the scene: it has no live
// objects of its own, so nothing of it runs, is found or is destroyed by a
// scene load.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/object.h"

namespace engine {

class SceneObject;

namespace detail {
struct Hierarchy;
}  // namespace detail

class Template final : public Object {
 public:
  /// Reads a template file (one root object). Throws SerializationError
  /// naming the file and the place of the fault.
  static std::shared_ptr<Template> Load(const std::filesystem::path& path);
  /// The same from a text; `source` names it in messages.
  static std::shared_ptr<Template> FromJson(std::string_view jsonText, std::string_view source);
  /// A snapshot of `root` and everything below it as they are now; later
  /// changes of the live objects do not reach the template.
  static std::shared_ptr<Template> FromObject(const SceneObject& root);

  /// Where it was read from, for messages.
  const std::string& Source() const;

  // Internal: use the factories above.
  explicit Template(std::shared_ptr<const detail::Hierarchy> hierarchy);
  ~Template() override;
  const detail::Hierarchy& Content() const { return *m_hierarchy; }

 private:
  std::shared_ptr<const detail::Hierarchy> m_hierarchy;
};

}  // namespace engine
