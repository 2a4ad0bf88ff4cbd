-- Small helpers every part of the game uses: the log line prefix, the
-- tally of host services used, a repeatable random sequence and look-ups
-- by path under a UI template.
local Util = quill.class("HotUpdateScripts.Game.Util")

-- Calls of each host service, by name; the host hears of each one through
-- the message bus, so a run can show what the game used.
Util.used = {}

function Util.Log(text) Engine.Debug.Log("demo: " .. text) end

function Util.Use(service)
  Util.used[service] = (Util.used[service] or 0) + 1
  MessageSend.SendFromHot(HotFixMessageSend.ServiceUsed, { service })
end

-- Tells the host (and whoever watches the run) that something happened.
function Util.Event(name, detail)
  MessageSend.SendFromHot(HotFixMessageSend.GameEvent, { name, tostring(detail or "") })
end

-- A linear congruential sequence: the same battle every run, whatever the
-- interpreter's own random seed is.
Util.seed = 20241224
function Util.Random(n)
  Util.seed = (Util.seed * 1103515245 + 12345) % 2147483648
  return (Util.seed // 65536) % n + 1
end

function Util.Child(object, path)
  local t = object.Transform:Find(path)
  if t == nil then error("no child " .. path .. " under " .. object.Name) end
  return t.SceneObject
end

function Util.Component(object, path, kind)
  return Util.Child(object, path):GetComponent(kind)
end

function Util.Color(v, a) return Engine.Color(v.x, v.y, v.z, a or 1) end

-- Walks an entity `distance` world units along its path (self.path from
-- self.step on), stopping at the end.
function Util.Walk(self, distance)
  local path = self.path
  while path ~= nil and self.step <= #path and distance > 0 do
    local target = path[self.step].pos
    local here = self.position
    local dx, dy = target.x - here.x, target.y - here.y
    local left = math.sqrt(dx * dx + dy * dy)
    if left <= distance then
      self.position = Engine.Vector3(target.x, target.y, 0)
      self.step = self.step + 1
      distance = distance - left
    else
      self.position = Engine.Vector3(here.x + dx / left * distance, here.y + dy / left * distance, 0)
      distance = 0
    end
  end
end
