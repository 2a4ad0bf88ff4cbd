-- The lobby: a UI template from the content, made through the asset pool
-- and placed in the canvas's layer 10. It shows the player (store login),
-- the gold (rewarded ads), an identity check form, two tabs over the shop's
-- items from a text table and the settings (the saved sound setting), and
-- the way into battle.
local Lobby = quill.class("HotUpdateScripts.Game.Lobby")
local Game = HotUpdateScripts.Game
local function Log(text) Game.Util.Log(text) end

Lobby.address = "Assets/HotUpdateResources/Prefabs/UI/Lobby.prefab"
Lobby.iconAddress = "Assets/HotUpdateResources/Textures/Circle.png"
Lobby.hint = ""

function Lobby.Open()
  if Lobby.root ~= nil then
    Lobby.root:SetActive(true)
    Lobby.Refresh()
    Game.Util.Event("screen", "lobby")
    return
  end
  Game.Util.Use("AssetCenter.AddressMgr")
  Lobby.entry = AssetCenter.AddressMgr.InstantiateAsync(Lobby.address, Lobby.Built, true)
end

function Lobby.Close()
  if Lobby.root ~= nil then Lobby.root:SetActive(false) end
end

-- The template's outlet names its parts; `kind` asks for a component.
function Lobby.Get(name, kind)
  if kind ~= nil then return Lobby.outlet:Get(kind, name) end
  return Lobby.outlet:GetObj(name)
end

function Lobby.Built(go)
  Lobby.root = go
  -- The update screen has done its work; the lobby takes the whole canvas.
  local updaterView = Engine.SceneObject.Find("UIRoot/Canvas/UpdaterView")
  if updaterView ~= nil then updaterView:SetActive(false) end
  local rect = go:GetComponent("Engine.RectTransform")
  Game.Util.Use("UIRoot")
  UIRoot.SetParent(rect, 10)
  rect.AnchorMin = Engine.Vector2(0, 0)
  rect.AnchorMax = Engine.Vector2(1, 1)
  rect.SizeDelta = Engine.Vector2(0, 0)
  rect.AnchoredPosition = Engine.Vector2(0, 0)
  Game.Util.Use("UIOutlet")
  Lobby.outlet = go:GetComponent("UIOutlet")

  local settings = Game.Settings.current
  local function OnClick(name, action) Lobby.Get(name, Engine.Button).OnClick:AddListener(action) end
  OnClick("LoginButton", function() Game.Services.Login() end)
  OnClick("VerifyButton", function()
    Game.Services.CheckIdentity(Lobby.Get("NameInput", Engine.InputField).Text,
      Lobby.Get("IdInput", Engine.InputField).Text)
  end)
  OnClick("AdButton", function() Game.Services.WatchAd() end)
  -- The battle's telemetry records carry the player id the store login
  -- gives: without it they could not be sent, so the battle waits for it.
  OnClick("StartButton", function()
    if Game.Services.playerName == nil then
      Lobby.Get("Hint", Engine.Text).Text = "请先登录"
      return
    end
    Game.Battle.Start()
  end)
  OnClick("QuitButton", function()
    Log("quitting")
    Game.Util.Event("quit", "")
    Engine.Application.Quit()
  end)
  local sound = Lobby.Get("SoundToggle", Engine.Toggle)
  sound.IsOn = settings.sound.Value
  sound.OnValueChanged:AddListener(function(on)
    settings.sound.Value = on
    Log("sound " .. (on and "on" or "off"))
  end)
  -- The shop and the settings share the lower half, one tab each; the bar
  -- shows the selected tab's page and hides the other.
  Game.Util.Use("UITabBar")
  local tabNames = { [0] = "shop", [1] = "settings" }
  Lobby.Get("LobbyTabs", UITabBar).OnTabChanged = function(index)
    Log("tab " .. tabNames[index])
    Game.Util.Event("tab", tabNames[index])
  end
  -- The texts follow the bindable values.
  settings.gold:AddOnChange(function() Lobby.Refresh() end)
  settings.battles:AddOnChange(function() Lobby.Refresh() end)

  Lobby.FillShop()
  Lobby.Refresh()
  Log("lobby shown")
  Game.Util.Event("screen", "lobby")
end

function Lobby.Refresh()
  if Lobby.root == nil then return end
  local settings = Game.Settings.current
  local name = Game.Services.playerName
  Lobby.Get("PlayerName", Engine.Text).Text = name and ("玩家 " .. name) or "未登录"
  Lobby.Get("Gold", Engine.Text).Text = "金币 " .. settings.gold.Value
  Lobby.Get("Battles", Engine.Text).Text = "战斗 " .. settings.battles.Value .. " 场"
  Game.Util.Component(Lobby.Get("LoginButton"), "Text", "Engine.Text").Text = name and "已登录" or "登录"
  Lobby.Get("LoginButton", Engine.Button).Interactable = name == nil
  Lobby.Get("AdButton", Engine.Button).Interactable = Game.Services.adReady
  Lobby.Get("Hint", Engine.Text).Text = Lobby.hint
end

function Lobby.ShowIdentity(passed)
  local result = Lobby.Get("IdentityResult", Engine.Text)
  result.Text = passed and "认证通过" or "认证失败"
  result.Color = passed and Engine.Color(0.3, 0.85, 0.45, 1) or Engine.Color(0.95, 0.4, 0.35, 1)
end

function Lobby.ShowHint(text)
  Lobby.hint = text
  Lobby.Refresh()
end

-- The shop: the Items table in a recycled list. The list keeps only the
-- rows near its viewport and asks for each row's contents by data index as
-- it scrolls.
function Lobby.FillShop()
  Game.Util.Use("TXTReadManager")
  Main.TXTData.TXTReadManager.GetData(Game.ItemRow, "Items", function(rows)
    Log("shop has " .. #rows .. " items")
    Game.Util.Use("AssetCenter.AddressReferenceMgr")
    AssetCenter.AddressReferenceMgr.SetReference(Engine.Sprite, Lobby.root, Lobby.iconAddress, function(circle)
      Game.Util.Use("DynamicAtlasMgr")
      local icon = DynamicAtlasMgr.GetSprite("ui", circle)
      Game.Util.Use("M_VerticalScrollRect")
      Game.Util.Use("UIEventListener")
      local list = Lobby.Get("ItemList"):GetComponent("M_VerticalScrollRect")
      list:OnDataChanged(function(item)
        local row = rows[item.dataIndex + 1]
        local go = item.Item.SceneObject
        -- A tap on a row names its item; a drag on it still scrolls the list,
        -- since the listener takes no drags.
        UIEventListener.Get(go).onClick = function() Game.Util.Event("shop", row.name) end
        Game.Util.Component(go, "Name", "Engine.Text").Text = row.name
        Game.Util.Component(go, "Price", "Engine.Text").Text = row.price .. " 金币"
        local image = Game.Util.Component(go, "Icon", "Engine.Image")
        image.Sprite = icon
        image.Color = Game.Util.Color(row.tint)
      end)
      list.ItemNum = #rows
    end)
  end)
end
