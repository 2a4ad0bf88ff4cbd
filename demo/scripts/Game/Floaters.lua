-- Floating numbers over the battle: damage in red, gold in yellow. Each is
-- a HUD label from the pool; it rises from an anchor placed over what was
-- hit, and its recycle handler gives it back to the pool when it is done.
local Floaters = quill.class("HotUpdateScripts.Game.Floaters")
local Game = HotUpdateScripts.Game

Floaters.address = "Assets/HotUpdateResources/Prefabs/UI/HudNumber.prefab"

-- A short rise: 6 x 20 = 120 interface units over 0.6 s after a 0.15 s
-- pause, a pop in size, and a fade over the last part.
local function Curve(keys)
  local curve = Engine.AnimationCurve()
  local frames = {}
  for i = 1, #keys, 2 do frames[#frames + 1] = Engine.Keyframe(keys[i], keys[i + 1]) end
  curve.keys = frames
  return curve
end

function Floaters.Curve()
  if Floaters.curve == nil then
    local c = HudCurve()
    c.CurveY = Curve({ 0, 0, 0.6, 6 })
    c.CurveAlpha = Curve({ 0.3, 1, 0.6, 0 })
    c.CurveScale = Curve({ 0, 0.4, 0.12, 1.25, 0.4, 1 })
    Floaters.curve = c
  end
  return Floaters.curve
end

function Floaters.Show(parent, at, value, color)
  Game.Util.Use("AssetCenter.AddressMgr")
  -- A reused label arrives before InstantiateAsync returns its entry; the
  -- handler runs much later and finds the entry here by then.
  local held = {}
  held.entry = AssetCenter.AddressMgr.InstantiateAsync(Floaters.address, function(go)
    local rect = go:GetComponent("Engine.RectTransform")
    rect:SetParent(parent, false)
    rect.AnchoredPosition = Engine.Vector2(0, 0)
    rect.SizeDelta = Engine.Vector2(0, 0)
    rect.LocalScale = Engine.Vector3(1, 1, 1)
    local anchor = Game.Util.Child(go, "Anchor"):GetComponent("Engine.RectTransform")
    anchor.AnchoredPosition = at
    local label = Game.Util.Component(go, "Label", "UIHudLabel")
    label.Label.Color = color
    Game.Util.Use("UIHudLabel")
    label:Show(value, 0.15, Floaters.Curve(), function(l)
      l:OnReset()
      AssetCenter.AddressMgr.ResetAddressGobj(held.entry)
    end, nil, anchor)
  end, false)
end
