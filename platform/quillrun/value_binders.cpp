// Vector2, Vector3 and Quaternion kept unboxed in Lua: each value is a small
// userdata holding the engine struct itself, and its operators run natively
// in metamethods, without the registry's generic call path.
#include <cstring>
#include <new>

#include "platform/engine/quaternion.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/state.h"

namespace quillrun {
namespace {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// Each bound type's metatable, reached without a registry lookup: every
// metamethod and static function carries it as upvalue 1.
template <class T>
T* Test(lua_State* L, int index) {
  // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
  // stack as it was.
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  // Types are told apart by the identity of their metatable, so the answer is right only inside a
  // closure whose upvalue 1 is the metatable of T.
  const bool same = lua_rawequal(L, -1, lua_upvalueindex(1));
  // Popped before index is used again, so that a negative index still names the same slot.
  lua_pop(L, 1);
  return same ? static_cast<T*>(lua_touserdata(L, index)) : nullptr;
}

// The struct is built in memory Lua owns and frees. Register sets no __gc itself, so a T that
// needed its destructor run would need one added. meta must be an absolute index or an upvalue
// index: the userdata is pushed first, so -1 would name the userdata instead of the metatable.
template <class T>
void PushNew(lua_State* L, const T& value, int meta) {
  void* memory = lua_newuserdatauv(L, sizeof(T), 0);
  new (memory) T(value);
  lua_pushvalue(L, meta);
  lua_setmetatable(L, -2);
}

// For results of the closure's own type only, as upvalue 1 decides what the new userdata counts
// as.
template <class T>
void PushSame(lua_State* L, const T& value) { PushNew(L, value, lua_upvalueindex(1)); }

// A newly bound type needs its own specialization, because Register joins this name to a
// std::string, which must not be given a null pointer.
template <class T>
const char* kName = nullptr;
template <> const char* kName<Vector2> = "Vector2";
template <> const char* kName<Vector3> = "Vector3";
template <> const char* kName<Quaternion> = "Quaternion";

template <class T>
T& Check(lua_State* L, int index, const char* function) {
  T* p = Test<T>(L, index);
  // p is dereferenced on the next line, so this relies on ArgError raising an error and not
  // returning.
  if (p == nullptr) detail::ArgError(L, index, function, kName<T>);
  return *p;
}

// lua_tonumberx also takes strings that read as numbers, so "2.5" passes as 2.5. Lua's double is
// narrowed to float, so 0.1 reads back from a component as about 0.100000001.
float Number(lua_State* L, int index, const char* function) {
  int ok = 0;
  const lua_Number n = lua_tonumberx(L, index, &ok);
  if (!ok) detail::ArgError(L, index, function, "number");
  return static_cast<float>(n);
}

// ---- shared vector operations -------------------------------------------------

template <class V>
int Add(lua_State* L) {
  // Lua takes the metamethod of the first operand that has one, so Vector2 + Vector3 lands in the
  // Vector2 version and is refused at argument 2.
  PushSame(L, Check<V>(L, 1, "op_Addition") + Check<V>(L, 2, "op_Addition"));
  return 1;
}
template <class V>
int Sub(lua_State* L) {
  PushSame(L, Check<V>(L, 1, "op_Subtraction") - Check<V>(L, 2, "op_Subtraction"));
  return 1;
}
template <class V>
int Mul(lua_State* L) {
  // Lua passes operands in the order they are written, so v * 2 has the vector first and 2 * v has
  // it second. Test is used here because a number in first place is no error. Once the first
  // operand is a vector the second must be a number, so v * v is refused.
  if (V* a = Test<V>(L, 1)) PushSame(L, *a * Number(L, 2, "op_Multiply"));
  else PushSame(L, Number(L, 1, "op_Multiply") * Check<V>(L, 2, "op_Multiply"));
  return 1;
}
template <class V>
int Div(lua_State* L) {
  PushSame(L, Check<V>(L, 1, "op_Division") / Number(L, 2, "op_Division"));
  return 1;
}
template <class V>
int Unm(lua_State* L) {
  // Lua passes the operand of a unary minus twice; the second copy is ignored.
  PushSame(L, -Check<V>(L, 1, "op_UnaryNegation"));
  return 1;
}
template <class T>
int Eq(lua_State* L) {
  // Test and not Check: comparing with a userdata of another type gives false instead of raising
  // an error.
  T* a = Test<T>(L, 1);
  T* b = Test<T>(L, 2);
  lua_pushboolean(L, a && b && *a == *b);
  return 1;
}
// Serves both Vector3.Dot(a, b) and a:Dot(b), since either way a is argument 1 and b is argument
// 2.
template <class V>
int Dot(lua_State* L) {
  lua_pushnumber(L, V::Dot(Check<V>(L, 1, "Dot"), Check<V>(L, 2, "Dot")));
  return 1;
}
template <class V>
int Distance(lua_State* L) {
  lua_pushnumber(L, V::Distance(Check<V>(L, 1, "Distance"), Check<V>(L, 2, "Distance")));
  return 1;
}
int Cross(lua_State* L) {
  PushSame(L, Vector3::Cross(Check<Vector3>(L, 1, "Cross"), Check<Vector3>(L, 2, "Cross")));
  return 1;
}

template <class T>
int ToString(lua_State* L) {
  const T& v = Check<T>(L, 1, "ToString");
  // snprintf cuts longer text to 95 characters and the terminator. Ordinary values fit easily, as
  // in (1.00, 2.50, 0.00), but a float near 3.4e38 takes 39 digits before the point, so three of
  // those are cut short.
  char text[96];
  if constexpr (std::is_same_v<T, Vector2>) std::snprintf(text, sizeof text, "(%.2f, %.2f)", v.x, v.y);
  else if constexpr (std::is_same_v<T, Vector3>) std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  else std::snprintf(text, sizeof text, "(%.5f, %.5f, %.5f, %.5f)", v.x, v.y, v.z, v.w);
  lua_pushstring(L, text);
  return 1;
}

// Component access by one-letter key; everything else from the methods
// table (upvalue 2) or the computed properties.
template <class T>
float* Component(T& v, const char* key, size_t size) {
  // The length is tested first, so "xy" or an empty key is never taken for a component.
  if (size != 1) return nullptr;
  switch (key[0]) {
    case 'x': return &v.x;
    case 'y': return &v.y;
    // The choice is made at compile time because v.z would not compile for Vector2; there the key
    // "z" counts as unknown.
    case 'z': if constexpr (!std::is_same_v<T, Vector2>) return &v.z; else return nullptr;
    case 'w': if constexpr (std::is_same_v<T, Quaternion>) return &v.w; else return nullptr;
    default: return nullptr;
  }
}

template <class T>
int Index(lua_State* L) {
  T& v = Check<T>(L, 1, "__index");
  size_t size = 0;
  // A number key is converted to text in its stack slot, so v[1] goes on as the key "1". Other key
  // types give null, and the read yields nil.
  const char* key = lua_tolstring(L, 2, &size);
  if (key == nullptr) return 0;
  if (float* c = Component(v, key, size)) {
    lua_pushnumber(L, *c);
    return 1;
  }
  if constexpr (std::is_same_v<T, Quaternion>) {
    if (std::strcmp(key, "eulerAngles") == 0) {
      // PushSame would mark this Vector3 as a Quaternion, and Component would then read a w that
      // it does not have.
      PushNew(L, v.EulerAngles(), lua_upvalueindex(3));  // Vector3's metatable
      return 1;
    }
  } else {
    if (std::strcmp(key, "magnitude") == 0) {
      lua_pushnumber(L, v.Magnitude());
      return 1;
    }
    if (std::strcmp(key, "sqrMagnitude") == 0) {
      lua_pushnumber(L, v.SqrMagnitude());
      return 1;
    }
    if (std::strcmp(key, "normalized") == 0) {
      PushSame(L, v.Normalized());
      return 1;
    }
  }
  // A raw lookup, so a name that is neither a component, a computed property nor a method reads as
  // nil and raises no error.
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));
  return 1;
}

template <class T>
int NewIndex(lua_State* L) {
  // A reference, not a copy: the write lands in the userdata itself. After b = a, setting b.x = 5
  // makes a.x 5 as well.
  T& v = Check<T>(L, 1, "__newindex");
  size_t size = 0;
  const char* key = luaL_checklstring(L, 2, &size);
  float* c = Component(v, key, size);
  // Computed properties end here too: magnitude can be read through Index but not assigned.
  if (c == nullptr) detail::RaiseError(L, std::string(kName<T>) + " has no writable member '" + key + "'");
  *c = Number(L, 3, "__newindex");
  return 0;
}

// Without arguments each constructor gives the zero value, as the type's own
// parameterless constructor does.
bool NoArguments(lua_State* L, int base) { return lua_gettop(L) == base; }

// base is the number of leading arguments to skip. Vector2.new(3, 4) has base 0 and reads
// arguments 1 and 2; Vector2(3, 4) has the called table as argument 1, so base is 1 and it reads 2
// and 3. Vector2() has one argument, equal to base, and gives the zero value. Vector2(3) is
// refused for its missing second number.
int NewVector2(lua_State* L) {
  const int base = lua_istable(L, 1) ? 1 : 0;  // called as Vector2(x, y) through __call
  if (NoArguments(L, base)) {
    PushSame(L, Vector2());
    return 1;
  }
  PushSame(L, Vector2(Number(L, base + 1, "Vector2"), Number(L, base + 2, "Vector2")));
  return 1;
}
int NewVector3(lua_State* L) {
  const int base = lua_istable(L, 1) ? 1 : 0;
  if (NoArguments(L, base)) {
    PushSame(L, Vector3());
    return 1;
  }
  // z may be left out or nil, so Vector3(1, 2) gives (1, 2, 0); x and y are required once anything
  // is passed.
  const float z = lua_isnoneornil(L, base + 3) ? 0.0f : Number(L, base + 3, "Vector3");
  PushSame(L, Vector3(Number(L, base + 1, "Vector3"), Number(L, base + 2, "Vector3"), z));
  return 1;
}
int NewQuaternion(lua_State* L) {
  const int base = lua_istable(L, 1) ? 1 : 0;
  if (NoArguments(L, base)) {
    PushSame(L, Quaternion());
    return 1;
  }
  // No component has a default here: either all four are given or none.
  PushSame(L, Quaternion(Number(L, base + 1, "Quaternion"), Number(L, base + 2, "Quaternion"),
                         Number(L, base + 3, "Quaternion"), Number(L, base + 4, "Quaternion")));
  return 1;
}

// Quaternion operations; upvalue 2 is Vector3's metatable.
int QuatMul(lua_State* L) {
  // The quaternion must stand on the left. For v * q Lua calls the vector's own __mul, which wants
  // a number as its second operand.
  Quaternion& q = Check<Quaternion>(L, 1, "op_Multiply");
  if (Quaternion* r = Test<Quaternion>(L, 2)) {
    PushSame(L, q * *r);
    return 1;
  }
  // Test compares with upvalue 1 only, so the check for a Vector3 is written out against upvalue
  // 2.
  if (lua_type(L, 2) == LUA_TUSERDATA && lua_getmetatable(L, 2)) {
    const bool isVector = lua_rawequal(L, -1, lua_upvalueindex(2));
    lua_pop(L, 1);
    if (isVector) {
      // A rotated vector is a Vector3, so it takes the metatable from upvalue 2 and not the
      // closure's own.
      PushNew(L, q * *static_cast<Vector3*>(lua_touserdata(L, 2)), lua_upvalueindex(2));
      return 1;
    }
  }
  detail::ArgError(L, 2, "op_Multiply", "Quaternion or Vector3");
}
int QuatDot(lua_State* L) {
  lua_pushnumber(L, Quaternion::Dot(Check<Quaternion>(L, 1, "Dot"), Check<Quaternion>(L, 2, "Dot")));
  return 1;
}
int QuatAngle(lua_State* L) {
  lua_pushnumber(L, Quaternion::Angle(Check<Quaternion>(L, 1, "Angle"), Check<Quaternion>(L, 2, "Angle")));
  return 1;
}
int QuatEuler(lua_State* L) {
  // Takes one Vector3 or three numbers: Euler(Vector3(0, 90, 0)) and Euler(0, 90, 0) pass the same
  // angles. Any other first argument falls through to Number, which reports it.
  if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
    const bool isVector = lua_rawequal(L, -1, lua_upvalueindex(2));
    lua_pop(L, 1);
    if (isVector) {
      PushSame(L, Quaternion::Euler(*static_cast<Vector3*>(lua_touserdata(L, 1))));
      return 1;
    }
  }
  PushSame(L, Quaternion::Euler(Number(L, 1, "Euler"), Number(L, 2, "Euler"), Number(L, 3, "Euler")));
  return 1;
}

// Vector2 <-> Vector3 conversions; upvalue 2 is the other type's metatable.
int Vector2From3(lua_State* L) {
  // When all three tests pass, the metatable is still on the stack and is popped below; otherwise
  // ArgError raises.
  if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(2)))
    detail::ArgError(L, 1, "op_Implicit", "Vector3");
  lua_pop(L, 1);
  PushSame(L, static_cast<Vector2>(*static_cast<Vector3*>(lua_touserdata(L, 1))));
  return 1;
}
int Vector2To3(lua_State* L) {
  const Vector2& v = Check<Vector2>(L, 1, "op_Implicit");
  PushNew(L, Vector3(v.x, v.y, 0.0f), lua_upvalueindex(2));
  return 1;
}

struct Entry {
  const char* Name;
  lua_CFunction Fn;
};

// Register must run before the other methods, as it fills m_metaName and m_metaKey. The Lua
// closures recognise their type by upvalue 1; Push, PushBlank, StorageAt and Read are called from
// the host with no such upvalue, so they use the registry name and the metatable's address
// instead.
template <class T>
class Binder final : public ValueTypeBinder {
 public:
  const reflect::TypeRef& Type() const override { return reflect::TypeOf<T>(); }

  void Register(AppDomain& domain, lua_State* L) override {
    StackGuard guard{L, 0};
    m_metaName = std::string("quillrun.") + kName<T>;
    luaL_newmetatable(L, m_metaName.c_str());
    const int meta = lua_gettop(L);
    // The registry keeps the metatable alive, so no other table can take over this address while
    // its entry stays there.
    m_metaKey = lua_topointer(L, meta);
    lua_newtable(L);  // instance methods
    const int methods = lua_gettop(L);
    lua_newtable(L);  // the static table
    const int statics = lua_gettop(L);

    // Upvalues are numbered in the order they are pushed: the type's own metatable is 1 and, when
    // two are asked for, Vector3's is 2. The functions read them by these numbers, so the count
    // given here must match what fn uses.
    auto set = [&](int table, const char* name, lua_CFunction fn, int upvalues) {
      lua_pushvalue(L, meta);
      if (upvalues == 2) PushSecond(L);
      lua_pushcclosure(L, fn, upvalues);
      lua_setfield(L, table, name);
    };
    set(meta, "__eq", Eq<T>, 1);
    set(meta, "__tostring", ToString<T>, 1);
    set(meta, "__newindex", NewIndex<T>, 1);
    // Index has its own layout, so set does not fit: own metatable 1, methods 2, Vector3's
    // metatable 3. Only the Quaternion version reads the third.
    lua_pushvalue(L, meta);
    lua_pushvalue(L, methods);
    PushSecond(L);
    lua_pushcclosure(L, Index<T>, 3);
    lua_setfield(L, meta, "__index");
    lua_pushstring(L, (std::string("Engine.") + kName<T>).c_str());
    lua_setfield(L, meta, "__name");
    detail::HideMetatable(L, meta, (std::string("Engine.") + kName<T>).c_str());
    set(methods, "ToString", ToString<T>, 1);

    if constexpr (std::is_same_v<T, Quaternion>) {
      set(meta, "__mul", QuatMul, 2);
      set(statics, "new", NewQuaternion, 1);
      set(statics, "Dot", QuatDot, 1);
      set(statics, "Angle", QuatAngle, 1);
      set(statics, "Euler", QuatEuler, 2);
      PushNew(L, Quaternion::Identity, meta);
      lua_setfield(L, statics, "identity");
    } else {
      set(meta, "__add", Add<T>, 1);
      set(meta, "__sub", Sub<T>, 1);
      set(meta, "__mul", Mul<T>, 1);
      set(meta, "__div", Div<T>, 1);
      set(meta, "__unm", Unm<T>, 1);
      set(statics, "Dot", Dot<T>, 1);
      set(statics, "Distance", Distance<T>, 1);
      set(methods, "Dot", Dot<T>, 1);
      PushNew(L, T::Zero, meta);
      lua_setfield(L, statics, "zero");
      PushNew(L, T::One, meta);
      lua_setfield(L, statics, "one");
      PushNew(L, T::Up, meta);
      lua_setfield(L, statics, "up");
      PushNew(L, T::Right, meta);
      lua_setfield(L, statics, "right");
      if constexpr (std::is_same_v<T, Vector3>) {
        set(statics, "new", NewVector3, 1);
        set(statics, "Cross", Cross, 1);
        PushNew(L, Vector3::Forward, meta);
        lua_setfield(L, statics, "forward");
      } else {
        set(statics, "new", NewVector2, 1);
        set(statics, "FromVector3", Vector2From3, 2);
        set(statics, "ToVector3", Vector2To3, 2);
      }
    }
    // Vector3(1, 2, 3) as well as Vector3.new(1, 2, 3).
    lua_newtable(L);
    // Copies the constructor already stored under "new", so this must come after the branches
    // above. Lua hands __call the called table as first argument, which the constructors skip
    // through base.
    lua_getfield(L, statics, "new");
    lua_setfield(L, -2, "__call");
    // What the binder does not redirect comes from the registry.
    lua_pushcfunction(L, detail::Bindings::IndexTypeTable);
    lua_setfield(L, -2, "__index");
    detail::HideMetatable(L, -1, (std::string("Engine.") + kName<T>).c_str());
    lua_setmetatable(L, statics);

    detail::Bindings& bindings = detail::Bindings::Of(L);
    // A type without reflection data skips this step but still gets its global table below.
    if (const reflect::TypeInfo* info = Type().Info()) bindings.RegisterStatics(L, *info, statics);
    lua_pushvalue(L, statics);
    bindings.SetGlobalPath(L, std::string("Engine.") + kName<T>);
    // Drops the metatable and all that was pushed above it, which brings the stack back to its
    // height on entry.
    lua_settop(L, meta - 1);
    (void)domain;
  }

  void Push(lua_State* L, const reflect::Value& value) override {
    // A Value that holds no T gives null, and the script then receives T() instead of nil.
    const T* v = value.AsStruct<T>();
    void* memory = lua_newuserdatauv(L, sizeof(T), 0);
    new (memory) T(v ? *v : T());
    luaL_setmetatable(L, m_metaName.c_str());
  }

  // Leaves a zero value on the stack and returns its storage for the caller to fill in. The memory
  // belongs to Lua, so the pointer holds only while the userdata is still reachable, for example
  // from the stack.
  void* PushBlank(lua_State* L) override {
    void* memory = lua_newuserdatauv(L, sizeof(T), 0);
    new (memory) T();
    luaL_setmetatable(L, m_metaName.c_str());
    return memory;
  }

  // Gives the address of the script's own struct without copying, or null for anything that is not
  // a T. The pointer is good only as long as that userdata lives.
  const void* StorageAt(lua_State* L, int index) override {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    const bool same = lua_topointer(L, -1) == m_metaKey;
    // Popped first, so that a negative index is right again for lua_touserdata.
    lua_pop(L, 1);
    return same ? lua_touserdata(L, index) : nullptr;
  }

  // Copies the struct into out, so later changes by the script do not reach it. When it returns
  // false, out is left untouched.
  bool Read(lua_State* L, int index, reflect::Value& out) override {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
    const bool same = lua_topointer(L, -1) == m_metaKey;
    lua_pop(L, 1);
    if (!same) return false;
    out = reflect::Value::Struct(*static_cast<T*>(lua_touserdata(L, index)));
    return true;
  }

 private:
  // The metatable of the related type (Vector3, for Quaternion rotations and
  // Vector2 conversions); the Vector3 binder is registered first, as set-up
  // does. Without it those operations refuse their arguments.
  void PushSecond(lua_State* L) {
    if (luaL_getmetatable(L, "quillrun.Vector3") != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
    }
  }
  // Null until Register has run, so before that no userdata matches.
  const void* m_metaKey = nullptr;
  // The metatable's registry name, made once: a value pushed from the host
  // (a property read, a result) must not build it on every push.
  std::string m_metaName;
};

}  // namespace

// The closures capture Vector3's metatable at the moment they are made. Registering the Vector3
// binder after this one or the Quaternion one would not reach closures that already exist.
std::unique_ptr<ValueTypeBinder> MakeVector2Binder() { return std::make_unique<Binder<Vector2>>(); }
std::unique_ptr<ValueTypeBinder> MakeVector3Binder() { return std::make_unique<Binder<Vector3>>(); }
std::unique_ptr<ValueTypeBinder> MakeQuaternionBinder() { return std::make_unique<Binder<Quaternion>>(); }

}  // namespace quillrun
