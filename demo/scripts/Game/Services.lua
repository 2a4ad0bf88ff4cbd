-- The outside services: the store login (whose profile turns telemetry
-- on), the identity check, rewarded ads, and the telemetry records and
-- heartbeat. Every answer comes back through a callback on the main
-- thread; the lobby shows them.
local Services = quill.class("HotUpdateScripts.Game.Services")
local Game = HotUpdateScripts.Game
local function Log(text) Game.Util.Log(text) end

Services.playerName = nil
Services.adReady = false

function Services.Init()
  Game.Util.Use("TapSdkMgr")
  TapSdkMgr.InitSDK()
  TapSdkMgr.SetLoginCallBack(Services.OnLogin)
  TapSdkMgr.SetGetUserInfoCallBack(Services.OnProfile)
  Game.Util.Use("RewardAdMgr")
  local ads = RewardAdMgr.Instance
  ads:InitSDK()
  ads:ADSLoadRewardCallBack(function()
    Services.adReady = true
    Game.Lobby.Refresh()
  end)
  ads:ADSRewardCallBack(Services.OnAdReward)
end

function Services.Login()
  Game.Util.Use("TapSdkMgr")
  TapSdkMgr.LoginSDKAsync()
end

function Services.OnLogin(info)
  Log("store login answered " .. info.Code)
  Game.Util.Event("login", info.Code)
  if info.Code == 0 then
    Game.Util.Use("TapSdkMgr")
    TapSdkMgr.GetUserInfoAsync()
  end
end

-- The profile sets the telemetry player id; from then on records upload.
function Services.OnProfile(info)
  Game.Util.Event("profile", info.Code)
  if info.Code ~= 0 then
    Log("profile failed: " .. tostring(info.Msg))
    return
  end
  Game.Util.Use("JsonMapper")
  local profile = JsonMapper.ToObject(info.Msg, Game.Profile)
  Services.playerName = profile.name
  Game.Util.Use("LogMgr")
  Log("profile of " .. profile.name .. ", player id " .. LogMgr.Instance.playerId)
  local settings = Game.Settings.current
  LogMgr.Instance:LoginRequest(profile.name, 100, settings.gold.Value)
  if not settings.roleCreated.Value then
    Game.Util.Use("LogMgr")
    LogMgr.Instance:CreateRoleRequest()
    settings.roleCreated.Value = true
  end
  if Services.heartbeat == nil then
    -- The heartbeat lives as long as the game, across scene loads.
    local go = Engine.SceneObject.Create("Telemetry")
    go:SetPersistent(true)
    Game.Util.Use("ZRRBIManager")
    Services.heartbeat = go:AddComponent(ZRRBIManager)
    -- A beat every 10 s rather than 30, so that a short session shows some.
    Services.heartbeat.TotalTime = 10
  end
  Game.Lobby.Refresh()
end

function Services.CheckIdentity(name, id)
  Log("identity check for " .. name)
  Game.Util.Use("VerifiedSDK")
  VerifiedSDK.Request(name, id, function(answer)
    local code = string.match(answer, '"res":"(%d)"')
    local passed = code == "1"
    Log("identity check answered " .. (passed and "一致" or answer))
    Game.Util.Event("identity", passed and "passed" or "failed")
    Game.Lobby.ShowIdentity(passed)
  end)
end

function Services.WatchAd()
  if not Services.adReady then
    Log("no ad loaded yet")
    return
  end
  Services.adReady = false
  Game.Util.Use("RewardAdMgr")
  RewardAdMgr.Instance:ShowADS()
end

function Services.OnAdReward()
  local settings = Game.Settings.current
  settings.gold.Value = settings.gold.Value + 100
  Log("ad reward earned: gold " .. settings.gold.Value)
  Game.Util.Use("LogMgr")
  LogMgr.Instance:LogAdvertiseMent("Gold")
  Game.Util.Event("ad", settings.gold.Value)
end

function Services.Stage(entered, result)
  Game.Util.Use("LogMgr")
  LogMgr.Instance:LogPvefight(1, 1, result, entered and LogLevelType.Enter or LogLevelType.Leave)
end
