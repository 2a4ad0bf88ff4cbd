-- The battle: the "Battle" scene (floor, walls, spawn points) loaded with
-- SceneMgr, a grid for A* paths around its walls, a hero steered with the
-- joystick or sent along a path by a click, waves of pooled monsters, hits
-- with effects and floating numbers, a skill on a long press, and timers
-- for waves, attacks and the monsters' paths. It ends in victory when every
-- wave is beaten, in defeat when the hero falls or the time runs out.
local Battle = quill.class("HotUpdateScripts.Game.Battle")
local Game = HotUpdateScripts.Game
local function Log(text) Game.Util.Log(text) end

Battle.hudAddress = "Assets/HotUpdateResources/Prefabs/UI/BattleHud.prefab"
Battle.textures = "Assets/HotUpdateResources/Textures/"
Battle.origin = Engine.Vector3(-4.5, -4.0, 0)
Battle.width, Battle.height = 9, 11
Battle.timeLimit = 60
Battle.heroSpeed = 3.2
-- Half the hero's width: steering keeps all of it on the field and off the
-- walls, not only its centre.
Battle.heroRadius = 0.35
Battle.heroMaxHp = 150
Battle.attackRange = 2.6
Battle.attackDamage = 14
Battle.skillRange = 2.4
Battle.skillDamage = 12
Battle.waves = { { 1, 1, 1 }, { 1, 2, 1 }, { 2, 3, 2 } }
Battle.running = false
Battle.sprites = {}
Battle.monsters = {}

function Battle.Start()
  Log("entering battle")
  Game.Lobby.Close()
  Game.Util.Event("screen", "loading")
  Game.Util.Use("SceneMgr")
  SceneMgr.LoadSceneAsync("Battle", Battle.SceneLoaded)
end

-- Everything the battle needs, loaded side by side; Begin runs once the
-- last has arrived.
function Battle.SceneLoaded(name)
  Log("scene " .. name .. " loaded")
  Battle.arena = Engine.SceneObject.Find("Arena")
  local waiting = 0
  local function Wait() waiting = waiting + 1 end
  local function Done()
    waiting = waiting - 1
    if waiting == 0 then Battle.Begin() end
  end
  Wait()
  local refs = AssetCenter.AddressReferenceMgr
  -- Floor and walls draw their 32-pixel textures one world unit wide; the
  -- small sprites share the dynamic atlas.
  for _, tile in ipairs({ "Floor", "Wall", "Health" }) do
    Wait()
    Game.Util.Use("AssetCenter.AddressReferenceMgr")
    refs.SetReference(Engine.Sprite, Battle.arena, Battle.textures .. tile .. ".png", function(sprite)
      Battle.sprites[tile] = Engine.Sprite.Create(sprite.Texture, sprite.TextureRect, Engine.Vector2(0.5, 0.5), 32)
      Done()
    end)
  end
  for _, small in ipairs({ "Hero", "Slime", "Circle" }) do
    Wait()
    Game.Util.Use("AssetCenter.AddressReferenceMgr")
    refs.SetReference(Engine.Sprite, Battle.arena, Battle.textures .. small .. ".png", function(sprite)
      Game.Util.Use("DynamicAtlasMgr")
      Battle.sprites[string.lower(small)] = DynamicAtlasMgr.GetSprite("battle", sprite)
      Done()
    end)
  end
  Wait()
  Game.Util.Use("TXTReadManager")
  Main.TXTData.TXTReadManager.GetData(Game.MonsterRow, "Monsters", function(rows)
    Battle.kinds = {}
    for _, row in ipairs(rows) do Battle.kinds[row.id] = row end
    Done()
  end)
  if Battle.hud == nil then
    Wait()
    Game.Util.Use("AssetCenter.AddressMgr")
    Battle.hudEntry = AssetCenter.AddressMgr.InstantiateAsync(Battle.hudAddress, function(go)
      Battle.BuildHud(go)
      Done()
    end, true)
  end
  Done()
end

function Battle.BuildHud(go)
  Battle.hud = go
  local rect = go:GetComponent("Engine.RectTransform")
  UIRoot.SetParent(rect, 20)
  rect.AnchorMin = Engine.Vector2(0, 0)
  rect.AnchorMax = Engine.Vector2(1, 1)
  rect.SizeDelta = Engine.Vector2(0, 0)
  rect.AnchoredPosition = Engine.Vector2(0, 0)
  Battle.hudRect = rect
  Game.Util.Use("UIOutlet")
  local outlet = go:GetComponent("UIOutlet")
  -- The health bar is a slider whose fill crops its texture.
  local bar = outlet:GetObj("HealthBar")
  Battle.health = bar:GetComponent(Engine.Slider)
  Battle.healthFill = Game.Util.Component(bar, "FillArea/Fill", "M_BloodImage")
  Battle.healthText = Game.Util.Component(bar, "Value", "Engine.Text")
  Battle.goldText = outlet:Get(Engine.Text, "GoldText")
  Battle.timeText = outlet:Get(Engine.Text, "TimeText")
  Battle.waveText = outlet:Get(Engine.Text, "WaveText")
  Battle.result = outlet:GetObj("ResultPanel")
  Game.Util.Component(Battle.result, "BackButton", "Engine.Button").OnClick:AddListener(Battle.Leave)
  -- The joystick steers while it is dragged; the skill repeats while its
  -- button is held.
  Game.Util.Use("UJoystickAxis")
  local stick = outlet:GetObj("Joystick"):GetComponent("UJoystickAxis")
  stick.OnJoystickMoveStart = function() Log("joystick taken") end
  stick.OnJoystickMove = function(direction) Battle.stick = direction end
  local knob = Game.Util.Child(outlet:GetObj("Joystick"), "Knob"):GetComponent("Engine.RectTransform")
  stick.OnJoystickMoveEnd = function()
    Battle.stick = nil
    knob.AnchoredPosition = Engine.Vector2(0, 0)
    Log("joystick let go")
  end
  Game.Util.Use("UButtonPointer")
  local skill = outlet:GetObj("SkillButton"):GetComponent("UButtonPointer")
  skill.OnLongPressed = function() Battle.Whirl() end
  skill.OnLongPressedEnd = function()
    Log("skill released after " .. Battle.whirls .. " whirls")
    Battle.whirls = 0
  end
end

function Battle.Begin()
  -- The camera looks at the arena from above; effects draw through the
  -- overlay camera on their own layer, the HUD through the UI camera.
  local camera = RootTools.MainCamera
  camera.Orthographic = true
  camera.OrthographicSize = 8
  camera.Transform.Position = Engine.Vector3(0, 0, -10)
  camera.CullingMask = ~((1 << AppLayers.UI) | (1 << AppLayers.Effect3D) | (1 << AppLayers.Effect2D))
  Game.Util.Use("EffectCameraRoot")
  Battle.effectRoot = EffectCameraRoot.Effect3DRoot.Transform
  EffectCameraRoot.Effec3DCamera.OrthographicSize = camera.OrthographicSize

  -- The grid, with a wall wherever the scene has one.
  local grid = AStar.AStarUtil.Instance
  Game.Util.Use("AStarUtil")
  grid:InitAStarGrid(Battle.origin, 1, Battle.width, Battle.height)
  grid:Exclude(AStar.Exclude.Oblique)
  local walls = Game.Util.Child(Battle.arena, "Walls").Transform
  for i = 0, walls.ChildCount - 1 do
    local wall = walls:GetChild(i)
    wall.SceneObject:GetComponent("Engine.SpriteRenderer").Sprite = Battle.sprites.Wall
    local cell = Battle.CellOf(wall.Position)
    grid:ISWall(cell.x, cell.y, true)
  end
  Game.Util.Component(Battle.arena, "Floor", "Engine.SpriteRenderer").Sprite = Battle.sprites.Floor
  Battle.spawns = {}
  local spawns = Game.Util.Child(Battle.arena, "Spawns").Transform
  for i = 0, spawns.ChildCount - 1 do Battle.spawns[#Battle.spawns + 1] = spawns:GetChild(i).Position end

  if Battle.hero == nil then Battle.hero = Game.Hero.new() end
  Battle.hero:Spawn(Game.Util.Child(Battle.arena, "HeroStart").Transform.Position)
  Battle.hp = Battle.heroMaxHp
  Battle.gold, Battle.kills, Battle.wave = 0, 0, 0
  Battle.path, Battle.stick = nil, nil
  for _, round in ipairs({ "Joystick", "Joystick/Knob", "SkillButton" }) do
    Game.Util.Component(Battle.hud, round, "Engine.Image").Sprite = Battle.sprites.circle
  end
  Battle.healthFill.Texture = Battle.sprites.Health.Texture
  Battle.whirls = 0
  Battle.hud:SetActive(true)
  Battle.result:SetActive(false)
  Battle.ShowHealth()
  Battle.goldText.Text = "金币 0"

  Game.Util.Use("TimeMgr")
  local timers = TimeMgr.Instance
  -- This game has no server of its own to ask: the device's clock stands in
  -- for the server time, which then runs on with the game's time.
  timers:SetTimesTamp(ZRTools.GetNowTimeInSecond() * 1000.0)
  Battle.startMs = timers.currentTime
  Log("battle starts, server time " .. timers.ServerSeconds)
  if Battle.crowd ~= nil then return Game.Crowd.Begin() end
  Battle.SpawnWave()
  Game.Util.Use("TimeMgr")
  Battle.timers = {
    TimeMgr.AddInterEvent(function() Battle.SpawnWave() end, 4000, #Battle.waves - 1),
    TimeMgr.AddInterEvent(function() Battle.Attack() end, 350, -1),
    TimeMgr.AddInterEvent(function() Battle.ChaseHero() end, 500, -1),
  }
  Game.Services.Stage(true, 0)
  Battle.running = true
  Game.Util.Event("screen", "battle")
end

function Battle.CellOf(position)
  return { x = math.floor(position.x - Battle.origin.x), y = math.floor(position.y - Battle.origin.y) }
end

function Battle.SpawnWave()
  Battle.wave = Battle.wave + 1
  local kinds = Battle.waves[Battle.wave]
  Battle.waveText.Text = "第 " .. Battle.wave .. " 波"
  Log("wave " .. Battle.wave)
  for i, kind in ipairs(kinds) do
    local monster
    for _, m in ipairs(Battle.monsters) do
      if not m.alive and monster == nil then monster = m end
    end
    if monster == nil then
      monster = Game.Monster.new()
      Battle.monsters[#Battle.monsters + 1] = monster
    end
    Game.Util.Use("EntityBase")
    monster:Spawn(Battle.kinds[kind], Battle.spawns[i])
  end
  Battle.ChaseHero()
end

-- Every half second each monster looks for a way to the hero's cell.
function Battle.ChaseHero()
  local grid = AStar.AStarUtil.Instance
  local heroAt = Battle.hero.position
  Game.Util.Use("AStarUtil")
  for _, m in ipairs(Battle.monsters) do
    if m.alive then
      m.path = grid:FindPath(m.position, heroAt)
      m.step = 1
    end
  end
end

function Battle.Attack()
  local heroAt = Battle.hero.position
  local target, best = nil, Battle.attackRange
  for _, m in ipairs(Battle.monsters) do
    if m.alive then
      local d = MathUtil.GetDistance(m.position, heroAt)
      if d <= best then target, best = m, d end
    end
  end
  if target ~= nil then Battle.Hit(target, Battle.attackDamage, "Hit") end
end

-- The skill: a whirl around the hero that hurts every monster near it. The
-- skill button repeats it for as long as it is held.
function Battle.Whirl()
  if not Battle.running then return end
  local heroAt = Battle.hero.position
  Battle.whirls = Battle.whirls + 1
  Battle.PlayEffect("Whirl", heroAt)
  for _, m in ipairs(Battle.monsters) do
    if m.alive and MathUtil.GetDistance(m.position, heroAt) <= Battle.skillRange then
      Battle.Hit(m, Battle.skillDamage, nil)
    end
  end
end

function Battle.PlayEffect(name, at)
  Game.Util.Use("EffectManager")
  EffectManager.PlayEffect(name, Battle.effectRoot, Engine.Vector3(at.x, at.y, -1), Engine.Quaternion.Euler(0, 0, 0),
    Engine.Vector3(1, 1, 1), false, nil)
end

function Battle.Hit(monster, damage, effect)
  if effect ~= nil then Battle.PlayEffect(effect, monster.position) end
  monster.hp = monster.hp - damage
  Battle.Float(monster.position, -damage, Engine.Color(1, 0.35, 0.3, 1))
  if monster.hp <= 0 then
    local at, row = monster.position, monster.row
    monster:Die()
    Battle.PlayEffect("Gold", at)
    Battle.Float(Engine.Vector3(at.x, at.y + 0.6, 0), row.gold, Engine.Color(1, 0.85, 0.25, 1))
    Game.Util.Use("MessageSend")
    MessageSend.SendFromHot(HotFixMessageSend.MonsterKilled, { row.name, row.gold })
  end
end

-- The message a kill sends arrives here through the host's bus.
function Battle.OnMonsterKilled(name, gold)
  Battle.kills = Battle.kills + 1
  Battle.gold = Battle.gold + gold
  Battle.goldText.Text = "金币 " .. Battle.gold
  Log("defeated " .. name .. ", +" .. gold .. " gold")
end

function Battle.Float(at, value, color)
  Game.Util.Use("RectTransformTool")
  local ui = RectTransformTool.WorldPosToUI(Engine.Vector3(at.x, at.y + 0.5, 0), Battle.hudRect)
  Game.Floaters.Show(Battle.hudRect, Engine.Vector2(ui.x, ui.y), value, color)
end

function Battle.ShowHealth()
  Game.Util.Use("M_BloodImage")
  Battle.health.Value = math.max(Battle.hp, 0) / Battle.heroMaxHp
  Battle.healthText.Text = math.max(Battle.hp, 0) .. " / " .. Battle.heroMaxHp
end

-- A click on open ground sends the hero there along a path around the walls.
function Battle.ReadClick()
  if not Engine.Input.GetMouseButtonDown(0) then return end
  local events = Engine.EventSystem.Current
  if events ~= nil and events:IsPointerOverGameObject() then return end
  local mouse = Engine.Input.MousePosition
  local world = RootTools.MainCamera:ScreenToWorldPoint(Engine.Vector3(mouse.x, mouse.y, 10))
  local cell = Battle.CellOf(world)
  if cell.x < 0 or cell.y < 0 or cell.x >= Battle.width or cell.y >= Battle.height then return end
  local grid = AStar.AStarUtil.Instance
  if grid:ISWall(cell.x, cell.y) then return end
  Game.Util.Use("AStarUtil")
  Battle.path = grid:FindPath(Battle.hero.position, world)
  Battle.hero.step = 1
  Log("hero walks " .. #Battle.path .. " cells to " .. cell.x .. "," .. cell.y)
end

function Battle.MoveHero(dt)
  local hero = Battle.hero
  local stick = Battle.stick
  if stick ~= nil and (stick.x ~= 0 or stick.y ~= 0) then
    Battle.path = nil
    local here = hero.position
    local next = Engine.Vector3(here.x + stick.x * Battle.heroSpeed * dt, here.y + stick.y * Battle.heroSpeed * dt, 0)
    local grid, r = AStar.AStarUtil.Instance, Battle.heroRadius
    local free = true
    for _, corner in ipairs({ { -r, -r }, { r, -r }, { -r, r }, { r, r } }) do
      local cell = Battle.CellOf(Engine.Vector3(next.x + corner[1], next.y + corner[2], 0))
      local inside = cell.x >= 0 and cell.y >= 0 and cell.x < Battle.width and cell.y < Battle.height
      if not inside or grid:ISWall(cell.x, cell.y) then free = false end
    end
    if free then hero.position = next end
  elseif Battle.path ~= nil then
    hero.path = Battle.path
    hero:Walk(Battle.heroSpeed * dt)
    if hero.step > #Battle.path then Battle.path = nil end
  end
end

function Battle.Update(dt)
  if Battle.crowd ~= nil then return Game.Crowd.Update(dt) end
  Battle.ReadClick()
  Battle.MoveHero(dt)
  local ms = dt * 1000
  local heroAt = Battle.hero.position
  Battle.hero:Update(ms)
  for _, m in ipairs(Battle.monsters) do
    if m.alive then
      m:Walk(m.row.speed * dt)
      m:Update(ms)
      m.cooldown = m.cooldown - dt
      if m.cooldown <= 0 and MathUtil.GetDistance(m.position, heroAt) < 0.75 then
        m.cooldown = 1
        Battle.hp = Battle.hp - m.row.damage
        Battle.Float(heroAt, -m.row.damage, Engine.Color(1, 0.2, 0.2, 1))
        Battle.ShowHealth()
      end
    end
  end
  local seconds = math.floor((TimeMgr.Instance.currentTime - Battle.startMs) / 1000)
  Battle.timeText.Text = TimeToStringExt.STimeToString(seconds)

  local left = 0
  for _, m in ipairs(Battle.monsters) do
    if m.alive then left = left + 1 end
  end
  if Battle.hp <= 0 then
    Battle.Finish(false, "英雄倒下了")
  elseif left == 0 and Battle.wave >= #Battle.waves then
    Battle.Finish(true, "全部击败")
  elseif seconds >= Battle.timeLimit then
    Battle.Finish(false, "时间到")
  end
end

function Battle.Finish(won, why)
  Battle.running = false
  for _, timer in ipairs(Battle.timers) do timer:Destroy() end
  local seconds = math.floor((TimeMgr.Instance.currentTime - Battle.startMs) / 1000)
  Log(string.format("battle %s (%s): %d defeated, %d gold, %d s", won and "won" or "lost", why, Battle.kills,
    Battle.gold, seconds))
  local settings = Game.Settings.current
  settings.gold.Value = settings.gold.Value + Battle.gold
  settings.battles.Value = settings.battles.Value + 1
  Game.Services.Stage(false, won and 1 or 0)
  Battle.result:SetActive(true)
  Game.Util.Component(Battle.result, "Title", "Engine.Text").Text = won and "胜利" or "失败"
  Game.Util.Component(Battle.result, "Detail", "Engine.Text").Text = string.format(
    "%s\n击败 %d 只怪物\n金币 +%d　用时 %s", why, Battle.kills, Battle.gold, TimeToStringExt.STimeToString(seconds))
  Game.Util.Event("screen", "result")
  Game.Util.Event("battle", string.format("%s %d %d", won and "won" or "lost", Battle.kills, Battle.gold))
end

-- Back to the lobby: models go back to the pool, the arena goes away.
function Battle.Leave()
  for _, m in ipairs(Battle.monsters) do
    if m.alive then m:Die() end
  end
  Battle.hero:Reset()
  Game.Util.Use("EffectManager")
  EffectManager.StopAllEffect()
  Battle.hud:SetActive(false)
  Engine.Object.Destroy(Battle.arena)
  Battle.arena = nil
  Game.Lobby.Open()
end

function Battle.IsRunning() return Battle.running end
