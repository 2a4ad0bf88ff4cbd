#include "core/message_ctrl.h"

#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "platform/engine/log.h"
#include "platform/reflect/type_info.h"

std::string IEventLister::ToString() const {
  const std::type_info& type = typeid(*this);
  if (const reflect::TypeInfo* info = reflect::FindType(std::type_index(type)))
    return info->FullName();
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

MessageCtrl& MessageCtrl::Instance() {
  // Never destroyed: listeners may still unregister while the process ends.
  static MessageCtrl* instance = new MessageCtrl();
  return *instance;
}

const std::shared_ptr<MessageNode>& MessageChains::at(uint16_t id) const {
  if (const std::shared_ptr<MessageNode>* first = Find(id)) return *first;
  throw std::out_of_range("no message chain for id " + std::to_string(id));
}

void MessageChains::Start(uint16_t id, std::shared_ptr<MessageNode> first) {
  std::unique_ptr<Block>& block = m_blocks[id >> 8];
  if (!block) block = std::make_unique<Block>();
  block->First[id & 0xFF] = std::move(first);
  ++m_size;
}

void MessageChains::erase(uint16_t id) {
  std::shared_ptr<MessageNode> gone = std::move(m_blocks[id >> 8]->First[id & 0xFF]);
  --m_size;
}

void MessageChains::clear() {
  // Emptied before the nodes go: a listener's destructor may come back to
  // the bus.
  std::unique_ptr<Block> blocks[256];
  for (size_t i = 0; i < 256; ++i) blocks[i] = std::move(m_blocks[i]);
  m_size = 0;
}

void MessageCtrl::RegisterEvent(const std::shared_ptr<IEventLister>& listener,
                                std::span<const uint16_t> msgids) {
  for (uint16_t id : msgids) {
    auto node = std::make_shared<MessageNode>();
    node->listen = listener;
    std::shared_ptr<MessageNode>* first = messDic.Find(id);
    if (first == nullptr) {
      messDic.Start(id, std::move(node));
      continue;
    }
    MessageNode* last = first->get();
    bool duplicate = false;
    for (MessageNode* n = last; n != nullptr; n = n->next.get()) {
      last = n;
      if (n->listen == listener) {
        duplicate = true;
        break;
      }
    }
    if (duplicate) {
      engine::Debug::LogError(" 已经被注册过的消息体" + listener->ToString());
      continue;
    }
    last->next = std::move(node);
  }
}

void MessageCtrl::UnRegistEventListen(const std::shared_ptr<IEventLister>& listener,
                                      std::span<const uint16_t> msgIds) {
  for (uint16_t id : msgIds) {
    std::shared_ptr<MessageNode>* head = messDic.Find(id);
    if (head == nullptr) {
      engine::Debug::Log("注销的消息不存在 msgid==" + std::to_string(id));
      continue;
    }
    std::shared_ptr<MessageNode>& first = *head;
    if (first->listen == listener) {
      std::shared_ptr<MessageNode> gone = first;
      if (first->next) first = first->next;
      else messDic.erase(id);
      Retire(std::move(gone));
      continue;
    }
    // The unlinked node keeps its own `next`, so a delivery standing on it
    // walks on into the chain.
    for (MessageNode* prev = first.get(); prev->next; prev = prev->next.get()) {
      if (prev->next->listen == listener) {
        std::shared_ptr<MessageNode> gone = prev->next;
        prev->next = gone->next;
        Retire(std::move(gone));
        break;
      }
    }
  }
}

void MessageCtrl::Retire(std::shared_ptr<MessageNode> node) {
  if (m_delivering > 0) m_retired.push_back(std::move(node));
}

void MessageCtrl::ProcessEvent(const MessageBody& msg) {
  const std::shared_ptr<MessageNode>* first = messDic.Find(msg.msgId);
  if (first == nullptr) return;
  // The walk holds plain pointers: a node unlinked meanwhile is kept in
  // m_retired until the outermost delivery ends, so the node being served
  // (and its listener) stays alive and still leads on to what followed it.
  // Counting references instead would cost two updates per listener.
  struct Delivery {
    MessageCtrl& ctrl;
    explicit Delivery(MessageCtrl& c) : ctrl(c) { ++ctrl.m_delivering; }
    ~Delivery() {
      if (--ctrl.m_delivering > 0 || ctrl.m_retired.empty()) return;
      // Released outside the member: a listener's destructor may send or
      // unregister in turn.
      std::vector<std::shared_ptr<MessageNode>> retired;
      retired.swap(ctrl.m_retired);
    }
  } delivery(*this);
  for (MessageNode* node = first->get(); node != nullptr; node = node->next.get())
    node->listen->ProcessEvent(msg);
}
