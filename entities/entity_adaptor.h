// The cross-binding adaptor through which script classes derive from
// EntityBase. The host-side object is an EntityBase that runs the base's
// steps and then the script class's method of the same name, if it has one;
// Update goes to the script alone.
#pragma once

#include "entities/entity_base.h"
#include "host/adaptor_instance.h"
#include "host/bindings/adaptor_base.h"

#include <initializer_list>

class EntityBaseAdaptor final : public HotDll::CrossBindingAdaptorBase {
 public:
  std::string BaseCLRType() const override { return "EntityBase"; }
  std::string AdaptorType() const override { return "EntityBaseAdaptor.Adaptor"; }
  reflect::Value CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) override;

  class Adaptor final : public EntityBase, public AdaptorInstance {
   public:
    Adaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance);
    quillrun::ScriptObject ScriptInstance() const override { return m_instance; }

    void InstantiateSuccess(const AssetCenter::SceneObjectRef& newModel) override;
    void Update(float milliseconds) override;
    void Reset() override;
    void Dispose() override;

   private:
    void Call(HotDll::CachedMethod& slot, std::string_view name, std::initializer_list<reflect::Value> args);
    quillrun::AppDomain& m_domain;
    quillrun::ScriptObject m_instance;
    HotDll::CachedMethod m_success, m_update, m_reset, m_dispose;
  };
};
