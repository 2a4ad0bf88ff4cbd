/*
 * Wraps a parsed or captured object hierarchy as a shared, read-only template. Load reads the file
 * and hands its text to FromJson, and that, like FromObject, ends in Make, which checks the
 * hierarchy first.
 */
#include "platform/engine/template.h"

#include "platform/engine/detail/hierarchy.h"
#include "platform/engine/detail/json_read.h"
#include "platform/engine/scene_object.h"

namespace engine {
namespace {

// The constructor takes the first root without looking, so an empty hierarchy must be stopped
// here.
std::shared_ptr<Template> Make(detail::Hierarchy hierarchy) {
  if (hierarchy.Roots.size() != 1)
    detail::Fail(hierarchy.Source, "/objects",
                 "a template holds exactly one root object, this one has " + std::to_string(hierarchy.Roots.size()));
  auto shared = std::make_shared<const detail::Hierarchy>(std::move(hierarchy));
  return std::make_shared<Template>(std::move(shared));
}

}  // namespace

// The name is read through the member because the parameter has already been moved from.
Template::Template(std::shared_ptr<const detail::Hierarchy> hierarchy) : m_hierarchy(std::move(hierarchy)) {
  SetName(m_hierarchy->Roots.front().Name);
}

Template::~Template() = default;

std::shared_ptr<Template> Template::Load(const std::filesystem::path& path) {
  return FromJson(detail::ReadFile(path), path.string());
}

std::shared_ptr<Template> Template::FromJson(std::string_view jsonText, std::string_view source) {
  return Make(detail::ParseHierarchy(jsonText, source));
}

std::shared_ptr<Template> Template::FromObject(const SceneObject& root) { return Make(detail::Capture(root)); }

const std::string& Template::Source() const { return m_hierarchy->Source; }

}  // namespace engine
