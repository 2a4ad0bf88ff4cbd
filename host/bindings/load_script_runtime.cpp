/*
 * Connects a new script domain to the host. The entry function wires the host services, then runs
 * the registrations in a fixed order; the ones for cross-binding adaptors and value type binders
 * are implemented here. Adaptors are found by walking the reflection registry, so a newly
 * registered concrete adaptor needs no change to this code.
 */
#include <memory>

#include "data/register_json_mapper_helper.h"
#include "host/bindings/adaptor_base.h"
#include "host/bindings/json_mapper_registration.h"
#include "host/bindings/register_helpers.h"
#include "host/bindings/value_type_binders.h"
#include "platform/reflect/reflect.h"

namespace HotDll {
namespace RegisterHelper {

void RegisterCrossBindingAdaptorHelper::Register(quillrun::AppDomain& appdomain) {
  const reflect::TypeInfo* base = reflect::FindType<CrossBindingAdaptorBase>();
  if (base == nullptr) return;
  for (const reflect::TypeInfo* type : reflect::AllTypes()) {
    if (type == base || !type->IsA(*base) || type->IsAbstract()) continue;
    // The object comes back untyped, and types that yield none are passed over.
    std::shared_ptr<void> made = type->CreateShared();
    if (!made) continue;
    // CastTo finds the base part, which may lie at a different address from the object itself. The
    // pointer built next shares ownership with "made", so the object is still destroyed as its
    // real type.
    auto* adaptor = static_cast<CrossBindingAdaptorBase*>(type->CastTo(made.get(), *base));
    // The domain's factory outlives this loop: it keeps the adaptor alive.
    std::shared_ptr<CrossBindingAdaptorBase> owned(made, adaptor);
    quillrun::CrossBindingAdaptor description = owned->Describe();
    description.CreateInstance = [owned](quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) {
      return owned->CreateCLRInstance(domain, instance);
    };
    // CreateInstance has to be set before this move, since the description is given away here.
    appdomain.RegisterCrossBindingAdaptor(std::move(description));
  }
}

void RegisterValueTypeBinderHelper::Register(quillrun::AppDomain& appdomain) {
  appdomain.RegisterValueTypeBinder(std::make_unique<Vector3Binder>());
  appdomain.RegisterValueTypeBinder(std::make_unique<QuaternionBinder>());
  appdomain.RegisterValueTypeBinder(std::make_unique<Vector2Binder>());
}

}  // namespace RegisterHelper

void LoadScriptRuntime::InitializeScriptRuntime(quillrun::AppDomain& appdomain) {
  using namespace RegisterHelper;
  // The host services script code reaches are wired before any registration,
  // so they are ready whatever the script's first call is.
  WireHostServices();
  RegisterCrossBindingAdaptorHelper::HelperRegister(appdomain);
  RegisterCLRMethodRedirectionHelper::HelperRegister(appdomain);
  RegisterMethodDelegateHelper::HelperRegister(appdomain);
  RegisterFunctionDelegateHelper::HelperRegister(appdomain);
  RegisterDelegateConvertorHelper::HelperRegister(appdomain);
  RegisterServiceDelegateHelper::HelperRegister(appdomain);
  RegisterJsonMapperHelper::HelperRegister(appdomain);
  RegisterValueTypeBinderHelper::HelperRegister(appdomain);
  RegisterProtoBufHelper::HelperRegister(appdomain);
  RegisterScriptTableHelper::HelperRegister(appdomain);
  RegisterJsonMapperForScripts(appdomain);
  appdomain.InitializeGeneratedBindings();
  // Follows the generated bindings because calls it does not handle itself go on to the generic
  // binding.
  RegisterMessageSendHelper::HelperRegister(appdomain);
}

}  // namespace HotDll
