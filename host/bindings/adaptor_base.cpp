/*
 * Turns an adaptor object into the record a domain registers, and gives script instances their
 * text form.
 */
#include "host/bindings/adaptor_base.h"

#include <memory>

#include "platform/reflect/reflect.h"

namespace HotDll {

quillrun::CrossBindingAdaptor CrossBindingAdaptorBase::Describe() {
  return {BaseCLRType(), AdaptorType(),
          [this](quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) {
            return CreateCLRInstance(domain, instance);
          }};
}

std::string ScriptText(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance, CachedMethod& toString) {
  if (!instance) return {};
  if (!toString.Looked) {
    // The first instance's type settles the cached answer, so one cache must serve one script
    // type.
    toString.Method = instance.Type().OverridesToString() ? instance.Type().GetMethod("ToString", 0) : nullptr;
    toString.Looked = true;
  }
  if (toString.Method == nullptr) return instance.Type().FullName();
  return domain.Invoke(*toString.Method, &instance).AsString();
}

}  // namespace HotDll

QUILL_REFLECT(HotDll::CrossBindingAdaptorBase, "HotDll.CrossBindingAdaptorBase") { t.Abstract(); }
