-- The script side of the message bus: every message sent on the host's bus,
-- by host or script code, arrives here after the host's listeners.
local HotFixMessageSend = quill.class("HotFixMessageSend")

-- Message ids. 1xxx stay inside the script, 2xxx go from the game to the
-- host's listeners, 3xxx come from the host.
HotFixMessageSend.Hello = 1001
HotFixMessageSend.MonsterKilled = 1002
HotFixMessageSend.GameEvent = 2001    -- {event name, detail}: screens shown, flows answered
HotFixMessageSend.ServiceUsed = 2002  -- {service name}: one host service call
HotFixMessageSend.HostSays = 3001     -- {text}: a note from the host for the player

HotFixMessageSend.received = {}

function HotFixMessageSend.SendFromMain(msgId, objs)
  local first = objs and objs[1]
  if msgId == HotFixMessageSend.Hello then
    HotFixMessageSend.received[#HotFixMessageSend.received + 1] = msgId .. ":" .. tostring(first)
    HotUpdateScripts.Frame.Time.HotTimeBehaviour.Note("Message " .. tostring(first))
  elseif msgId == HotFixMessageSend.MonsterKilled then
    HotUpdateScripts.Game.Battle.OnMonsterKilled(objs[1], objs[2])
  elseif msgId == HotFixMessageSend.HostSays then
    HotUpdateScripts.Game.Lobby.ShowHint(tostring(first))
  end
end

function HotFixMessageSend.Received() return table.concat(HotFixMessageSend.received, ";") end
