-- The game's global time behaviour. The host's TimeBehaviour calls these
-- static hooks: Awake once (the first script code that runs), OnEnable,
-- then every frame's Update, LateUpdate and FixedUpdate, and focus and
-- pause changes.
local HotTimeBehaviour = quill.class("HotUpdateScripts.Frame.Time.HotTimeBehaviour")

-- The events in the order they arrived, for tools that watch a run; kept
-- short, and emptied by each Trail().
HotTimeBehaviour.trail = {}
HotTimeBehaviour.frames = 0
HotTimeBehaviour.lateFrames = 0
HotTimeBehaviour.fixedSteps = 0

local kTrailLength = 64

function HotTimeBehaviour.Note(event)
  local trail = HotTimeBehaviour.trail
  if #trail < kTrailLength then trail[#trail + 1] = event end
end

function HotTimeBehaviour.Trail()
  local text = table.concat(HotTimeBehaviour.trail, ",")
  HotTimeBehaviour.trail = {}
  return text
end

function HotTimeBehaviour.Awake()
  HotTimeBehaviour.Note("Awake")
  RootTools.InitRoot()
  AppLayers.InitLayers()
  local go = Engine.SceneObject.Create("Spinner")
  go:SetPersistent(true)
  HotTimeBehaviour.spinner = go:AddComponent(HotUpdateScripts.Game.Spinner)
  -- One message round trip: the host's bus hands it back to SendFromMain.
  MessageSend.SendFromHot(HotFixMessageSend.Hello, { "hello from the script" })
end

function HotTimeBehaviour.OnEnable() HotTimeBehaviour.Note("OnEnable") end

function HotTimeBehaviour.Update()
  HotTimeBehaviour.frames = HotTimeBehaviour.frames + 1
  HotTimeBehaviour.Note("Update")
  HotUpdateScripts.Game.App.Update()
end

function HotTimeBehaviour.LateUpdate()
  HotTimeBehaviour.lateFrames = HotTimeBehaviour.lateFrames + 1
  HotTimeBehaviour.Note("LateUpdate")
end

function HotTimeBehaviour.FixedUpdate()
  HotTimeBehaviour.fixedSteps = HotTimeBehaviour.fixedSteps + 1
  HotTimeBehaviour.Note("FixedUpdate")
end

function HotTimeBehaviour.OnApplicationFocus(hasFocus) HotTimeBehaviour.Note("Focus " .. tostring(hasFocus)) end

function HotTimeBehaviour.OnApplicationPause(paused) HotTimeBehaviour.Note("Pause " .. tostring(paused)) end
