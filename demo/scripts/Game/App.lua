-- The game's flow: on its first frame it restores the saved settings,
-- connects the services and opens the lobby; from there the lobby starts
-- battles and a battle's result leads back to the lobby.
local App = quill.class("HotUpdateScripts.Game.App")
local Game = HotUpdateScripts.Game

App.started = false

function App.Update()
  if not App.started then
    App.started = true
    App.Start()
  end
  if Game.Battle.running then Game.Battle.Update(Engine.Time.DeltaTime) end
end

function App.Start()
  Game.Util.Log("game starts")
  Game.Settings.Restore()
  Game.Services.Init()
  Game.Lobby.Open()
end
