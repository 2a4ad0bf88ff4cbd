/*
 * Holds the parts of script calls that are not inline: pushes and reads that need a conversion,
 * the failure paths, and prepared calls made from inside a script or with a host value. Script
 * failures are handed to the domain's ThrowCallError; misuse and bad reads throw standard or
 * conversion exceptions from here.
 */
#include "platform/quillrun/invocation.h"

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/state.h"

namespace quillrun {
InvocationContext::InvocationContext(InvocationContext&& other) noexcept
    : m_domain(other.m_domain),
      m_state(other.m_state),
      m_method(other.m_method),
      m_base(other.m_base),
      m_handler(other.m_handler),
      m_function(other.m_function),
      m_argCount(other.m_argCount),
      m_resultCount(other.m_resultCount),
      m_open(other.m_open) {
  // Otherwise the source's destructor would cut the stack back to m_base, under the context that
  // took over.
  other.m_open = false;
}

void InvocationContext::PushString(std::string_view value) {
  lua_pushlstring(m_state, value.data(), value.size());
  ++m_argCount;
}
void InvocationContext::PushObject(const ScriptObject& instance) {
  // An empty handle still takes an argument position, as nil, so later arguments do not shift.
  if (instance) instance.Push(m_state);
  else lua_pushnil(m_state);
  ++m_argCount;
}
void InvocationContext::PushValue(const reflect::Value& value) {
  m_domain->PushValue(m_state, value);
  ++m_argCount;
}

void InvocationContext::ThrowInvoked() const {
  throw std::logic_error("invocation context was already invoked or closed");
}

void InvocationContext::Fail(int status) {
  // Moving from -1 to 0 marks the context as invoked: a second Invoke throws, and so does every
  // read. It stays open, so Close still restores the stack.
  m_resultCount = 0;
  m_domain->ThrowCallError(status);
}

void InvocationContext::ThrowNotA(const char* expected, int index) const {
  throw reflect::ConversionError(expected, luaL_typename(m_state, Slot(index)));
}

void InvocationContext::ThrowNoResult(int index) const {
  throw std::out_of_range("result #" + std::to_string(index) + " of " + m_method->FullName() + " does not exist");
}

std::string InvocationContext::ReadString(int index) const {
  const int slot = Slot(index);
  // The type is tested first because lua_tolstring accepts numbers and converts them in place,
  // which would change the result for later reads.
  if (lua_type(m_state, slot) != LUA_TSTRING) throw reflect::ConversionError("string", luaL_typename(m_state, slot));
  size_t size = 0;
  const char* text = lua_tolstring(m_state, slot, &size);
  return std::string(text, size);
}

ScriptObject InvocationContext::ReadObject(int index) const { return m_domain->ObjectAt(m_state, Slot(index)); }
reflect::Value InvocationContext::ReadValue(int index) const { return m_domain->ToValue(m_state, Slot(index)); }

// ---- prepared calls -----------------------------------------------------------

PreparedCall::PreparedCall(AppDomain& domain, const ScriptMethod& method, int function)
    : m_life(domain.m_life),
      m_domain(&domain),
      m_method(&method),
      m_handler(&AppDomain::LuaMessageHandler),
      m_function(function) {}

void PreparedCall::ThrowUnusable() const {
  if (m_method == nullptr) throw std::logic_error("prepared call has no method");
  // The method went with its domain: nothing of it may be read here.
  throw std::logic_error("prepared call outlived its script domain");
}

void PreparedCall::RunInScript(lua_State* L, bool withFlag, bool flag) const {
  lua_pushcfunction(L, m_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_function);
  if (withFlag) lua_pushboolean(L, flag);
  // The handler's index counts from the top: function and handler give -2, and a flag above them
  // makes it -3.
  if (const int status = lua_pcall(L, withFlag ? 1 : 0, 0, withFlag ? -3 : -2); status != LUA_OK) Fail(L, status, true);
  lua_pop(L, 1);
}

void PreparedCall::RunWithValue(lua_State* L, int64_t number, const reflect::Value& value) const {
  const int top = lua_gettop(L);
  // A non-nil value comes here even from the frame loop, so the handler may already be in slot 1;
  // a second one is pushed only when it is not.
  const bool atBottom = lua_tocfunction(L, 1) == m_handler;
  if (!atBottom) lua_pushcfunction(L, m_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_function);
  lua_pushinteger(L, number);
  try {
    m_domain->PushValue(L, value);
  } catch (...) {
    // Drops the handler, function, number and anything a failed conversion left behind, so the
    // caller finds its stack unchanged.
    lua_settop(L, top);
    throw;
  }
  // From the top: value -1, number -2, function -3, pushed handler -4.
  if (const int status = lua_pcall(L, 2, 0, atBottom ? 1 : -4); status != LUA_OK) Fail(L, status, !atBottom);
  if (!atBottom) lua_pop(L, 1);
}

void PreparedCall::Fail(lua_State* L, int status, bool pushedHandler) const {
  // lua_pcall has replaced the function and arguments with the error object; removing the handler
  // leaves the same stack as when none was pushed.
  if (pushedHandler) lua_remove(L, -2);  // the handler, below the error object
  m_domain->ThrowCallError(L, status);
}

}  // namespace quillrun
