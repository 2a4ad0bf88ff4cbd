// The message bus as script code sees it: "MessageCtrl", "MessageSend",
// "MessageBody", "MessageNode" and the interface "IEventLister".
#include <memory>
#include <span>
#include <vector>

#include "core/message_ctrl.h"
#include "core/message_send.h"
#include "platform/reflect/builder.h"

namespace {

// Script code passes id lists as arrays; nil is an absent list.
std::vector<uint16_t> IdsOf(std::span<const reflect::Value> ids) {
  std::vector<uint16_t> out;
  out.reserve(ids.size());
  for (const reflect::Value& id : ids) out.push_back(reflect::FromValue<uint16_t>(id));
  return out;
}

}  // namespace

QUILL_REFLECT(MessageBody, "MessageBody") {
  t.Field("msgId", &MessageBody::msgId);
  t.Field("objs", &MessageBody::objs);
  t.Constructor<>();
  t.Constructor<uint16_t, reflect::Value>();
}

QUILL_REFLECT(IEventLister, "IEventLister") {
  t.Interface();
  t.Property("msgIds", &IEventLister::msgIds);
  t.Method("RegistEventListen", &IEventLister::RegistEventListen);
  t.Method("UnRegistEventListen", &IEventLister::UnRegistEventListen);
  t.Method("ProcessEvent", &IEventLister::ProcessEvent);
  t.Method("ToString", &IEventLister::ToString);
}

QUILL_REFLECT(MessageNode, "MessageNode") {
  t.Field("listen", &MessageNode::listen);
  // The link stays host-side: a chain script code relinked could loop.
  t.Constructor<>();
}

QUILL_REFLECT(MessageCtrl, "MessageCtrl") {
  // The instance is never destroyed, so script handles on it need no owner.
  t.StaticProperty("Instance", [] {
    return std::shared_ptr<MessageCtrl>(std::shared_ptr<MessageCtrl>(), &MessageCtrl::Instance());
  });
  t.Method("RegisterEvent", [](MessageCtrl& ctrl, const std::shared_ptr<IEventLister>& listener,
                               std::span<const reflect::Value> msgids) {
    std::vector<uint16_t> ids = IdsOf(msgids);
    ctrl.RegisterEvent(listener, std::span<const uint16_t>(ids));
  });
  t.Method("UnRegistEventListen", [](MessageCtrl& ctrl, const std::shared_ptr<IEventLister>& listener,
                                     std::span<const reflect::Value> msgIds) {
    std::vector<uint16_t> ids = IdsOf(msgIds);
    ctrl.UnRegistEventListen(listener, std::span<const uint16_t>(ids));
  });
  t.Method("ProcessEvent", &MessageCtrl::ProcessEvent);
}

QUILL_REFLECT(MessageSend, "MessageSend") {
  t.Static();
  t.StaticMethod("Send", [](uint16_t msgId, reflect::Value objs) {
    MessageSend::Send(msgId, std::move(objs));
  });
  t.StaticMethod("SendFromHot", [](uint16_t msgId, reflect::Value objs) {
    MessageSend::SendFromHot(msgId, std::move(objs));
  });
}
