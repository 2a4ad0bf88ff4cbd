// Values across the boundary: host values pushed into Lua and Lua values
// read back for the host, with Lua-style argument errors.
#include <memory>
#include <new>

#include "platform/engine/object.h"

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/binding_internals.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/state.h"
#include "platform/reflect/convert.h"

namespace quillrun::detail {

// Carries values between the host and Lua. Push turns a host value into a Lua one; ToValue reads a
// Lua value by its own type, and ToParameter reads it against a wanted type and raises an argument
// error, worded by ExpectedName and Describe, when it does not fit. Host objects and structs
// without a binder travel in boxes, with a cache that keeps one userdata per object. KeptArgs
// reuses argument storage between calls, and the host-object table ties a script instance to the
// host object that stands in for it.
std::string ExpectedName(const reflect::TypeRef& type) {
  switch (type.ValueKind()) {
    case reflect::Kind::Bool: return "boolean";
    case reflect::Kind::Int:
    case reflect::Kind::UInt:
    case reflect::Kind::Double:
    case reflect::Kind::Enum: return "number";
    case reflect::Kind::String: return "string";
    case reflect::Kind::Array: return "table";
    case reflect::Kind::Function: return "function";
    case reflect::Kind::Type: return "type";
    // A type with an element, such as a shared pointer, is named after the element, so the message
    // shows the class and not the pointer around it.
    case reflect::Kind::Object: return std::string(ShortName(type.Element() ? type.Element()->Name() : type.Name()));
    case reflect::Kind::Struct: return std::string(ShortName(type.Name()));
    default: return "value";
  }
}

// Tells whether values of a type can be read as a bare boolean, integer or double. Strings,
// objects, structs and the any type give None and leave the value to the general conversion, as
// SetMemberOf does through ToParameter. Enums count as integers because they cross the boundary as
// numbers.
PlainKind PlainKindOf(const reflect::TypeRef& type) {
  if (type.IsAny()) return PlainKind::None;
  switch (type.ValueKind()) {
    case reflect::Kind::Bool: return PlainKind::Bool;
    case reflect::Kind::Int:
    case reflect::Kind::UInt:
    case reflect::Kind::Enum: return PlainKind::Integer;
    case reflect::Kind::Double: return PlainKind::Double;
    default: return PlainKind::None;
  }
}

// Names a value for error messages, from the most specific answer to the least: boxed host object,
// script type, declared function, bound value type, and last Lua's own type name. A box is asked
// whether its object is destroyed, so a stale reference reads as "destroyed Thing" and not as a
// plain type mismatch.
std::string Bindings::Describe(lua_State* L, int index) {
  if (HostBox* box = BoxAt(L, index)) {
    const std::string name(box->Info ? ShortName(box->Info->FullName()) : "host object");
    return box->Destroyed() ? "destroyed " + name : name;
  }
  if (const ScriptType* type = m_domain.TypeOfValue(L, index)) return std::string(type->Name());
  if (luaL_testudata(L, index, kTypedFunctionMeta) != nullptr) return "declared function";
  if (lua_type(L, index) == LUA_TUSERDATA) {
    // Bound value types have no box to ask, so each binder tries to read the userdata, and the
    // first that succeeds gives the name.
    for (const auto& [cpp, binder] : m_domain.m_binders) {
      reflect::Value out;
      if (binder->Read(L, index, out)) return std::string(ShortName(binder->Type().Name()));
    }
  }
  return luaL_typename(L, index);
}

void Bindings::Push(lua_State* L, const reflect::Value& value) {
  using reflect::Kind;
  switch (value.GetKind()) {
    case Kind::Nil: lua_pushnil(L); return;
    case Kind::Bool: lua_pushboolean(L, value.AsBool()); return;
    case Kind::Int: lua_pushinteger(L, value.AsInt()); return;
    case Kind::UInt: lua_pushinteger(L, static_cast<lua_Integer>(value.AsUInt())); return;
    case Kind::Double: lua_pushnumber(L, value.AsDouble()); return;
    case Kind::String: {
      const std::string& s = value.AsString();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    // An enum crosses as a bare integer, so ToValue reads it back as an Int without its enum type.
    case Kind::Enum: lua_pushinteger(L, reflect::EnumNumberOf(value, *value.HeldType())); return;
    case Kind::Array: {
      const auto items = value.AsArray();
      lua_createtable(L, static_cast<int>(items.size()), 0);
      for (size_t i = 0; i < items.size(); ++i) {
        Push(L, items[i]);
        // Lua sequences start at 1: item 0 goes to index 1. The call pops the item, which leaves
        // the table on top for the next round.
        lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
      }
      return;
    }
    case Kind::Function: {
      void* memory = lua_newuserdatauv(L, sizeof(FunctionBox), 0);
      // Lua hands out raw memory, so the box is built in place. The metatable follows only
      // afterwards, so that its __gc cannot meet a box that was not constructed.
      new (memory) FunctionBox{value.AsCallable()};
      lua_rawgetp(L, LUA_REGISTRYINDEX, &kFunctionMeta);
      lua_setmetatable(L, -2);
      return;
    }
    case Kind::Type: PushTypeTable(L, value.AsType()); return;
    case Kind::Struct:
      if (ValueTypeBinder* binder = m_domain.BinderFor(*value.HeldType())) {
        binder->Push(L, value);
        return;
      }
      break;
    case Kind::Object: {
      // A script object goes back as itself and not in a box, so a script gets its own instance
      // again after a trip through the host.
      if (auto script = value.AsObject<ScriptObject>()) {
        script->Push(L);
        return;
      }
      // This comes before the cache look-up, so a destroyed object arrives as nil even when a box
      // for it is still cached.
      if (IsDestroyedEngineObject(value)) {
        lua_pushnil(L);
        return;
      }
      // One userdata per host object while Lua holds it, so == and table
      // keys work on identity.
      void* identity = value.SharedObject().get();
      lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCache);
      if (lua_rawgetp(L, -1, identity) == LUA_TUSERDATA) {
        // Same address, same type: the same object (a subobject of another
        // type at that address gets a userdata of its own).
        if (HostBox* cached = BoxAt(L, -1); cached != nullptr && cached->Info == value.HeldInfo()) {
          lua_remove(L, -2);
          return;
        }
      }
      // Drops the missing or unsuitable entry and leaves the cache table on the stack. The new box
      // is then stored under the address, replacing what was there, and the table is removed from
      // beneath it so that one value remains.
      lua_pop(L, 1);
      PushBox(L, value);
      lua_pushvalue(L, -1);
      lua_rawsetp(L, -3, identity);
      lua_remove(L, -2);
      return;
    }
  }
  // Structs without a binder: a boxed copy.
  PushBox(L, value);
}

// Reads by what the Lua value is, without a wanted type. Nil, an absent argument and userdata of
// an unknown kind all give an empty Value, so a caller that must tell them apart has to look at
// the Lua type itself. The index is made absolute because the nested reads push onto the stack.
reflect::Value Bindings::ToValue(lua_State* L, int index) {
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE: return {};
    case LUA_TBOOLEAN: return reflect::Value::Bool(lua_toboolean(L, index));
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) return reflect::Value::Int(lua_tointeger(L, index));
      return reflect::Value::Double(lua_tonumber(L, index));
    case LUA_TSTRING: {
      size_t size = 0;
      const char* text = lua_tolstring(L, index, &size);
      return reflect::Value::String(std::string(text, size));
    }
    case LUA_TFUNCTION: return m_domain.DelegateAt(L, index).AsCallable();
    case LUA_TTABLE: {
      // The special tables are recognised first: a script instance, a host type and a script class
      // are tables too and would otherwise be read as arrays.
      if (ScriptObject object = m_domain.ObjectAt(L, index))
        return reflect::Value::Object(std::make_shared<ScriptObject>(std::move(object)));
      if (const reflect::TypeInfo* type = HostTypeAt(L, index)) return reflect::Value::Type(*type);
      if (const ScriptType* type = ScriptTypeAt(L, index))
        return reflect::Value::Object(std::shared_ptr<const ScriptType>(std::shared_ptr<const ScriptType>{}, type));
      // Only the sequence part is read: {1, 2, x = 3} becomes an array of two items, and x is
      // dropped.
      std::vector<reflect::Value> items;
      const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
      for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        items.push_back(ToValue(L, -1));
        lua_pop(L, 1);
      }
      return reflect::Value::Array(std::move(items));
    }
    case LUA_TUSERDATA: {
      for (const auto& [cpp, binder] : m_domain.m_binders) {
        reflect::Value out;
        if (binder->Read(L, index, out)) return out;
      }
      // A destroyed object reads as an empty Value, which matches Push handing it out as nil.
      if (HostBox* box = BoxAt(L, index)) return box->Destroyed() ? reflect::Value() : box->Value;
      if (auto* fn = static_cast<FunctionBox*>(luaL_testudata(L, index, "quillrun.function")))
        return reflect::Value::Callable(fn->Fn);
      // A declared function wraps a Lua function. The inner one is pushed just long enough to make
      // its delegate; the declared parameter types do not travel with the result, so SignatureFits
      // has to run before this.
      if (auto* typed = static_cast<TypedFunctionBox*>(luaL_testudata(L, index, kTypedFunctionMeta))) {
        typed->Function.Push(L);
        reflect::Value fn = m_domain.DelegateAt(L, -1).AsCallable();
        lua_pop(L, 1);
        return fn;
      }
      return {};
    }
    default: return {};
  }
}

// Takes the argument set that belongs to the current call depth, so a host call made from within
// another does not overwrite the outer arguments. A set is added only when the depth reaches their
// number: with two sets, depth 2 makes a third. Objects must be destroyed in the reverse order of
// their making, since the depth is a plain counter.
Bindings::KeptArgs::KeptArgs(Bindings& b) : m_bindings(b) {
  if (b.m_keptDepth == static_cast<int>(b.m_keptArgs.size())) b.m_keptArgs.emplace_back();
  KeptSet& set = b.m_keptArgs[static_cast<size_t>(b.m_keptDepth++)];
  m_slots = set.Values.data();
  m_texts = set.Texts.data();
}

Bindings::KeptArgs::~KeptArgs() {
  // A long text is let go: one text of a megabyte should not stay behind
  // for as long as the domain lives.
  constexpr size_t kKeptText = 256;
  // Strings move back into their text buffers so that the next call can reuse the capacity. Other
  // values are cleared at once, or a kept slot would hold on to a host object after the call.
  for (int i = 0; i < m_count; ++i) {
    if (m_slots[i].TakeString(m_texts[i])) {
      if (m_texts[i].size() > kKeptText) m_texts[i] = std::string();
    } else {
      m_slots[i] = reflect::Value();
    }
  }
  --m_bindings.m_keptDepth;
}

// The value at index must be a string already, as lua_tolstring gives null for a table or nil. The
// text is copied into the kept buffer, and the buffer is then moved into the slot; the destructor
// brings it back. Passing the size keeps embedded zero bytes.
void Bindings::KeptArgs::AddText(lua_State* L, int index) {
  size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  std::string& storage = m_texts[m_count];
  storage.assign(text, size);
  m_slots[m_count] = reflect::Value::String(std::move(storage));
  ++m_count;
}

void Bindings::KeptArgs::AddValue(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) AddText(L, index);
  else Make([&] { return m_bindings.ToValue(L, index); });
}

// Compares the parameters a script declared for its function with those the host type wants. A
// function without a declaration fits, and so does a host parameter of type reflect::Function.
// Otherwise the counts must agree and the types must match in order; the return type is not
// compared.
bool Bindings::SignatureFits(lua_State* L, int index, const reflect::TypeRef& type) {
  const auto* typed = static_cast<TypedFunctionBox*>(luaL_testudata(L, index, kTypedFunctionMeta));
  if (typed == nullptr || type.Cpp() == typeid(reflect::Function)) return true;
  const std::span<const reflect::TypeRef* const> params = type.Params();
  if (params.size() != typed->Params.size()) return false;
  for (size_t i = 0; i < params.size(); ++i) {
    const reflect::TypeRef& want = *params[i];
    const reflect::TypeRef& declared = *typed->Params[i];
    // A simple type's name stands for every C++ form of it (string and
    // string_view, int32_t and int).
    const bool sameSimple = want.Simple() != reflect::SimpleType::None && want.Simple() != reflect::SimpleType::Enum &&
                            want.Simple() == declared.Simple();
    if (want.Cpp() != declared.Cpp() && !sameSimple) return false;
  }
  return true;
}

// Raises the error and does not return, which is why the fail lambda in ToParameter needs no
// return statement. The number in the message is arg, while index is the stack slot that is
// described; 0 means they are the same. A number given for a Bool has the detail "boolean
// expected, got number".
void ArgError(lua_State* L, int arg, std::string_view function, std::string_view expected, int index) {
  if (index == 0) index = arg;
  const std::string detail = std::string(expected) + " expected, got " + Bindings::Of(L).Describe(L, index);
  RaiseError(L, reflect::BadArgumentText(arg, function, detail));
}

// Checks the Lua type strictly before it converts, so Lua's own coercions do not apply: the string
// "5" is refused for a number, and 0 is refused for a boolean.
reflect::Value Bindings::ToParameter(lua_State* L, int index, const reflect::TypeRef& type, int arg,
                                     std::string_view function, bool lend) {
  using reflect::Kind;
  if (type.IsAny()) return ToValue(L, index);
  auto fail = [&]() -> reflect::Value { ArgError(L, arg, function, ExpectedName(type), index); };
  const int lt = lua_type(L, index);
  switch (type.ValueKind()) {
    case Kind::Bool:
      if (lt != LUA_TBOOLEAN) return fail();
      return reflect::Value::Bool(lua_toboolean(L, index));
    case Kind::Int:
    case Kind::UInt:
    case Kind::Enum:
      if (lt != LUA_TNUMBER) return fail();
      // A float such as 2.5 is passed on as a Double even for an integer or enum parameter;
      // nothing is rounded or range-checked at this step.
      if (lua_isinteger(L, index)) return reflect::Value::Int(lua_tointeger(L, index));
      return reflect::Value::Double(lua_tonumber(L, index));
    case Kind::Double:
      if (lt != LUA_TNUMBER) return fail();
      return reflect::Value::Double(lua_tonumber(L, index));
    case Kind::String:
      if (lt != LUA_TSTRING) return fail();
      return ToValue(L, index);
    case Kind::Function: {
      // Nil is accepted and gives an empty Value, so a script can pass no callback.
      if (lt == LUA_TNIL) return {};
      const bool typed = luaL_testudata(L, index, kTypedFunctionMeta) != nullptr;
      if (typed && !SignatureFits(L, index, type)) return fail();
      if (lt == LUA_TFUNCTION || typed) {
        if (type.Cpp() != typeid(reflect::Function)) {
          // The delegate error leaves the catch block as text and is raised afterwards, once the
          // exception object is gone. An empty string means the type can be converted.
          const std::string error = Protect(L, [&] {
            try {
              m_domain.Delegates().CheckConvertible(type);
            } catch (const DelegateError& e) {
              return std::string(e.what());
            }
            return std::string();
          });
          if (!error.empty()) RaiseError(L, reflect::BadArgumentText(arg, function, error));
        }
        return ToValue(L, index);
      }
      if (luaL_testudata(L, index, "quillrun.function")) return ToValue(L, index);
      return fail();
    }
    case Kind::Array:
      // Script instances are tables as well; the type check keeps them from being read as arrays.
      if (lt != LUA_TTABLE || m_domain.TypeOfValue(L, index) != nullptr) return fail();
      return ToValue(L, index);
    case Kind::Type: {
      reflect::Value v = ToValue(L, index);
      if (v.GetKind() != Kind::Type) return fail();
      return v;
    }
    case Kind::Object:
    case Kind::Struct: {
      // A class taken by reference reads as a struct type, and a host object
      // may stand there as well as a struct value: what counts is that the
      // value is (or derives from) the class. A parameter held by shared
      // pointer takes objects only.
      const reflect::TypeRef& target = type.Element() ? *type.Element() : type;
      if (type.ValueKind() == Kind::Struct && lt == LUA_TUSERDATA) {
        // The type's own bound value, read as ToValue would find it.
        if (ValueTypeBinder* binder = BinderFor(type)) {
          reflect::Value bound;
          if (binder->Read(L, index, bound)) return bound;
        }
        if (lend) {
          if (HostBox* box = BoxAt(L, index);
              box != nullptr && box->Value.GetKind() == Kind::Struct && box->Value.PointerTo(target) != nullptr)
            return box->Value.Borrow();
        }
      }
      reflect::Value v = ToValue(L, index);
      const bool kindFits = v.GetKind() == Kind::Object || (type.ValueKind() == Kind::Struct && v.GetKind() == Kind::Struct);
      if (kindFits && v.PointerTo(target) != nullptr) return v;
      // A script instance stands in for its host base through its adaptor.
      if (auto script = v.AsObject<ScriptObject>()) {
        // The adaptor's factory is host code.
        reflect::Value host = Protect(L, [&] { return script->HostObject(); });
        if (!host.IsNil() && host.PointerTo(target) != nullptr) return host;
      }
      return fail();
    }
    default: return ToValue(L, index);
  }
}

namespace {

// A host-side object the engine owns (a component adaptor on a scene
// object) is held weakly: the adaptor holds its script instance, so a strong
// hold here would keep both alive until the domain closes.
struct WeakHost {
  std::weak_ptr<void> Object;
  // The weak pointer is untyped, so the type is kept next to it to rebuild a typed Value in
  // HostObjectOf.
  const reflect::TypeRef* Type;
};

// Lua frees only the memory block. The destructor has to run by hand to release the weak
// reference.
int GcWeakHost(lua_State* L) {
  static_cast<WeakHost*>(lua_touserdata(L, 1))->~WeakHost();
  return 0;
}

}  // namespace

ValueTypeBinder* Bindings::BinderFor(const reflect::TypeRef& type) const { return m_domain.BinderFor(type); }

// Finds the host object recorded for a script instance. An empty result has two meanings, which
// present tells apart: false means nothing was recorded, true means there is an entry whose object
// has since died.
reflect::Value Bindings::HostObjectOf(lua_State* L, int instance, bool* present) {
  instance = lua_absindex(L, instance);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kHostOf);
  lua_pushvalue(L, instance);
  lua_rawget(L, -2);
  if (present != nullptr) *present = !lua_isnil(L, -1);
  reflect::Value v;
  if (HostBox* box = BoxAt(L, -1)) {
    v = box->Value;
  } else if (auto* weak = static_cast<WeakHost*>(luaL_testudata(L, -1, "quillrun.weakhost"))) {
    if (std::shared_ptr<void> object = weak->Object.lock()) v = reflect::Value::Object(std::move(object), *weak->Type);
  }
  // Pops the entry and the table. The value was copied out before, so it no longer depends on the
  // userdata.
  lua_pop(L, 2);
  return v;
}

// Records, replaces or, with an empty object, removes the host object of an instance. Engine
// objects are held weakly and others by a box that shares in the value.
void Bindings::SetHostObjectOf(lua_State* L, int instance, const reflect::Value& object) {
  instance = lua_absindex(L, instance);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kHostOf);
  lua_pushvalue(L, instance);
  if (object.IsNil()) {
    lua_pushnil(L);
  } else if (object.GetKind() == reflect::Kind::Object &&
             object.PointerTo(reflect::TypeOf<engine::Object>()) != nullptr) {
    void* memory = lua_newuserdatauv(L, sizeof(WeakHost), 0);
    new (memory) WeakHost{object.SharedObject(), object.HeldType()};
    // The call returns nonzero only when it creates the metatable, so the fields are set once per
    // state. It leaves the metatable on the stack in either case.
    if (luaL_newmetatable(L, "quillrun.weakhost")) {
      lua_pushcfunction(L, GcWeakHost);
      lua_setfield(L, -2, "__gc");
      HideMetatable(L, -1, "host object");
    }
    lua_setmetatable(L, -2);
  } else {
    PushBox(L, object);
  }
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace quillrun::detail
