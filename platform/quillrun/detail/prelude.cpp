#include "platform/quillrun/detail/prelude.h"

namespace quillrun::detail {

// quill.class(fullName, spec) declares a script type:
//   local Player = quill.class("Game.Player", {
//     base = "Game.Entity",                 -- a script type (name or class), or an adapted host type
//     fields = { {"hp", "int32", public = true, default = 10}, {"m_name", "string"} },
//   })
//   function Player:ctor(name) self.m_name = name end   -- constructor; bases' are called explicitly
//   function Player:Hit(n) ... end                      -- instance method (first parameter self)
//   function Player.Create() ... end                    -- static method
// Fields are private unless marked public. The class is also reachable by
// its full name as a global path (Game.Player).
const char* const kPrelude = R"LUA(
local rawget, rawset, setmetatable, getmetatable, type, error, ipairs, tostring =
      rawget, rawset, setmetatable, getmetatable, type, error, ipairs, tostring
local gmatch = string.gmatch

local internal = { types = {}, byName = {}, metaOf = setmetatable({}, { __mode = "k" }) }
local quill = {}

local defaults = {
  bool = false, boolean = false,
  int8 = 0, int16 = 0, int32 = 0, int64 = 0, uint8 = 0, uint16 = 0, uint32 = 0, uint64 = 0,
  int = 0, long = 0, ushort = 0, short = 0, byte = 0,
  float = 0.0, double = 0.0, number = 0.0,
}

local function place(fullName, cls)
  local parts = {}
  for part in gmatch(fullName, "[^%.]+") do parts[#parts + 1] = part end
  local ns = _G
  for i = 1, #parts - 1 do
    local t = ns[parts[i]]
    if t == nil then t = {}; rawset(ns, parts[i], t) end
    ns = t
  end
  rawset(ns, parts[#parts], cls)
end

local function alloc(cls)
  local meta = internal.metaOf[cls]
  local chain, m = {}, meta
  while m do chain[#chain + 1] = m; m = m.baseMeta end
  local o = {}
  for i = #chain, 1, -1 do
    for _, f in ipairs(chain[i].fields) do
      local d = f.default
      if d == nil then d = defaults[f.type] end
      o[f.name] = d
    end
  end
  return setmetatable(o, meta.inst)
end
internal.alloc = alloc

function quill.new(cls, ...)
  local o = alloc(cls)
  local ctor = cls.ctor
  if ctor then ctor(o, ...) end
  return o
end

function quill.class(fullName, spec)
  if type(fullName) ~= "string" or fullName == "" then
    error("bad argument #1 to 'class' (string expected, got " .. type(fullName) .. ")", 2)
  end
  if internal.byName[fullName] then error("type '" .. fullName .. "' is declared twice", 2) end
  spec = spec or {}
  local cls = {}
  local meta = { fullName = fullName, base = spec.base, fields = {}, methods = {}, cls = cls }
  for i, f in ipairs(spec.fields or {}) do
    local name = f[1] or f.name
    if type(name) ~= "string" then error("field #" .. i .. " of '" .. fullName .. "' has no name", 2) end
    meta.fields[#meta.fields + 1] = { name = name, type = f[2] or f.type or "object",
                                      public = f.public == true, default = f.default }
  end
  local seen = {}
  meta.inst = {
    __index = cls,
    __name = fullName,
    __tostring = function(o)
      local ts = cls.ToString
      if ts then return ts(o) end
      return fullName
    end,
  }
  setmetatable(cls, {
    __name = fullName,
    __newindex = function(t, k, v)
      if type(k) == "string" and type(v) == "function" and not seen[k] then
        seen[k] = true
        meta.methods[#meta.methods + 1] = k
      end
      rawset(t, k, v)
    end,
  })
  rawset(cls, "new", function(...) return quill.new(cls, ...) end)
  internal.metaOf[cls] = meta
  internal.types[#internal.types + 1] = meta
  internal.byName[fullName] = meta
  place(fullName, cls)
  return cls
end

-- Resolves bases once every module has declared its types, so a module may
-- name a base that a later module declares.
function internal.link()
  for _, meta in ipairs(internal.types) do
    local base = meta.base
    if type(base) == "table" then base = internal.metaOf[base] and internal.metaOf[base].fullName end
    if type(base) == "string" then
      local bm = internal.byName[base]
      if bm then
        meta.baseMeta = bm
        getmetatable(meta.cls).__index = bm.cls
      else
        meta.hostBase = base
      end
    elseif meta.base ~= nil then
      error("type '" .. meta.fullName .. "' has a base that is not a type")
    end
  end
  for _, meta in ipairs(internal.types) do
    local m, n = meta.baseMeta, 0
    while m do
      if m == meta or n > 1000 then error("type '" .. meta.fullName .. "' derives from itself") end
      m, n = m.baseMeta, n + 1
    end
  end
  -- Instances of types that derive from a host type reach the host base's
  -- members (through their host-side object) after their own. Writes of a
  -- name the script chain declares as a field stay in the instance; writes
  -- of a host property or field go to the host-side object; anything else
  -- is a plain field of the instance.
  for _, meta in ipairs(internal.types) do
    local root, declared = meta, {}
    while true do
      for _, f in ipairs(root.fields) do declared[f.name] = true end
      if not root.baseMeta then break end
      root = root.baseMeta
    end
    local hostBase = root.hostBase
    if hostBase then
      local cls, hostIndex, hostNewIndex = meta.cls, internal.hostIndex, internal.hostNewIndex
      meta.inst.__index = function(o, k)
        local v = cls[k]
        if v ~= nil then return v end
        return hostIndex(o, k, hostBase)
      end
      meta.inst.__newindex = function(o, k, v)
        if declared[k] or not hostNewIndex(o, k, v, hostBase) then rawset(o, k, v) end
      end
    end
  end
end

function quill.typeof(o)
  local mt = getmetatable(o)
  if type(mt) == "string" then return mt end  -- a host type's hidden metatable shows its name
  return type(mt) == "table" and rawget(mt, "__name") or type(o)
end

function quill.is(o, cls)
  local meta = internal.metaOf[cls]
  local mt = getmetatable(o)
  local m = nil
  for _, candidate in ipairs(internal.types) do
    if candidate.inst == mt then m = candidate break end
  end
  while m do
    if m == meta then return true end
    m = m.baseMeta
  end
  return false
end

internal.quill = quill
return internal
)LUA";

}  // namespace quillrun::detail
