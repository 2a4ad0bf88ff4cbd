-- The script side of the message bus: every message sent on the host's bus,
-- by host or script code, arrives here after the host's listeners.
local HotFixMessageSend = quill.class("HotFixMessageSend")

HotFixMessageSend.Hello = 1001
HotFixMessageSend.received = {}

function HotFixMessageSend.SendFromMain(msgId, objs)
  local first = objs and objs[1]
  HotFixMessageSend.received[#HotFixMessageSend.received + 1] = msgId .. ":" .. tostring(first)
  if msgId == HotFixMessageSend.Hello then
    HotUpdateScripts.Frame.Time.HotTimeBehaviour.Note("Message " .. tostring(first))
  end
end

function HotFixMessageSend.Received() return table.concat(HotFixMessageSend.received, ";") end
