/*
 * Gives a script object a host-side EntityBase. CreateCLRInstance wraps the object in an Adaptor,
 * and its overrides box their arguments and pass them on through Call. Because the base steps run
 * first, a script's InstantiateSuccess finds the queued actions done, and its Reset or Dispose
 * finds the model already forgotten.
 */
#include "entities/entity_adaptor.h"

#include "platform/reflect/builder.h"

reflect::Value EntityBaseAdaptor::CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) {
  return reflect::Value::Object(std::make_shared<Adaptor>(domain, instance));
}

// The domain is held by reference and has to outlive the adaptor.
EntityBaseAdaptor::Adaptor::Adaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance)
    : m_domain(domain), m_instance(std::move(instance)) {}

void EntityBaseAdaptor::Adaptor::Call(HotDll::CachedMethod& slot, std::string_view name,
                                      std::initializer_list<reflect::Value> args) {
  // Looked up by name and argument count; a script class without such a method is passed over
  // silently.
  if (const quillrun::ScriptMethod* m = slot.Get(m_instance, name, static_cast<int>(args.size())))
    m_domain.Invoke(*m, &m_instance, args);
}

void EntityBaseAdaptor::Adaptor::InstantiateSuccess(const AssetCenter::SceneObjectRef& newModel) {
  EntityBase::InstantiateSuccess(newModel);
  Call(m_success, "InstantiateSuccess", {reflect::Value::Object(newModel)});
}

void EntityBaseAdaptor::Adaptor::Update(float milliseconds) {
  Call(m_update, "Update", {reflect::Value::Double(milliseconds)});
}

void EntityBaseAdaptor::Adaptor::Reset() {
  EntityBase::Reset();
  Call(m_reset, "Reset", {});
}

void EntityBaseAdaptor::Adaptor::Dispose() {
  EntityBase::Dispose();
  Call(m_dispose, "Dispose", {});
}

QUILL_REFLECT(EntityBaseAdaptor::Adaptor, "EntityBaseAdaptor.Adaptor") { t.Base<EntityBase>(); }
QUILL_REFLECT(EntityBaseAdaptor, "EntityBaseAdaptor") {
  t.Base<HotDll::CrossBindingAdaptorBase>();
  t.Constructor<>();
}
