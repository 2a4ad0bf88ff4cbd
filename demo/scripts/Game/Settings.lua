-- What the player keeps between runs: bindable values, so the screens that
-- show them follow every change, written with the JSON mapper to a file in
-- the persistent data folder after each change and read back at start.
local Settings = quill.class("HotUpdateScripts.Game.Settings", {
  fields = {
    { "sound", "HotDll.Core.BindableProperty.Bool", public = true },
    { "gold", "HotDll.Core.BindableProperty.Int32", public = true },
    { "battles", "HotDll.Core.BindableProperty.Int32", public = true },
    { "roleCreated", "HotDll.Core.BindableProperty.Bool", public = true },
  },
})
local Game = HotUpdateScripts.Game

Settings.FileName = "demo-settings.json"

function Settings:ctor()
  self.sound = HotDll.Core.BindableProperty.Bool(true)
  self.gold = HotDll.Core.BindableProperty.Int32(0)
  self.battles = HotDll.Core.BindableProperty.Int32(0)
  self.roleCreated = HotDll.Core.BindableProperty.Bool(false)
end

-- The saved settings, or new ones when there are none (or they do not read).
function Settings.Restore()
  local saved
  Game.Util.Use("PersistentFile")
  if PersistentFile.Exists(Settings.FileName) then
    local text = PersistentFile.ReadAllText(Settings.FileName)
    Game.Util.Use("JsonMapper")
    local ok, result = pcall(JsonMapper.ToObject, text, Settings)
    if ok then saved = result else Game.Util.Log("saved settings unreadable, starting afresh: " .. tostring(result)) end
  end
  local s = saved or Settings.new()
  Settings.current = s
  Game.Util.Log(string.format("settings %s: sound %s, gold %d, battles %d", saved and "restored" or "new",
    tostring(s.sound.Value), s.gold.Value, s.battles.Value))
  Game.Util.Use("BindableProperty")
  for _, p in ipairs({ s.sound, s.gold, s.battles, s.roleCreated }) do p:AddOnChange(function() s:Save() end) end
  return s
end

function Settings:Save()
  Game.Util.Use("JsonMapper")
  PersistentFile.WriteAllText(Settings.FileName, JsonMapper.ToJson(self))
end
