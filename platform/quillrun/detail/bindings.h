// Host types in Lua: namespaces and type tables by full name, objects and
// structs as userdata, values in both directions.
#pragma once
#include <lua.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "platform/quillrun/registrations.h"
#include "platform/reflect/type_info.h"
#include "platform/reflect/value.h"

namespace quillrun {
class AppDomain;
class ScriptType;
}

namespace engine {
class Object;
}

namespace quillrun::detail {

/// Userdata body of a host object or a struct without a binder. Made only
/// by Bindings::PushBox, which finds the pointers once.
struct HostBox {
  reflect::Value Value;
  const reflect::TypeInfo* Info;         // null for unregistered types
  void* Raw = nullptr;  // the object or struct as its held type
  // The same as an engine object, if it is one; looked for again after a
  // type registers (a base registered late may make it one).
  mutable const engine::Object* Engine = nullptr;
  mutable std::uint64_t EngineLookedUp = 0;  // the registry generation of the look-up
  /// An engine object the engine has destroyed.
  bool Destroyed() const;
  bool DestroyedAfterLookUp() const;
};

/// The parameter types whose values convert from Lua without the general
/// path (ToPlain), found once per parameter (PlainKindOf).
enum class PlainKind : std::uint8_t { None, Bool, Integer, Double };
PlainKind PlainKindOf(const reflect::TypeRef& type);

/// The one member look-up behind every read and write from Lua: a property
/// of that name, else a field.
struct Member {
  const reflect::PropertyInfo* Property = nullptr;
  const reflect::FieldInfo* Field = nullptr;
  PlainKind Plain = PlainKind::None;  // of Type(), once kept
  explicit operator bool() const { return Property != nullptr || Field != nullptr; }
  const reflect::TypeRef& Type() const { return Property ? Property->Type() : Field->Type(); }
  const reflect::TypeInfo& DeclaringType() const {
    return Property ? Property->DeclaringType() : Field->DeclaringType();
  }
  bool CanWrite() const { return Property ? Property->CanWrite() : !Field->IsReadOnly(); }
  reflect::Value Get(const reflect::Value& self) const { return Property ? Property->Get(self) : Field->Get(self); }
  void Set(const reflect::Value& self, const reflect::Value& v) const {
    if (Property) Property->Set(self, v);
    else Field->Set(self, v);
  }
};

class Bindings {
 public:
  explicit Bindings(AppDomain& domain) : m_domain(domain) {}
  static Bindings& Of(lua_State* L);

  /// Global lookup of host namespaces and types, quill.alive, quill.host,
  /// and the class facility's host-base lookup (into the table at `internal`).
  void Install(lua_State* L, int internal);

  void Push(lua_State* L, const reflect::Value& value);
  /// Pushes a new box holding `value` (an object or a struct without a
  /// binder) with the metatable of its type.
  HostBox& PushBox(lua_State* L, const reflect::Value& value);
  reflect::Value ToValue(lua_State* L, int index);
  /// Converts for a parameter of type `type`, raising a Lua argument error
  /// ("bad argument #arg to 'function' (X expected, got Y)") when it cannot.
  /// With `lend`, for a parameter the call only reads (TakesAsInput), a
  /// boxed struct is lent to the call instead of copied; the box on the Lua
  /// stack outlives the call.
  reflect::Value ToParameter(lua_State* L, int index, const reflect::TypeRef& type, int arg,
                             std::string_view function, bool lend = false);

  /// The __index of a host type's table: its static members, enumerators,
  /// methods and nested types. Binders' static tables fall back to it, so a
  /// reflected static they do not redirect stays reachable.
  static int IndexTypeTable(lua_State* L);
  /// Pushes the table standing for a host type (statics, enums, constructor).
  void PushTypeTable(lua_State* L, const reflect::TypeInfo& type);
  /// The host type whose table is at `index`, or null.
  const reflect::TypeInfo* HostTypeAt(lua_State* L, int index);
  /// The script type whose class table is at `index`, or null.
  const ScriptType* ScriptTypeAt(lua_State* L, int index);
  /// The box of a host object or unbound struct at `index`, or null.
  HostBox* BoxAt(lua_State* L, int index);
  /// Whether the value at `index` may stand for the callable type `type`: a
  /// function declared with quill.delegate must match its parameter types;
  /// anything else is for ToParameter to judge.
  bool SignatureFits(lua_State* L, int index, const reflect::TypeRef& type);

  /// The host-side object of the script instance at `instance`; `present`
  /// tells whether one was ever set (a weakly held one may be gone).
  reflect::Value HostObjectOf(lua_State* L, int instance, bool* present = nullptr);
  void SetHostObjectOf(lua_State* L, int instance, const reflect::Value& object);

  /// Makes the table at `table` the static table of `type` (binders).
  void RegisterStatics(lua_State* L, const reflect::TypeInfo& type, int table);
  const RedirectionHandler* FindRedirection(std::string_view type, std::string_view method, int generic,
                                           int params) const;
  bool HasRedirections(const reflect::TypeInfo& info, std::string_view method) const;
  /// Whether a redirection of `method` on `info` or a base takes type
  /// arguments, which only the values of a call can tell apart.
  bool HasGenericRedirections(const reflect::TypeInfo& info, std::string_view method) const;
  /// A redirection with the names it is registered under, which live as
  /// long as the domain.
  struct FoundRedirection {
    const RedirectionHandler* Handler = nullptr;
    const std::string* Method = nullptr;
  };
  FoundRedirection FindRedirectionEntry(std::string_view type, std::string_view method, int generic,
                                        int params) const;

  /// Drops the static table of a type (after its binder is removed).
  void ForgetStatics(const reflect::TypeRef& type);
  /// Stores the value on top of the stack at a global path ("Engine.Vector3")
  /// and pops it; nil removes it.
  void SetGlobalPath(lua_State* L, std::string_view path);

  /// "Transform", "number", "nil", a script type's name: how argument errors
  /// describe the value at `index`.
  std::string Describe(lua_State* L, int index);

  AppDomain& Domain() { return m_domain; }
  /// The binder of a value type, or null.
  ValueTypeBinder* BinderFor(const reflect::TypeRef& type) const;

  /// What cached look-ups (method closures, the member caches of object
  /// metatables) compare against: it moves on when a redirection or a host
  /// type is registered, which may change what a name resolves to.
  std::uint64_t Generation() const { return m_generation + reflect::RegistryGeneration(); }
  void Invalidate() { ++m_generation; }
  /// A stable home for a member found once, for caches that keep a pointer
  /// to it.
  const Member* Keep(const Member& member) {
    Member& kept = m_kept.emplace_back(member);
    kept.Plain = PlainKindOf(kept.Type());
    return &kept;
  }

  /// The arguments of one call from Lua into host code, converted into
  /// values kept from call to call: one set of kKeptArgs for each depth of
  /// nested calls, so that a text argument (a type named by text, an asset
  /// address) reuses the storage of the text before it in its slot. Leaving
  /// lets go of what the values hold.
  static constexpr int kKeptArgs = 8;
  class KeptArgs {
   public:
    explicit KeptArgs(Bindings& b);
    ~KeptArgs();
    KeptArgs(const KeptArgs&) = delete;
    KeptArgs& operator=(const KeptArgs&) = delete;

    /// Appends the value `make` returns (at most kKeptArgs in all).
    template <class F>
    void Make(F&& make) {
      m_slots[m_count] = make();
      ++m_count;
    }
    void Add(reflect::Value value) { Make([&] { return std::move(value); }); }
    /// Appends the string at `index` as a String, in the slot's own storage.
    void AddText(lua_State* L, int index);
    /// Appends the value at `index` as ToValue reads it.
    void AddValue(lua_State* L, int index);
    reflect::Value& At(int i) { return m_slots[i]; }
    std::span<reflect::Value> Span() { return {m_slots, static_cast<size_t>(m_count)}; }

   private:
    Bindings& m_bindings;
    reflect::Value* m_slots;
    std::string* m_texts;  // the storage of each slot's last text, while it holds none
    int m_count = 0;
  };

 private:
  AppDomain& m_domain;
  std::uint64_t m_generation = 0;
  std::deque<Member> m_kept;
  struct KeptSet {
    std::array<reflect::Value, kKeptArgs> Values;
    std::array<std::string, kKeptArgs> Texts;
  };
  std::deque<KeptSet> m_keptArgs;
  int m_keptDepth = 0;
};

/// The short name a Lua-style message uses for a parameter type.
std::string ExpectedName(const reflect::TypeRef& type);

}  // namespace quillrun::detail
