-- The hero: an entity with a permanent pooled model, moved by the battle.
local Hero = quill.class("HotUpdateScripts.Game.Hero", { base = "EntityBase" })
local Game = HotUpdateScripts.Game

Hero.address = "Assets/HotUpdateResources/Prefabs/Hero.prefab"

function Hero:Spawn(at)
  self.position = at
  self.localScale = Engine.Vector3(1.3, 1.3, 1)
  self.path = nil
  self.step = 1
  self:InstantiateModel(Hero.address, true)
end

function Hero:InstantiateSuccess(model)
  model:GetComponent("Engine.SpriteRenderer").Sprite = Game.Battle.sprites.hero
end

function Hero:Walk(distance) Game.Util.Walk(self, distance) end
