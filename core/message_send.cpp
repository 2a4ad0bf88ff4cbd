#include "core/message_send.h"

#include <stdexcept>
#include <utility>

#include "core/message_ctrl.h"

MessageSend::ScriptLookup MessageSend::s_lookup;
std::shared_ptr<const MessageSend::ScriptMethod> MessageSend::m_HotFixMessageSend;

MessageSend::MissingMethodError::MissingMethodError()
    : std::runtime_error("HotFixMessageSend has no method SendFromMain with 2 parameters") {}

void MessageSend::SetScriptDispatcher(ScriptLookup lookup) {
  s_lookup = std::move(lookup);
  m_HotFixMessageSend = nullptr;
}

bool MessageSend::HasScriptMethod() { return m_HotFixMessageSend != nullptr; }

void MessageSend::Send(uint16_t msgId, reflect::Value objs) {
  if (!objs.IsNil() && objs.GetKind() != reflect::Kind::Array)
    throw std::invalid_argument("message arguments must be an array, got " + objs.Describe());
  // Looked up before anything is delivered, so a missing script type fails
  // the send cleanly; an unfound method is looked up again next time.
  if (!m_HotFixMessageSend && s_lookup) {
    ScriptMethod found = s_lookup();
    if (found) m_HotFixMessageSend = std::make_shared<const ScriptMethod>(std::move(found));
  }
  const MessageBody body(msgId, std::move(objs));
  MessageCtrl::Instance().ProcessEvent(body);
  // Without an interpreter side (no assembly loaded, host-only programs and
  // tests) the host listeners are the whole audience.
  if (!s_lookup) return;
  if (!m_HotFixMessageSend) throw MissingMethodError();
  std::shared_ptr<const ScriptMethod> method = m_HotFixMessageSend;
  (*method)(msgId, body.objs);
}

void MessageSend::SendFromHot(uint16_t msgId, reflect::Value objs) { Send(msgId, std::move(objs)); }
