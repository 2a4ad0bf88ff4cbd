/*
 * A linear search in list order; both Get forms go through GetObj, so a missing name logs one line
 * per call.
 */
#include "ui/ui_outlet.h"

#include <string>

#include "platform/engine/log.h"
#include "platform/reflect/type_info.h"

std::shared_ptr<engine::SceneObject> UIOutlet::GetObj(std::string_view name) const {
  for (const OutletInfo& info : OutletInfos)
    if (info.Name == name) return info.target;
  std::string line(kNotFound);
  line += name;
  engine::Debug::LogError(line);
  return nullptr;
}

std::shared_ptr<engine::Component> UIOutlet::Get(const reflect::TypeInfo& type, std::string_view name) const {
  auto object = GetObj(name);
  // A destroyed target can still be a non-null pointer, hence the second check.
  if (object == nullptr || !engine::Alive(object)) return nullptr;
  return object->GetComponent(type.FullName());
}
