-- The outside services, once per run: log in at the store, fetch the
-- profile (which turns telemetry on), report the login, start the
-- heartbeat, check an identity and watch one rewarded ad.
local Services = quill.class("HotUpdateScripts.Game.Services")

local function Log(text) Engine.Debug.Log("demo: " .. text) end

local function Profiled(info)
  Log("profile " .. info.Code .. ", player id " .. LogMgr.Instance.playerId)
  if info.Code ~= 0 then return end
  LogMgr.Instance:LoginRequest("Player", 100, 5000)
  Services.heartbeat = Engine.SceneObject.Create("Telemetry"):AddComponent(ZRRBIManager)
  VerifiedSDK.Request("张三", "11010119900307001X", function(answer) Log("identity check answered " .. answer) end)
  local ads = RewardAdMgr.Instance
  ads:InitSDK()
  ads:ADSLoadRewardCallBack(function()
    if Services.shown then return end
    Services.shown = true
    ads:ShowADS()
  end)
  ads:ADSRewardCallBack(function()
    Log("ad reward earned")
    LogMgr.Instance:LogAdvertiseMent("Gold")
  end)
end

function Services.Start()
  TapSdkMgr.InitSDK()
  TapSdkMgr.SetLoginCallBack(function(info)
    Log("store login " .. info.Code)
    if info.Code == 0 then TapSdkMgr.GetUserInfoAsync() end
  end)
  TapSdkMgr.SetGetUserInfoCallBack(Profiled)
  TapSdkMgr.LoginSDKAsync()
end
