// The cross-binding adaptors besides the component adaptor: script
// enumerators, script error types, script asynchronous state machines and
// script protocol-buffer messages. Each adaptor instance looks its script
// methods up once and forwards its members to them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/bindings/adaptor_base.h"
#include "host/bindings/coded_streams.h"
#include "platform/engine/enumerator.h"

namespace HotDll {

// ---- host bases ------------------------------------------------------------------

/// The enumerator shape (generic over objects, plain, and disposable); the
/// engine runs one as a routine.
using IEnumerator = engine::IEnumerator;

/// The host's base error type as script code sees it.
class Exception {
 public:
  virtual ~Exception() = default;
  virtual std::string Message() { return {}; }
  virtual reflect::Value Data() { return {}; }
  virtual reflect::Value GetBaseException() { return {}; }
  virtual reflect::Value InnerException() { return {}; }
  virtual reflect::Value TargetSite() { return {}; }
  virtual std::string StackTrace() { return {}; }
  virtual std::string HelpLink() { return m_helpLink; }
  virtual void SetHelpLink(std::string value) { m_helpLink = std::move(value); }
  virtual std::string Source() { return m_source; }
  virtual void SetSource(std::string value) { m_source = std::move(value); }
  virtual std::string ToString() { return Message(); }
  virtual void GetObjectData(reflect::Value info, reflect::Value context) { (void)info, (void)context; }
  virtual std::string GetType() { return "System.Exception"; }

 private:
  std::string m_helpLink;
  std::string m_source;
};

class IAsyncStateMachine {
 public:
  virtual ~IAsyncStateMachine() = default;
  virtual void MoveNext() = 0;
  virtual void SetStateMachine(reflect::Value stateMachine) = 0;
  virtual std::string ToString() = 0;
};

/// The protocol-buffer message interface: a message reads itself from and
/// writes itself to the coded streams.
class IMessage {
 public:
  virtual ~IMessage() = default;
  virtual void MergeFrom(const std::shared_ptr<CodedInputStream>& input) = 0;
  virtual void WriteTo(const std::shared_ptr<CodedOutputStream>& output) = 0;
  virtual int32_t CalculateSize() = 0;
};

// ---- adaptors ----------------------------------------------------------------------

class EnumeratorAdapter final : public CrossBindingAdaptorBase {
 public:
  std::string BaseCLRType() const override { return "System.Collections.IEnumerator"; }
  std::string AdaptorType() const override { return "EnumeratorAdapter.Adaptor"; }
  reflect::Value CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) override;

  class Adaptor final : public IEnumerator {
   public:
    Adaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance);
    /// "get_Current", else the explicit "System.Collections.IEnumerator.get_Current".
    /// A script instance that stands for a host type (a nested script
    /// enumerator) comes out as its host-side object, as it would when
    /// passed to host code.
    reflect::Value Current() override;
    bool MoveNext() override;
    void Reset() override;
    /// "Dispose", else the explicit "System.IDisposable.Dispose".
    void Dispose() override;
    std::string ToString() override;
    const quillrun::ScriptObject& ILInstance() const { return m_instance; }

   private:
    quillrun::AppDomain& m_domain;
    quillrun::ScriptObject m_instance;
    CachedMethod m_current, m_explicitCurrent, m_moveNext, m_reset, m_dispose, m_explicitDispose, m_toString;
  };
};

class ExceptionAdapter final : public CrossBindingAdaptorBase {
 public:
  std::string BaseCLRType() const override { return "System.Exception"; }
  std::string AdaptorType() const override { return "ExceptionAdapter.Adaptor"; }
  reflect::Value CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) override;

  class Adaptor final : public Exception {
   public:
    Adaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance);
    std::string Message() override;
    reflect::Value Data() override;
    reflect::Value GetBaseException() override;
    reflect::Value InnerException() override;
    reflect::Value TargetSite() override;
    std::string StackTrace() override;
    std::string HelpLink() override;
    void SetHelpLink(std::string value) override;
    std::string Source() override;
    void SetSource(std::string value) override;
    std::string ToString() override;
    void GetObjectData(reflect::Value info, reflect::Value context) override;
    std::string GetType() override;

   private:
    reflect::Value Call(CachedMethod& slot, std::string_view name, std::vector<reflect::Value> args = {});
    quillrun::AppDomain& m_domain;
    quillrun::ScriptObject m_instance;
    CachedMethod m_message, m_data, m_baseException, m_inner, m_targetSite, m_stackTrace, m_getHelpLink,
        m_setHelpLink, m_getSource, m_setSource, m_toString, m_objectData, m_getType;
  };
};

class AsyncStateMachineAdaptor final : public CrossBindingAdaptorBase {
 public:
  std::string BaseCLRType() const override { return "System.Runtime.CompilerServices.IAsyncStateMachine"; }
  std::string AdaptorType() const override { return "AsyncStateMachineAdaptor.Adaptor"; }
  reflect::Value CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) override;

  class Adaptor final : public IAsyncStateMachine {
   public:
    Adaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance);
    void MoveNext() override;
    void SetStateMachine(reflect::Value stateMachine) override;
    std::string ToString() override;

   private:
    quillrun::AppDomain& m_domain;
    quillrun::ScriptObject m_instance;
    CachedMethod m_moveNext, m_setStateMachine, m_toString;
  };
};

/// One forwarded member of a MyAdaptor: its script method is resolved on
/// first use and kept.
struct AdaptMethod {
  std::string Name;
  int32_t ParamCount = 0;
  const quillrun::ScriptMethod* Method = nullptr;
};

/// Base of adaptor instances that list their members as (name, parameter
/// count) pairs.
class MyAdaptor {
 public:
  MyAdaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance)
      : AppDomain(&domain), _instance(std::move(instance)) {}
  virtual ~MyAdaptor() = default;

  quillrun::AppDomain* AppDomain;
  quillrun::ScriptObject _instance;

 protected:
  virtual std::vector<AdaptMethod> GetAdaptMethods() const = 0;
  /// Invokes member `index` of GetAdaptMethods on the instance.
  reflect::Value Invoke(size_t index, std::vector<reflect::Value> args = {});

 private:
  std::vector<AdaptMethod> _methods;
  bool m_built = false;
};

struct AdaptHelper {
  /// The entry's method, resolved once. Throws std::runtime_error
  /// "can't find the method: {type}.{name}:{host base}, paramCount={n}".
  static const quillrun::ScriptMethod& GetMethod(AdaptMethod& entry, const quillrun::ScriptObject& instance);
};

class IMessageAdaptor final : public CrossBindingAdaptorBase {
 public:
  std::string BaseCLRType() const override { return "ProtoBuf.IMessage"; }
  std::string AdaptorType() const override { return "IMessageAdaptor.Adaptor"; }
  reflect::Value CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) override;

  class Adaptor final : public MyAdaptor, public IMessage {
   public:
    using MyAdaptor::MyAdaptor;
    void MergeFrom(const std::shared_ptr<CodedInputStream>& input) override;
    void WriteTo(const std::shared_ptr<CodedOutputStream>& output) override;
    int32_t CalculateSize() override;

   protected:
    std::vector<AdaptMethod> GetAdaptMethods() const override;
  };
};

}  // namespace HotDll
