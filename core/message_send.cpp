#include "core/message_send.h"

#include <stdexcept>
#include <utility>

#include "core/message_ctrl.h"

MessageSend::ScriptLookup MessageSend::s_lookup;
std::shared_ptr<const MessageSend::ScriptMethod> MessageSend::m_HotFixMessageSend;
int MessageSend::s_scriptCalls = 0;
std::vector<std::shared_ptr<const MessageSend::ScriptMethod>> MessageSend::s_retired;

MessageSend::MissingMethodError::MissingMethodError()
    : std::runtime_error("HotFixMessageSend has no method SendFromMain with 2 parameters") {}

void MessageSend::SetScriptDispatcher(ScriptLookup lookup) {
  s_lookup = std::move(lookup);
  // A dispatcher replaced from inside its own call stays alive until that
  // call (and any it is nested in) has returned.
  if (s_scriptCalls > 0 && m_HotFixMessageSend) s_retired.push_back(std::move(m_HotFixMessageSend));
  m_HotFixMessageSend = nullptr;
}

bool MessageSend::HasScriptMethod() { return m_HotFixMessageSend != nullptr; }

void MessageSend::Send(uint16_t msgId, reflect::Value objs) { Deliver(MessageBody(msgId, std::move(objs))); }

void MessageSend::Deliver(const MessageBody& body) {
  if (!body.objs.IsNil() && body.objs.GetKind() != reflect::Kind::Array)
    throw std::invalid_argument("message arguments must be an array, got " + body.objs.Describe());
  // Looked up before anything is delivered, so a missing script type fails
  // the send cleanly; an unfound method is looked up again next time.
  if (!m_HotFixMessageSend && s_lookup) {
    ScriptMethod found = s_lookup();
    if (found) m_HotFixMessageSend = std::make_shared<const ScriptMethod>(std::move(found));
  }
  MessageCtrl::Instance().ProcessEvent(body);
  // Without an interpreter side (no assembly loaded, host-only programs and
  // tests) the host listeners are the whole audience.
  if (!s_lookup) return;
  if (!m_HotFixMessageSend) throw MissingMethodError();
  // Called through a plain pointer: SetScriptDispatcher keeps the method
  // alive while calls are under way, which costs a send nothing.
  struct ScriptCall {
    ScriptCall() { ++s_scriptCalls; }
    ~ScriptCall() {
      if (--s_scriptCalls > 0 || s_retired.empty()) return;
      std::vector<std::shared_ptr<const ScriptMethod>> retired;
      retired.swap(s_retired);
    }
  } call;
  (*m_HotFixMessageSend)(body.msgId, body.objs);
}

void MessageSend::SendFromHot(uint16_t msgId, reflect::Value objs) { Send(msgId, std::move(objs)); }
