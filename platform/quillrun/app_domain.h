// The script domain: one Lua state, the loaded script types, the host's
// registrations, and calls in both directions. Main thread only, except
// where noted.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/quillrun/delegates.h"
#include "platform/quillrun/invocation.h"
#include "platform/quillrun/ref.h"
#include "platform/quillrun/registrations.h"
#include "platform/quillrun/script_error.h"
#include "platform/quillrun/script_type.h"
#include "platform/quillrun/stream.h"

namespace quillrun {

class AppDomain;
namespace detail {
struct StateLife;
class Bindings;
AppDomain& DomainOf(lua_State* L);
std::shared_ptr<StateLife> LifeOf(lua_State* L);
}  // namespace detail

struct DomainSettings {
  /// PEM Ed25519 public key. When set, only assemblies signed with its
  /// private key load.
  std::string VerificationKeyPem;
  /// Development only: with no verification key, load assemblies without
  /// checking a signature, and log a warning. Their chunks then load as
  /// source text only, never as binary chunks, which only a verified
  /// signature lets through. Off, a domain without a key refuses every
  /// assembly.
  bool AllowUnsigned = false;
  /// Bytes the Lua state may allocate in total; the load or call that goes
  /// past it fails with "not enough memory".
  size_t MemoryLimit = size_t{1} << 30;
  /// Size of the pieces the domain asks its streams for.
  size_t ReadPieceSize = 4096;
};

/// The full name of the type that, when registered in the host's registry
/// with a static "Initialize" taking the domain, set-up calls.
inline constexpr std::string_view kGeneratedBindingsType = "Quillrun.Runtime.Generated.CLRBindings";

class AppDomain : public std::enable_shared_from_this<AppDomain> {
 public:
  explicit AppDomain(DomainSettings settings = {});
  ~AppDomain();
  AppDomain(const AppDomain&) = delete;
  AppDomain& operator=(const AppDomain&) = delete;

  const DomainSettings& Settings() const { return m_settings; }
  void SetVerificationKey(std::string pem) { m_settings.VerificationKeyPem = std::move(pem); }
  void SetAllowUnsigned(bool allow) { m_settings.AllowUnsigned = allow; }

  // ---- loading -------------------------------------------------------------

  /// Reads the assembly (and its symbol file) in pieces, checks the
  /// signature and the content hash, and only then runs each module's top
  /// level in order. Throws LoadError; a refused assembly runs nothing. One
  /// assembly per domain.
  void LoadAssembly(Stream& assembly, Stream* symbols = nullptr);
  bool HasSymbols() const { return m_hasSymbols; }

  // ---- types ---------------------------------------------------------------

  /// Every loaded script type in the domain's order (declaration order).
  const std::vector<const ScriptType*>& LoadedTypes() const { return m_typeList; }
  /// By full name ("HotUpdateScripts.Frame.Time.HotTimeBehaviour"); null if unknown.
  const ScriptType* GetType(std::string_view fullName) const;
  /// The script type of the instance at `index`, or null.
  const ScriptType* TypeOfValue(lua_State* L, int index) const;
  /// The script type whose class table is at `index`, or null.
  const ScriptType* TypeOfClass(lua_State* L, int index) const;

  // ---- instances and calls -------------------------------------------------

  /// A new instance with every field at its declared or type default. Runs
  /// the constructor (declared or inherited "ctor") with `args` if asked
  /// and if there is one. Throws ScriptError from the constructor.
  ScriptObject CreateInstance(const ScriptType& type, bool runConstructor = true,
                              std::span<const reflect::Value> args = {});
  /// The instance at stack `index`, or an empty handle.
  ScriptObject ObjectAt(lua_State* L, int index) const;

  InvocationContext BeginInvoke(const ScriptMethod& method);
  /// `method` ready to be called without an instance (as a static method),
  /// with no argument, one flag, or a number and a value, as often as
  /// wanted; see PreparedCall.
  PreparedCall PrepareStaticCall(const ScriptMethod& method);
  /// Calls `method` (on `instance` for an instance method) and returns the
  /// first result. Throws ScriptError.
  reflect::Value Invoke(const ScriptMethod& method, const ScriptObject* instance,
                        std::span<const reflect::Value> args = {});
  reflect::Value Invoke(const ScriptMethod& method, const ScriptObject* instance,
                        std::initializer_list<reflect::Value> args) {
    return Invoke(method, instance, std::span<const reflect::Value>(args.begin(), args.size()));
  }
  /// The script stack trace at this moment (empty when no script runs),
  /// formatted as ScriptError::StackTrace.
  std::string CurrentStackTrace() const;

  // ---- the host's registrations (interpreter set-up) ------------------------

  void RegisterCrossBindingAdaptor(CrossBindingAdaptor adaptor);
  /// The adaptor for host base `baseTypeName`, or null.
  const CrossBindingAdaptor* FindAdaptor(std::string_view baseTypeName) const;

  /// Runs `handler` instead of the host method `typeName.methodName` with
  /// `genericArgCount` type arguments and `paramCount` parameters, whenever
  /// script code calls it. Replaces an earlier handler of the same method.
  void RegisterMethodRedirection(std::string_view typeName, std::string_view methodName, int genericArgCount,
                                 int paramCount, RedirectionHandler handler);
  void RegisterMethodRedirection(const reflect::MethodInfo& method, RedirectionHandler handler);
  /// Whether some redirection replaces `typeName.methodName` (any form).
  bool IsRedirected(std::string_view typeName, std::string_view methodName) const;

  /// Registers a binder (replacing one for the same type) and sets it up.
  void RegisterValueTypeBinder(std::unique_ptr<ValueTypeBinder> binder);
  /// Removes the binder of a type: its values go through the generic path.
  void RemoveValueTypeBinder(const reflect::TypeRef& type);

  DelegateManager& Delegates() { return m_delegates; }
  const DelegateManager& Delegates() const { return m_delegates; }

  /// Calls the generated bindings' static "Initialize" (with this domain as
  /// a host object of type "Quillrun.AppDomain") when that type is
  /// registered; returns whether it was. Errors from it pass through.
  bool InitializeGeneratedBindings();

  // ---- values across the boundary ----------------------------------------

  /// Pushes a host value the way bindings do.
  void PushValue(lua_State* L, const reflect::Value& value);
  /// Reads the value at `index` as a host value: script instances as
  /// ScriptObject objects, functions as callables over a ScriptDelegate,
  /// sequences as arrays, destroyed engine objects as nil.
  reflect::Value ToValue(lua_State* L, int index);
  /// The delegate over the function at `index`.
  ScriptDelegate DelegateAt(lua_State* L, int index);

  lua_State* State() const { return m_state; }
  /// True while script code of this domain runs, that is when the host is
  /// called from inside a script call: closing the domain then would pull
  /// the interpreter out from under that code.
  bool RunningScript() const;

 private:
  friend class InvocationContext;
  friend class PreparedCall;
  friend class ScriptObject;
  friend class ScriptDelegate;
  friend class detail::Bindings;
  friend std::shared_ptr<detail::StateLife> detail::LifeOf(lua_State* L);

  struct RedirectionKey {
    std::string Type, Method;
    int Generic, Params;
    auto operator<=>(const RedirectionKey&) const = default;
  };
  /// The same as views, for look-ups: a call that asks whether a method is
  /// redirected makes no strings.
  struct RedirectionLookup {
    std::string_view Type, Method;
    int Generic, Params;
  };
  /// Orders keys and look-ups alike (as RedirectionKey's own order does).
  struct RedirectionOrder {
    using is_transparent = void;
    static std::tuple<std::string_view, std::string_view, int, int> Tie(const RedirectionKey& k) {
      return {k.Type, k.Method, k.Generic, k.Params};
    }
    static std::tuple<std::string_view, std::string_view, int, int> Tie(const RedirectionLookup& k) {
      return {k.Type, k.Method, k.Generic, k.Params};
    }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return Tie(a) < Tie(b);
    }
  };

  static void* LuaAllocate(void* ud, void* ptr, size_t oldSize, size_t newSize);
  static int LuaMessageHandler(lua_State* L);
  void* Allocate(void* ptr, size_t oldSize, size_t newSize);
  void OpenState();
  void ReadAssembly(Stream& assembly, Stream* symbols);
  void CollectTypes();
  [[noreturn]] void ThrowCallError(int status);
  /// The same for the error object on top of `L`.
  [[noreturn]] void ThrowCallError(lua_State* L, int status);
  const RedirectionHandler* FindRedirection(std::string_view type, std::string_view method, int generic,
                                           int params) const;
  ValueTypeBinder* BinderFor(const reflect::TypeRef& type) const;

  DomainSettings m_settings;
  std::shared_ptr<detail::StateLife> m_life;
  lua_State* m_state = nullptr;
  size_t m_allocated = 0;
  bool m_loaded = false;
  bool m_hasSymbols = false;
  std::string m_lastTrace;

  std::vector<std::unique_ptr<ScriptType>> m_types;
  std::vector<const ScriptType*> m_typeList;
  std::map<std::string, const ScriptType*, std::less<>> m_byName;
  std::unordered_map<const void*, const ScriptType*> m_byInstanceMeta;
  std::unordered_map<const void*, const ScriptType*> m_byClassTable;

  std::vector<CrossBindingAdaptor> m_adaptors;
  std::map<RedirectionKey, RedirectionHandler, RedirectionOrder> m_redirections;
  std::map<std::type_index, std::unique_ptr<ValueTypeBinder>> m_binders;
  DelegateManager m_delegates;
  std::unique_ptr<detail::Bindings> m_bindings;
};

// Opening a context is inline, like the rest of its steps (invocation.h).
inline InvocationContext::InvocationContext(AppDomain& domain, lua_State* L, const ScriptMethod& method)
    : m_domain(&domain), m_state(L), m_method(&method), m_base(lua_gettop(L)) {
  domain.m_life->DrainPending();
  // Opened from the frame loop, the context uses the handler the domain
  // keeps at the bottom of the stack; inside a script's call into the host,
  // where slot 1 is the running C function's, it pushes its own.
  if (lua_tocfunction(L, 1) == &AppDomain::LuaMessageHandler) {
    m_handler = 1;
    m_function = m_base + 1;
  } else {
    lua_pushcfunction(L, &AppDomain::LuaMessageHandler);
    m_handler = m_base + 1;
    m_function = m_base + 2;
  }
  method.Push(L);
}

inline InvocationContext AppDomain::BeginInvoke(const ScriptMethod& method) {
  return InvocationContext(*this, m_state, method);
}

}  // namespace quillrun
