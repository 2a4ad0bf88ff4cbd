// Script functions as host callables: declared signatures, convertors to
// named host callable types, and posting to the main thread.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "platform/quillrun/ref.h"
#include "platform/reflect/convert.h"
#include "platform/reflect/value.h"

namespace quillrun {

class AppDomain;

/// No convertor for a host callable type, or an undeclared signature.
class DelegateError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// The generic delegate for a script function. Copies share the function.
/// Invoked on the main thread it calls the function at once; invoked on any
/// other thread it posts the call to the engine's main-thread queue (it runs
/// at the next frame) and returns nil, since the Lua state is single-threaded.
class ScriptDelegate {
 public:
  ScriptDelegate() = default;
  explicit operator bool() const { return static_cast<bool>(m_data); }
  reflect::Value Invoke(std::span<const reflect::Value> args) const;
  /// The generic host callable (reflect::Function) over this delegate.
  reflect::Value AsCallable() const;

 private:
  friend class AppDomain;
  struct Data;
  std::shared_ptr<Data> m_data;
};

/// "void(int64)", "bool(string)": the key under which signatures are declared.
template <class R, class... A>
std::string SignatureName() {
  std::string text(reflect::TypeOf<R>().Name());
  text += '(';
  bool first = true;
  ((text += (first ? "" : ","), text += reflect::TypeOf<A>().Name(), first = false), ...);
  text += ')';
  return text;
}

class DelegateManager {
 public:
  /// Declares that script functions may stand for callables taking A...
  template <class... A>
  void RegisterMethodDelegate() { m_signatures.insert(SignatureName<void, A...>()); }
  /// ... and for callables taking A... and returning R.
  template <class R, class... A>
  void RegisterFunctionDelegate() { m_signatures.insert(SignatureName<R, A...>()); }
  bool IsDeclared(std::string_view signature) const { return m_signatures.contains(signature); }

  /// Registers how a script delegate becomes the host callable type Fn (a
  /// std::function type), shown in errors as `typeName`. Replaces an earlier
  /// convertor for Fn. Without `convertor`, a wrapper that calls the
  /// delegate with the arguments and converts its result is used.
  template <class Fn>
  void RegisterDelegateConvertor(std::string typeName, std::function<Fn(const ScriptDelegate&)> convertor = {}) {
    if (!convertor) convertor = [](const ScriptDelegate& d) { return DefaultWrap<Fn>(d); };
    m_convertors[std::type_index(typeid(Fn))] =
        Convertor{std::move(typeName), SignatureOf<Fn>(), [c = std::move(convertor)](const ScriptDelegate& d) {
                    return std::make_shared<Fn>(c(d));
                  }};
  }
  bool HasConvertor(std::type_index type) const { return m_convertors.contains(type); }

  /// Declares Fn's own signature and registers its convertor (the default
  /// wrapper without `convertor`), unless Fn already has one: callable types
  /// that are one C++ type share the first registration.
  template <class Fn>
  void DeclareConvertor(std::string typeName, std::function<Fn(const ScriptDelegate&)> convertor = {}) {
    if (HasConvertor(std::type_index(typeid(Fn)))) return;
    [this]<class R, class... A>(std::function<R(A...)>*) {
      if constexpr (std::is_void_v<R>) this->RegisterMethodDelegate<A...>();
      else this->RegisterFunctionDelegate<R, A...>();
    }(static_cast<Fn*>(nullptr));
    RegisterDelegateConvertor<Fn>(std::move(typeName), std::move(convertor));
  }

  /// Converts with the registered convertor. Throws DelegateError naming the
  /// type when there is none or its signature was never declared.
  template <class Fn>
  Fn Convert(const ScriptDelegate& delegate) const {
    const Convertor& c = Find(std::type_index(typeid(Fn)), reflect::TypeOf<Fn>().Name());
    return *std::static_pointer_cast<Fn>(c.Make(delegate));
  }
  /// The same check for a callable parameter of a bound host method.
  void CheckConvertible(const reflect::TypeRef& type) const { Find(type.Cpp(), type.Name()); }

 private:
  struct Convertor {
    std::string TypeName;
    std::string Signature;
    std::function<std::shared_ptr<void>(const ScriptDelegate&)> Make;
  };
  template <class Fn> static std::string SignatureOf() {
    return []<class R, class... A>(std::function<R(A...)>*) {
      return SignatureName<R, A...>();
    }(static_cast<Fn*>(nullptr));
  }
  template <class Fn> static Fn DefaultWrap(const ScriptDelegate& d) {
    return reflect::FromValue<Fn>(d.AsCallable());
  }
  const Convertor& Find(std::type_index type, std::string_view name) const;

  std::set<std::string, std::less<>> m_signatures;
  std::map<std::type_index, Convertor> m_convertors;
};

}  // namespace quillrun
