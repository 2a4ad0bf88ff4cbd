// MessageSend.SendFromHot as script code calls it many times a frame:
// `MessageSend.SendFromHot(id, { "name" })`. The generic binding makes a
// fresh argument array (and a copy of every string in it) for each call;
// this function reads the usual shape of call, an integer id and a plain
// list of texts, numbers and flags, straight from the Lua stack into
// argument storage it keeps, so a steady stream of such sends allocates
// nothing on the host side. Every other shape of call goes to the binding's
// own function, which also raises its errors.
#include <lua.hpp>

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_send.h"
#include "host/bindings/register_helpers.h"

namespace HotDll::RegisterHelper {

namespace {

constexpr int kGeneric = 1;  // upvalue: the binding's own SendFromHot

// The arguments of one send in progress. A listener or the script may send
// again while a send runs, so each nesting level has its own.
struct ArgumentStorage {
  ArgumentStorage() { parked.reserve(kParked); }

  // Moves a text out of the way, to be taken again by a later send (the
  // same few names come back, send after send).
  void Park(reflect::Value& text) {
    if (parked.size() < kParked) parked.push_back(std::move(text));
    else parked[nextParked++ % kParked] = std::move(text);
  }
  // The parked text equal to `text`, moved out, or a new one.
  reflect::Value Text(std::string_view text) {
    for (size_t i = 0; i < parked.size(); ++i) {
      if (parked[i].AsString() != text) continue;
      reflect::Value found = std::move(parked[i]);
      if (i + 1 != parked.size()) parked[i] = std::move(parked.back());
      parked.pop_back();
      return found;
    }
    return reflect::Value::String(std::string(text));
  }

  static constexpr size_t kParked = 16;
  MessageBody body;
  std::vector<reflect::Value> spare;   // the list's storage while a send has none
  std::vector<reflect::Value> parked;  // texts of earlier sends
  size_t nextParked = 0;
};

class Nesting {
 public:
  Nesting() {
    if (s_depth == s_levels.size()) s_levels.push_back(std::make_unique<ArgumentStorage>());
    m_storage = s_levels[s_depth++].get();
  }
  ~Nesting() { --s_depth; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  ArgumentStorage& Storage() { return *m_storage; }

 private:
  static inline std::vector<std::unique_ptr<ArgumentStorage>> s_levels;
  static inline std::size_t s_depth = 0;
  ArgumentStorage* m_storage;
};

int CallGeneric(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(kGeneric));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Reads element `i` of the list at `list` into `slot` as the generic
// conversion would; false for a kind this function leaves to it.
bool ReadElement(lua_State* L, int list, lua_Integer i, reflect::Value& slot, ArgumentStorage& storage) {
  const int type = lua_rawgeti(L, list, i);
  const bool wasText = slot.GetKind() == reflect::Kind::String;
  bool plain = true;
  if (type == LUA_TSTRING) {
    size_t size = 0;
    const char* data = lua_tolstring(L, -1, &size);
    const std::string_view text(data, size);
    if (!wasText || slot.AsString() != text) {
      if (wasText) storage.Park(slot);
      slot = storage.Text(text);
    }
  } else if (type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER) {
    if (wasText) storage.Park(slot);
    if (type == LUA_TNIL) slot = reflect::Value();
    else if (type == LUA_TBOOLEAN) slot = reflect::Value::Bool(lua_toboolean(L, -1));
    else if (lua_isinteger(L, -1)) slot = reflect::Value::Int(lua_tointeger(L, -1));
    else slot = reflect::Value::Double(lua_tonumber(L, -1));
  } else {
    plain = false;
  }
  lua_pop(L, 1);
  return plain;
}

// Fills `storage` from the arguments at 1 (the id) and 2 (nil or the list);
// false when the call has another shape.
bool ReadArguments(lua_State* L, ArgumentStorage& storage) {
  MessageBody& body = storage.body;
  body.msgId = static_cast<uint16_t>(lua_tointeger(L, 1));
  if (lua_isnil(L, 2)) {
    if (body.objs.GetKind() == reflect::Kind::Array) storage.spare = std::move(body.objs.MutableArray());
    body.objs = reflect::Value();
    return true;
  }
  // A table with a metatable may be a script instance, a class or a host
  // type, which the generic conversion tells apart.
  if (lua_type(L, 2) != LUA_TTABLE) return false;
  if (lua_getmetatable(L, 2)) {
    lua_pop(L, 1);
    return false;
  }
  if (body.objs.GetKind() != reflect::Kind::Array) {
    storage.spare.clear();
    body.objs = reflect::Value::Array(std::move(storage.spare));
  }
  std::vector<reflect::Value>& items = body.objs.MutableArray();
  const auto count = static_cast<lua_Integer>(lua_rawlen(L, 2));
  for (size_t i = static_cast<size_t>(count); i < items.size(); ++i)
    if (items[i].GetKind() == reflect::Kind::String) storage.Park(items[i]);
  items.resize(static_cast<size_t>(count));
  for (lua_Integer i = 1; i <= count; ++i)
    if (!ReadElement(L, 2, i, items[static_cast<size_t>(i - 1)], storage)) return false;
  return true;
}

int SendFromHot(lua_State* L) {
  if (lua_gettop(L) != 2 || !lua_isinteger(L, 1)) return CallGeneric(L);
  if (const lua_Integer id = lua_tointeger(L, 1); id < 0 || id > 0xFFFF) return CallGeneric(L);
  bool read = false;
  std::optional<std::string> error;
  {
    Nesting nesting;
    read = ReadArguments(L, nesting.Storage());
    if (read) {
      try {
        MessageSend::Deliver(nesting.Storage().body);
      } catch (const std::exception& e) {
        // Raised once the handler is left, as the bindings raise host errors.
        error = e.what();
      }
    }
  }
  if (!read) return CallGeneric(L);
  if (error) {
    lua_pushlstring(L, error->data(), error->size());
    return lua_error(L);
  }
  return 0;
}

// Puts SendFromHot in front of the binding's function in the type table.
int Install(lua_State* L) {
  if (lua_getglobal(L, "MessageSend") != LUA_TTABLE) return 0;
  lua_pushliteral(L, "SendFromHot");
  if (lua_gettable(L, -2) == LUA_TNIL) return 0;
  lua_pushliteral(L, "SendFromHot");
  lua_insert(L, -2);
  lua_pushcclosure(L, &SendFromHot, 1);
  lua_rawset(L, -3);
  return 0;
}

}  // namespace

void RegisterMessageSendHelper::Register(quillrun::AppDomain& appdomain) {
  // A redirection of the method is the generic binding's business.
  if (appdomain.IsRedirected("MessageSend", "SendFromHot")) return;
  lua_State* L = appdomain.State();
  const int top = lua_gettop(L);
  // Protected: should the look-up fail, script code keeps the binding's
  // own function, which works the same.
  lua_pushcfunction(L, &Install);
  lua_pcall(L, 0, 0, 0);
  lua_settop(L, top);
}

}  // namespace HotDll::RegisterHelper
