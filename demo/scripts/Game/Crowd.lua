-- A crowded arena for measuring the host: the battle scene with `monsters`
-- monsters chasing an unhurt hero, `effects` looping effects and about
-- `numbers` floating numbers always in flight; no waves, no end, no lobby
-- and no outside services.
local Crowd = quill.class("HotUpdateScripts.Game.Crowd")
local Game = HotUpdateScripts.Game

function Crowd.Start(monsters, effects, numbers)
  Game.App.started = true
  Game.Settings.current = Game.Settings.new()
  Game.Battle.crowd = { monsters = monsters, effects = effects, numbers = numbers }
  Game.Battle.Start()
end

function Crowd.Begin()
  local Battle = Game.Battle
  local crowd = Battle.crowd
  local open = {}
  local grid = AStar.AStarUtil.Instance
  for y = 4, Battle.height - 1 do
    for x = 0, Battle.width - 1 do
      if not grid:ISWall(x, y) then open[#open + 1] = Engine.Vector3(Battle.origin.x + x + 0.5, Battle.origin.y + y + 0.5, 0) end
    end
  end
  for i = 1, crowd.monsters do
    local monster = Game.Monster.new()
    Battle.monsters[#Battle.monsters + 1] = monster
    monster:Spawn(Battle.kinds[i % 3 + 1], open[Game.Util.Random(#open)])
    monster.hp = 1e9
  end
  for i = 1, crowd.effects do
    local at = open[Game.Util.Random(#open)]
    EffectManager.PlayEffect(i % 2 == 0 and "Hit" or "Whirl", Battle.effectRoot, Engine.Vector3(at.x, at.y, -1),
      Engine.Quaternion.Euler(0, 0, 0), Engine.Vector3(1, 1, 1), true, nil)
  end
  Crowd.inFlight = 0
  Battle.timers = { TimeMgr.AddInterEvent(function() Battle.ChaseHero() end, 500, -1) }
  Battle.ChaseHero()
  Battle.running = true
  Game.Util.Event("screen", "battle")
end

function Crowd.Update(dt)
  local Battle = Game.Battle
  Battle.MoveHero(dt)
  for _, m in ipairs(Battle.monsters) do
    m:Walk(m.row.speed * dt)
    m:Update(dt * 1000)
  end
  -- Each number lives 0.75 s, so a share of them starts every frame.
  Crowd.inFlight = Crowd.inFlight + Battle.crowd.numbers * dt / 0.75
  while Crowd.inFlight >= 1 do
    Crowd.inFlight = Crowd.inFlight - 1
    local m = Battle.monsters[Game.Util.Random(#Battle.monsters)]
    Battle.Float(m.position, -Game.Util.Random(30), Engine.Color(1, 0.35, 0.3, 1))
  end
end
