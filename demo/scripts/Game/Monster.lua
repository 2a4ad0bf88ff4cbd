-- A monster: an entity whose model (a tinted slime) comes from the asset
-- pool. It walks along a grid path towards the hero, and goes back to the
-- pool when it dies; the entity object itself is kept for the next spawn.
local Monster = quill.class("HotUpdateScripts.Game.Monster", { base = "EntityBase" })
local Game = HotUpdateScripts.Game

Monster.address = "Assets/HotUpdateResources/Prefabs/Slime.prefab"

function Monster:Spawn(row, at)
  self.row = row
  self.hp = row.hp
  self.alive = true
  self.path = nil
  self.step = 1
  self.cooldown = 0
  self.position = at
  self.localScale = Engine.Vector3(row.scale, row.scale, 1)
  self:InstantiateModel(Monster.address)
end

function Monster:InstantiateSuccess(model)
  local renderer = model:GetComponent("Engine.SpriteRenderer")
  renderer.Sprite = Game.Battle.sprites.slime
  renderer.Color = Game.Util.Color(self.row.tint)
end

function Monster:Walk(distance) Game.Util.Walk(self, distance) end

function Monster:Die()
  self.alive = false
  self:Reset()
end
