-- A script component: turns its object a little every frame and counts
-- whole turns.
local Spinner = quill.class("HotUpdateScripts.Game.Spinner", {
  base = "Engine.Behaviour",
  fields = { { "degreesPerSecond", "float", public = true, default = 90.0 }, { "angle", "float" },
             { "turns", "int32", public = true } },
})

function Spinner:Awake() HotUpdateScripts.Frame.Time.HotTimeBehaviour.Note("Spinner.Awake") end

function Spinner:Update()
  self.angle = self.angle + self.degreesPerSecond * Engine.Time.DeltaTime
  while self.angle >= 360 do
    self.angle = self.angle - 360
    self.turns = self.turns + 1
  end
  self.SceneObject.Transform.LocalEulerAngles = Engine.Vector3(0, 0, self.angle)
end
