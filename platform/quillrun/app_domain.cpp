/*
 * Hosts a Lua state under a byte limit, runs one assembly of script modules in it and lets C++
 * create and call what those modules declare. The constructor runs the prelude and keeps its
 * result in the registry, from which loading and instance creation fetch their script-side
 * helpers. Loading unpacks, runs and links the modules, then fills the maps behind the type
 * look-ups. When script code raises an error, the message handler leaves a trace in m_lastTrace
 * for the exception thrown to the host.
 */
#include "platform/quillrun/app_domain.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/log.h"
#include "platform/quillrun/coroutine_enumerator.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/prelude.h"
#include "platform/quillrun/detail/sandbox.h"
#include "platform/quillrun/detail/state.h"
#include "platform/quillrun/detail/trace.h"
#include "platform/quillrun/detail/unpack.h"

namespace quillrun {
namespace detail {

// Lua gives each new coroutine a copy of the main thread's extra space, so the pointer OpenState
// puts there is found from any thread of this state.
AppDomain& DomainOf(lua_State* L) { return **static_cast<AppDomain**>(lua_getextraspace(L)); }
std::shared_ptr<StateLife> LifeOf(lua_State* L) { return DomainOf(L).m_life; }

void RaiseError(lua_State* L, std::string_view message) {
  lua_pushlstring(L, message.data(), message.size());
  lua_error(L);
  __builtin_unreachable();
}

}  // namespace detail

namespace {

// Registry keys (addresses of these objects).
char kInternalKey;
char kMessageHandlerKey;

}  // namespace

// Runs at the point of the error, before Lua unwinds the stack, while the failing frames can still
// be walked. The trace goes to m_lastTrace; the string returned becomes the error value.
int AppDomain::LuaMessageHandler(lua_State* L) {
  AppDomain& domain = detail::DomainOf(L);
  const char* message = nullptr;
  if (lua_type(L, 1) == LUA_TSTRING) {
    message = lua_tostring(L, 1);
  } else {
    message = luaL_tolstring(L, 1, nullptr);
  }
  // A C++ exception must not cross Lua's frames, so one from the formatting ends here and the
  // message is still returned.
  try {
    domain.m_lastTrace = detail::FormatTrace(L, 1);
  } catch (...) {
  }
  lua_pushstring(L, message);
  return 1;
}

// ---- life ------------------------------------------------------------------

AppDomain::AppDomain(DomainSettings settings)
    : m_settings(std::move(settings)), m_life(std::make_shared<detail::StateLife>()) {
  OpenState();
}

AppDomain::~AppDomain() {
  // Closing runs the finalizers of script objects, which may still call host
  // bindings and look up script types: close while all of it exists, and
  // only then let references see the state as gone.
  lua_close(m_state);
  {
    // The lock guards the queue of slots waiting to be released. Their registry went with the
    // state, so the queue is dropped instead of drained.
    std::lock_guard lock(m_life->PendingMutex);
    m_life->L = nullptr;
    m_life->PendingUnrefs.clear();
  }
  m_types.clear();
  m_bindings.reset();
}

void* AppDomain::LuaAllocate(void* ud, void* ptr, size_t oldSize, size_t newSize) {
  return static_cast<AppDomain*>(ud)->Allocate(ptr, oldSize, newSize);
}

void AppDomain::OpenState() {
  // Lua allocates through this domain from the first call, so m_settings and m_allocated must
  // already be initialized. Null means that even the initial state could not be allocated.
  m_state = lua_newstate(&AppDomain::LuaAllocate, this);
  if (m_state == nullptr) throw std::bad_alloc();
  lua_State* L = m_state;
  *static_cast<AppDomain**>(lua_getextraspace(L)) = this;
  m_life->L = L;
  m_life->Owner = std::this_thread::get_id();

  detail::OpenSandbox(L);

  lua_pushcfunction(L, &AppDomain::LuaMessageHandler);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
  detail::InitTraceNames(L);

  if (luaL_loadbufferx(L, detail::kPrelude, std::strlen(detail::kPrelude), "=quill", "t") != LUA_OK ||
      lua_pcall(L, 0, 1, 0) != LUA_OK) {
    // Copied before lua_close frees the Lua string. The state is closed here because this runs
    // inside the constructor, and a throwing constructor never reaches the destructor.
    std::string message = lua_tostring(L, -1);
    lua_close(L);
    m_state = nullptr;
    throw std::runtime_error("quillrun prelude failed: " + message);
  }
  lua_getfield(L, -1, "quill");
  lua_setglobal(L, "quill");
  detail::InstallRoutineHelper(L);
  m_bindings = std::make_unique<detail::Bindings>(*this);
  m_bindings->Install(L, lua_gettop(L));
  // Kept as the internal table: ReadAssembly takes "link" from it, CollectTypes "types" and
  // CreateInstance "alloc".
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kInternalKey);
  // The one value kept on the main thread's stack, at its bottom: calls
  // from the frame loop use it as their message handler (PreparedCall).
  lua_settop(L, 0);
  lua_pushcfunction(L, &AppDomain::LuaMessageHandler);
}

// From the frame loop the main thread's stack holds only the message handler
// kept at its bottom (OpenState); inside a script's call into the host, slot 1
// is that C function's first argument instead, and while a coroutine runs it
// is the coroutine resumed.
bool AppDomain::RunningScript() const {
  return m_state != nullptr && lua_tocfunction(m_state, 1) != &AppDomain::LuaMessageHandler;
}

void* AppDomain::Allocate(void* ptr, size_t oldSize, size_t newSize) {
  // For a new block Lua passes a type tag as the old size, which must not count as bytes already
  // held.
  if (ptr == nullptr) oldSize = 0;
  if (newSize == 0) {
    m_allocated -= oldSize;
    std::free(ptr);
    return nullptr;
  }
  // Compares the growth with the room left, so no sum can overflow; std::min keeps the room from
  // wrapping below zero. With a limit of 1000 and 900 in use, growing a block from 100 to 200
  // bytes just fits, while 100 to 250 needs 150 and is refused. On null Lua collects garbage,
  // tries again and then raises its memory error.
  if (newSize > oldSize && newSize - oldSize > m_settings.MemoryLimit - std::min(m_allocated, m_settings.MemoryLimit))
    return nullptr;
  void* grown = std::realloc(ptr, newSize);
  if (grown != nullptr) m_allocated = m_allocated - oldSize + newSize;
  return grown;
}

// ---- loading -----------------------------------------------------------------

void AppDomain::LoadAssembly(Stream& assembly, Stream* symbols) {
  if (m_loaded) throw LoadError("an assembly is already loaded into this domain");
  lua_State* L = m_state;
  const int top = lua_gettop(L);
  try {
    ReadAssembly(assembly, symbols);
  } catch (...) {
    // ReadAssembly may throw with its handler, tables and message still on the stack; cutting back
    // to the old top removes them.
    lua_settop(L, top);
    throw;
  }
  lua_settop(L, top);
}

void AppDomain::ReadAssembly(Stream& assembly, Stream* symbols) {
  lua_State* L = m_state;
  m_life->DrainPending();
  const detail::UnpackedAssembly unpacked = detail::Unpack(L, assembly, symbols, m_settings);
  const std::vector<std::string>& names = unpacked.Names;
  const int functions = unpacked.Functions;
  const uint32_t moduleCount = static_cast<uint32_t>(names.size());
  if (unpacked.HasSymbols) m_hasSymbols = true;

  // Set after unpacking and before any module runs: a refused assembly leaves the domain free to
  // try another, but one whose module fails may already have changed the state, so no second may
  // follow.
  m_loaded = true;
  for (uint32_t i = 0; i < moduleCount; ++i) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
    lua_rawgeti(L, functions, static_cast<lua_Integer>(i) + 1);
    lua_pushstring(L, names[i].c_str());
    // The module's name is its only argument. With handler, function and name on the stack, the
    // handler is at -3; it survives the call and is popped after it.
    if (lua_pcall(L, 1, 0, -3) != LUA_OK) {
      std::string message = lua_tostring(L, -1);
      throw LoadError("module '" + names[i] + "' failed: " + message + "\n" + m_lastTrace);
    }
    lua_pop(L, 1);
  }

  lua_rawgetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kInternalKey);
  lua_getfield(L, -1, "link");
  if (lua_pcall(L, 0, 0, -3) != LUA_OK) throw LoadError(std::string("script types: ") + lua_tostring(L, -1));
  lua_pop(L, 2);
  CollectTypes();
}

// Turns the internal list of type tables into ScriptType objects in two passes, since bases are
// found through byMeta, which is complete only after the first. m_types owns the objects through
// unique_ptr, so the raw pointers in the maps stay valid while the vector grows. If two types
// share a full name, GetType finds the later one.
void AppDomain::CollectTypes() {
  lua_State* L = m_state;
  StackGuard guard{L, 0};
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kInternalKey);
  lua_getfield(L, -1, "types");
  const lua_Integer count = luaL_len(L, -1);
  std::map<const void*, ScriptType*> byMeta;
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, -1, i);
    const int meta = lua_gettop(L);
    auto type = std::unique_ptr<ScriptType>(new ScriptType(*this));
    lua_getfield(L, meta, "fullName");
    type->m_fullName = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, meta, "hostBase");
    if (lua_isstring(L, -1)) type->m_hostBaseName = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, meta, "fields");
    for (lua_Integer f = 1, n = luaL_len(L, -1); f <= n; ++f) {
      lua_rawgeti(L, -1, f);
      ScriptField field;
      // Each push moves the field's table one slot down, hence -1, -2 and -3 here; the final pop
      // takes the three values and the table.
      lua_getfield(L, -1, "name");
      field.Name = lua_tostring(L, -1);
      lua_getfield(L, -2, "type");
      field.TypeName = lua_isstring(L, -1) ? lua_tostring(L, -1) : "object";
      lua_getfield(L, -3, "public");
      field.IsPublic = lua_toboolean(L, -1);
      field.DeclaringType = type.get();
      lua_pop(L, 4);
      type->m_fields.push_back(std::move(field));
    }
    lua_pop(L, 1);
    lua_getfield(L, meta, "cls");
    const int cls = lua_gettop(L);
    lua_getfield(L, meta, "methods");
    for (lua_Integer m = 1, n = luaL_len(L, -1); m <= n; ++m) {
      lua_rawgeti(L, -1, m);
      const std::string name = lua_tostring(L, -1);
      lua_pop(L, 1);
      lua_getfield(L, cls, name.c_str());
      // The methods list holds only names; the function is whatever the class table gives for
      // each. Names that yield no function, or a C function, are left out.
      if (!lua_isfunction(L, -1) || lua_iscfunction(L, -1)) {
        lua_pop(L, 1);
        continue;
      }
      auto method = std::make_unique<ScriptMethod>();
      method->m_name = name;
      method->m_declaring = type.get();
      lua_Debug ar;
      // The ">" option pops the function it inspects, so it gets a copy; lua_getlocal with a null
      // record then reads a parameter name from the original. A first parameter called self makes
      // an instance method: (self, speed) counts one parameter, while (a, b) is static with two.
      // An unknown name counts as static.
      lua_pushvalue(L, -1);
      lua_getinfo(L, ">u", &ar);
      const char* first = ar.nparams > 0 ? lua_getlocal(L, nullptr, 1) : nullptr;
      method->m_isStatic = !(first != nullptr && std::strcmp(first, "self") == 0);
      method->m_parameterCount = ar.nparams - (method->m_isStatic ? 0 : 1);
      detail::NameFunction(L, lua_gettop(L), type->m_fullName + "." + name);
      method->m_function = Ref::Pop(L);
      type->m_methods.push_back(std::move(method));
    }
    lua_pop(L, 1);
    // Class tables are recognized by address. The reference in m_class keeps the table from being
    // collected, so its address cannot pass to another one.
    m_byClassTable[lua_topointer(L, -1)] = type.get();
    type->m_class = Ref::Pop(L);
    lua_getfield(L, meta, "inst");
    m_byInstanceMeta[lua_topointer(L, -1)] = type.get();
    lua_pop(L, 1);
    byMeta[lua_topointer(L, meta)] = type.get();
    m_byName[type->m_fullName] = type.get();
    m_typeList.push_back(type.get());
    m_types.push_back(std::move(type));
    lua_pop(L, 1);
  }
  // Script bases, now that every type exists.
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, -1, i);
    lua_getfield(L, -1, "baseMeta");
    if (lua_istable(L, -1)) byMeta[lua_topointer(L, -2)]->m_base = byMeta[lua_topointer(L, -1)];
    lua_pop(L, 2);
  }
  lua_pop(L, 2);
}

// ---- types -------------------------------------------------------------------

const ScriptType* AppDomain::GetType(std::string_view fullName) const {
  auto it = m_byName.find(fullName);
  return it == m_byName.end() ? nullptr : it->second;
}

const ScriptType* AppDomain::TypeOfValue(lua_State* L, int index) const {
  // Only the metatable's address decides, so a plain table gives null. lua_getmetatable pushes
  // nothing when there is none, which keeps this return balanced.
  if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return nullptr;
  auto it = m_byInstanceMeta.find(lua_topointer(L, -1));
  lua_pop(L, 1);
  return it == m_byInstanceMeta.end() ? nullptr : it->second;
}

const ScriptType* AppDomain::TypeOfClass(lua_State* L, int index) const {
  if (lua_type(L, index) != LUA_TTABLE) return nullptr;
  auto it = m_byClassTable.find(lua_topointer(L, index));
  return it == m_byClassTable.end() ? nullptr : it->second;
}

ScriptObject AppDomain::ObjectAt(lua_State* L, int index) const {
  ScriptObject object;
  const ScriptType* type = TypeOfValue(L, index);
  if (type == nullptr) return object;
  object.m_data = std::make_shared<ScriptObject::Data>();
  object.m_data->Type = type;
  // The address identifies the instance; the reference taken next keeps the table alive so that
  // the address is not reused.
  object.m_data->Identity = lua_topointer(L, index);
  object.m_data->Table = Ref::Copy(L, index);
  return object;
}

// ---- calls -------------------------------------------------------------------

void AppDomain::ThrowCallError(int status) { ThrowCallError(m_state, status); }

void AppDomain::ThrowCallError(lua_State* L, int status) {
  std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error object is not a string";
  lua_pop(L, 1);
  // Lua calls the message handler for run-time errors but not for memory errors, so with another
  // status m_lastTrace may belong to an earlier failure.
  std::string trace = status == LUA_ERRRUN ? std::move(m_lastTrace) : std::string();
  m_lastTrace.clear();
  throw ScriptError(std::move(message), std::move(trace));
}

ScriptObject AppDomain::CreateInstance(const ScriptType& type, bool runConstructor,
                                       std::span<const reflect::Value> args) {
  lua_State* L = m_state;
  StackGuard guard{L, 0};
  m_life->DrainPending();
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
  const int handler = lua_gettop(L);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kInternalKey);
  lua_getfield(L, -1, "alloc");
  lua_remove(L, -2);
  type.Push(L);
  if (const int status = lua_pcall(L, 1, 1, handler); status != LUA_OK) {
    // ThrowCallError expects the error object on top and pops it; taking the handler out from
    // beneath brings the stack back to its starting depth.
    lua_remove(L, handler);
    ThrowCallError(status);
  }
  ScriptObject object = ObjectAt(L, -1);
  lua_pop(L, 1);
  if (const ScriptMethod* ctor = runConstructor ? type.Constructor() : nullptr) {
    ctor->Push(L);
    object.Push(L);
    for (const reflect::Value& arg : args) PushValue(L, arg);
    if (const int status = lua_pcall(L, static_cast<int>(args.size()) + 1, 0, handler); status != LUA_OK) {
      lua_remove(L, handler);
      ThrowCallError(status);
    }
  }
  lua_pop(L, 1);
  return object;
}

PreparedCall AppDomain::PrepareStaticCall(const ScriptMethod& method) {
  return PreparedCall(*this, method, method.m_function.RegistrySlot());
}

reflect::Value AppDomain::Invoke(const ScriptMethod& method, const ScriptObject* instance,
                                 std::span<const reflect::Value> args) {
  InvocationContext context = BeginInvoke(method);
  // The function is already pushed, so the instance and then the arguments must follow in that
  // order. An instance given for a static method is ignored.
  if (!method.IsStatic()) {
    if (instance == nullptr || !*instance)
      throw std::invalid_argument("instance method " + method.FullName() + " needs an instance");
    context.PushObject(*instance);
  }
  for (const reflect::Value& arg : args) context.PushValue(arg);
  context.Invoke();
  return context.ResultCount() > 0 ? context.ReadValue(0) : reflect::Value();
}

std::string AppDomain::CurrentStackTrace() const { return detail::FormatTrace(m_state, 0); }

// ---- registrations -----------------------------------------------------------

void AppDomain::RegisterCrossBindingAdaptor(CrossBindingAdaptor adaptor) {
  if (adaptor.BaseTypeName.empty() || !adaptor.CreateInstance)
    throw std::invalid_argument("a cross-binding adaptor needs a base type and a factory");
  for (CrossBindingAdaptor& existing : m_adaptors) {
    if (existing.BaseTypeName == adaptor.BaseTypeName) {
      existing = std::move(adaptor);
      return;
    }
  }
  m_adaptors.push_back(std::move(adaptor));
}

const CrossBindingAdaptor* AppDomain::FindAdaptor(std::string_view baseTypeName) const {
  for (const CrossBindingAdaptor& adaptor : m_adaptors)
    if (adaptor.BaseTypeName == baseTypeName) return &adaptor;
  return nullptr;
}

void AppDomain::RegisterMethodRedirection(std::string_view typeName, std::string_view methodName, int genericArgCount,
                                          int paramCount, RedirectionHandler handler) {
  m_redirections[RedirectionKey{std::string(typeName), std::string(methodName), genericArgCount, paramCount}] =
      std::move(handler);
  // Method closures keep what they resolved; this may change it.
  if (m_bindings) m_bindings->Invalidate();
}

void AppDomain::RegisterMethodRedirection(const reflect::MethodInfo& method, RedirectionHandler handler) {
  RegisterMethodRedirection(method.DeclaringType().FullName(), method.Name(), 0,
                            static_cast<int>(method.ParamCount()), std::move(handler));
}

// Map entries do not move, so the pointer stays good across later registrations; registering the
// same method again changes the handler behind it.
const RedirectionHandler* AppDomain::FindRedirection(std::string_view type, std::string_view method, int generic,
                                                     int params) const {
  auto it = m_redirections.find(RedirectionLookup{type, method, generic, params});
  return it == m_redirections.end() ? nullptr : &it->second;
}

void AppDomain::RegisterValueTypeBinder(std::unique_ptr<ValueTypeBinder> binder) {
  // std::move is only a cast, so binder still holds the object when its type is read for the key.
  ValueTypeBinder& registered = *(m_binders[binder->Type().Cpp()] = std::move(binder));
  registered.Register(*this, m_state);
}

void AppDomain::RemoveValueTypeBinder(const reflect::TypeRef& type) {
  m_binders.erase(type.Cpp());
  m_bindings->ForgetStatics(type);
}

ValueTypeBinder* AppDomain::BinderFor(const reflect::TypeRef& type) const {
  if (m_binders.empty()) return nullptr;
  auto it = m_binders.find(type.Cpp());
  return it == m_binders.end() ? nullptr : it->second.get();
}

bool AppDomain::InitializeGeneratedBindings() {
  const reflect::TypeInfo* type = reflect::FindType(kGeneratedBindingsType);
  if (type == nullptr) return false;
  const reflect::MethodInfo* initialize = type->FindMethod("Initialize", 1, reflect::Binding::Static | reflect::Binding::Public);
  if (initialize == nullptr) return false;
  // A domain a shared pointer owns hands out a share of that ownership.
  // Any other one is lent for the call only: a copy the hook kept would
  // outlive the domain, so keeping one is refused.
  if (std::shared_ptr<AppDomain> owner = weak_from_this().lock()) {
    initialize->Invoke({}, {reflect::Value::Object(std::move(owner))});
    return true;
  }
  std::shared_ptr<AppDomain> lent(this, [](AppDomain*) {});
  initialize->Invoke({}, {reflect::Value::Object(lent)});
  // The argument list is gone once the call statement ends, so a count above 1 means some copy is
  // still held, and it would point at the domain without owning it.
  if (lent.use_count() > 1)
    throw std::logic_error(std::string(kGeneratedBindingsType) +
                           ".Initialize kept the script domain, which no shared pointer owns");
  return true;
}

// ---- values ------------------------------------------------------------------

void AppDomain::PushValue(lua_State* L, const reflect::Value& value) { m_bindings->Push(L, value); }
// m_bindings outlives lua_close in the destructor, so script finalizers can still convert values
// while the state closes.
reflect::Value AppDomain::ToValue(lua_State* L, int index) { return m_bindings->ToValue(L, index); }

}  // namespace quillrun
