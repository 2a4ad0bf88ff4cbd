// The widgets as script code, scene files and templates see them.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/component_factory.h"
#include "platform/reflect/builder.h"
#include "ui/ui.h"

namespace {

const reflect::TypeInfo& ComponentType() {
  static const reflect::TypeInfo& info = *reflect::TypeOf<engine::Component>().Info();
  return info;
}

}  // namespace

QUILL_REFLECT(UIOutlet::OutletInfo, "UIOutlet.OutletInfo") {
  using I = UIOutlet::OutletInfo;
  t.ValueType();
  t.Constructor<>();
  t.Field("Name", &I::Name);
  t.Field("ComponentType", &I::ComponentType);
  t.Field("target", &I::target);
}

QUILL_ENGINE_COMPONENT(UIOutlet, "UIOutlet");
QUILL_REFLECT(UIOutlet, "UIOutlet") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("OutletInfos", &UIOutlet::OutletInfos);
  t.Method("GetObj", [](const UIOutlet& o, std::string name) { return o.GetObj(name); });
  // Script code names the component type first, as it would the generic
  // argument: outlet:Get(Engine.Button, "Ok").
  t.Method("Get", [](const UIOutlet& o, const reflect::TypeInfo* type, std::string name) {
    if (type == nullptr) throw std::invalid_argument("Get: the component type is nil");
    if (!type->IsA(ComponentType()))
      throw std::invalid_argument("Get: " + type->FullName() + " is not a component type");
    return o.Get(*type, name);
  });
}
