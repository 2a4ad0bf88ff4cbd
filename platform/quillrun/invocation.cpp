#include "platform/quillrun/invocation.h"

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/state.h"

namespace quillrun {
InvocationContext::InvocationContext(AppDomain& domain, lua_State* L, const ScriptMethod& method)
    : m_domain(&domain), m_state(L), m_method(&method), m_base(lua_gettop(L)) {
  domain.m_life->DrainPending();
  lua_pushcfunction(L, &AppDomain::LuaMessageHandler);
  method.Push(L);
}

InvocationContext::InvocationContext(InvocationContext&& other) noexcept
    : m_domain(other.m_domain),
      m_state(other.m_state),
      m_method(other.m_method),
      m_base(other.m_base),
      m_argCount(other.m_argCount),
      m_resultCount(other.m_resultCount),
      m_open(other.m_open) {
  other.m_open = false;
}

void InvocationContext::PushNil() {
  lua_pushnil(m_state);
  ++m_argCount;
}
void InvocationContext::PushBool(bool value) {
  lua_pushboolean(m_state, value);
  ++m_argCount;
}
void InvocationContext::PushInteger(int64_t value) {
  lua_pushinteger(m_state, value);
  ++m_argCount;
}
void InvocationContext::PushNumber(double value) {
  lua_pushnumber(m_state, value);
  ++m_argCount;
}
void InvocationContext::PushString(std::string_view value) {
  lua_pushlstring(m_state, value.data(), value.size());
  ++m_argCount;
}
void InvocationContext::PushObject(const ScriptObject& instance) {
  if (instance) instance.Push(m_state);
  else lua_pushnil(m_state);
  ++m_argCount;
}
void InvocationContext::PushValue(const reflect::Value& value) {
  m_domain->PushValue(m_state, value);
  ++m_argCount;
}

void InvocationContext::Invoke(int results) {
  if (!m_open || m_resultCount >= 0) throw std::logic_error("invocation context was already invoked or closed");
  const int status = lua_pcall(m_state, m_argCount, results < 0 ? LUA_MULTRET : results, m_base + 1);
  if (status != LUA_OK) {
    m_resultCount = 0;
    m_domain->ThrowCallError(status);
  }
  m_resultCount = results < 0 ? lua_gettop(m_state) - m_base - 1 : results;
}

void InvocationContext::ThrowNoResult(int index) const {
  throw std::out_of_range("result #" + std::to_string(index) + " of " + m_method->FullName() + " does not exist");
}

bool InvocationContext::ReadBool(int index) const { return lua_toboolean(m_state, Slot(index)); }

int64_t InvocationContext::ReadInteger(int index) const {
  int ok = 0;
  const lua_Integer v = lua_tointegerx(m_state, Slot(index), &ok);
  if (!ok) throw reflect::ConversionError("integer", luaL_typename(m_state, Slot(index)));
  return v;
}

double InvocationContext::ReadNumber(int index) const {
  int ok = 0;
  const lua_Number v = lua_tonumberx(m_state, Slot(index), &ok);
  if (!ok) throw reflect::ConversionError("number", luaL_typename(m_state, Slot(index)));
  return v;
}

std::string InvocationContext::ReadString(int index) const {
  const int slot = Slot(index);
  if (lua_type(m_state, slot) != LUA_TSTRING) throw reflect::ConversionError("string", luaL_typename(m_state, slot));
  size_t size = 0;
  const char* text = lua_tolstring(m_state, slot, &size);
  return std::string(text, size);
}

ScriptObject InvocationContext::ReadObject(int index) const { return m_domain->ObjectAt(m_state, Slot(index)); }
reflect::Value InvocationContext::ReadValue(int index) const { return m_domain->ToValue(m_state, Slot(index)); }

void InvocationContext::Close() {
  if (!m_open) return;
  m_open = false;
  lua_settop(m_state, m_base);
}

// ---- prepared calls -----------------------------------------------------------

PreparedCall::PreparedCall(AppDomain& domain, const ScriptMethod& method)
    : m_life(domain.m_life), m_domain(&domain), m_method(&method) {}

namespace {
[[noreturn, gnu::cold, gnu::noinline]] void ThrowUnusable(const ScriptMethod* method) {
  if (method == nullptr) throw std::logic_error("prepared call has no method");
  // The method went with its domain: nothing of it may be read here.
  throw std::logic_error("prepared call outlived its script domain");
}
}  // namespace

// The message handler sits below the function and its arguments and is
// found by its distance from the top, so nothing needs the stack's height;
// with no results kept it is the one slot left to pop afterwards. Frame
// hooks come through here every frame: the checks stay inline and cheap,
// everything that fails is out of line.
void PreparedCall::Call() const {
  if (m_method == nullptr || m_life->L == nullptr) [[unlikely]] ThrowUnusable(m_method);
  lua_State* L = m_life->L;
  m_life->DrainPending();
  lua_pushcfunction(L, &AppDomain::LuaMessageHandler);
  m_method->Push(L);
  if (const int status = lua_pcall(L, 0, 0, -2); status != LUA_OK) [[unlikely]] Fail(L, status);
  lua_pop(L, 1);
}

void PreparedCall::Call(bool flag) const {
  if (m_method == nullptr || m_life->L == nullptr) [[unlikely]] ThrowUnusable(m_method);
  lua_State* L = m_life->L;
  m_life->DrainPending();
  lua_pushcfunction(L, &AppDomain::LuaMessageHandler);
  m_method->Push(L);
  lua_pushboolean(L, flag);
  if (const int status = lua_pcall(L, 1, 0, -3); status != LUA_OK) [[unlikely]] Fail(L, status);
  lua_pop(L, 1);
}

void PreparedCall::Fail(lua_State* L, int status) const {
  lua_remove(L, -2);  // the handler, below the error object
  m_domain->ThrowCallError(L, status);
}

}  // namespace quillrun
