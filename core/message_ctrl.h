// The host side of the message bus: numbered messages with an argument list,
// handed to chains of listeners kept per message id. Main thread only;
// nothing is locked.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/reflect/value.h"

/// One message of one send, shared by every listener of that send.
class MessageBody {
 public:
  MessageBody() = default;
  MessageBody(uint16_t id, reflect::Value arguments) : msgId(id), objs(std::move(arguments)) {}

  uint16_t msgId = 0;
  /// The arguments: an array of values, or nil when the sender gave none.
  reflect::Value objs;

  /// The arguments as a list; empty when absent.
  std::span<const reflect::Value> Objs() const {
    return objs.IsNil() ? std::span<const reflect::Value>() : objs.AsArray();
  }
};

/// A listener on the bus. Listeners are held by shared pointer: a chain keeps
/// its listeners alive until they are unregistered.
class IEventLister {
 public:
  virtual ~IEventLister() = default;

  /// The ids this listener wants.
  virtual std::vector<uint16_t> msgIds() const = 0;
  /// The listener's own registration hook; usually
  /// MessageCtrl::Instance().RegisterEvent(listener, msgIds()).
  virtual void RegistEventListen(const std::shared_ptr<IEventLister>& listener) = 0;
  /// The listener's own unregistration hook.
  virtual void UnRegistEventListen(const std::shared_ptr<IEventLister>& listener) = 0;
  /// Called for each message of a registered id.
  virtual void ProcessEvent(const MessageBody& tmpMsg) = 0;

  /// The listener's text form, used in log lines: by default the full name
  /// of its registered type, else its C++ type name.
  virtual std::string ToString() const;
};

/// One link of an id's chain. `next` is shared: a node unlinked while its
/// listener is being served still leads on to what followed it, so a walk
/// in progress continues past it.
class MessageNode {
 public:
  std::shared_ptr<IEventLister> listen;
  std::shared_ptr<MessageNode> next;
};

/// The first node of each id's chain, found from the id's two bytes instead
/// of by hashing (every send looks its id up). An id is present while it has
/// a chain; a block of 256 ids takes 4 KiB from the first use of one of them.
class MessageChains {
 public:
  /// The entry of a present id (its chain's first node), else null.
  std::shared_ptr<MessageNode>* Find(uint16_t id) {
    Block* block = m_blocks[id >> 8].get();
    if (block == nullptr) return nullptr;
    std::shared_ptr<MessageNode>& first = block->First[id & 0xFF];
    return first ? &first : nullptr;
  }
  const std::shared_ptr<MessageNode>* Find(uint16_t id) const {
    return const_cast<MessageChains*>(this)->Find(id);
  }
  bool contains(uint16_t id) const { return Find(id) != nullptr; }
  /// The first node of a present id; throws std::out_of_range otherwise.
  const std::shared_ptr<MessageNode>& at(uint16_t id) const;
  /// Makes `first` the chain of an absent id.
  void Start(uint16_t id, std::shared_ptr<MessageNode> first);
  /// Removes a present id.
  void erase(uint16_t id);
  void clear();
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

 private:
  struct Block {
    std::shared_ptr<MessageNode> First[256];
  };
  std::unique_ptr<Block> m_blocks[256];
  size_t m_size = 0;
};

class MessageCtrl {
 public:
  /// The bus's one instance, created on first use and kept for the life of
  /// the process.
  static MessageCtrl& Instance();

  MessageCtrl() = default;
  MessageCtrl(const MessageCtrl&) = delete;
  MessageCtrl& operator=(const MessageCtrl&) = delete;

  /// Adds `listener` to the chain of each id, in order. A listener already in
  /// an id's chain is logged and left where it stands.
  void RegisterEvent(const std::shared_ptr<IEventLister>& listener, std::span<const uint16_t> msgids);
  void RegisterEvent(const std::shared_ptr<IEventLister>& listener,
                     std::initializer_list<uint16_t> msgids) {
    RegisterEvent(listener, std::span<const uint16_t>(msgids.begin(), msgids.size()));
  }
  /// Removes the first registration of `listener` from the chain of each id,
  /// in order; an id without listeners is logged.
  void UnRegistEventListen(const std::shared_ptr<IEventLister>& listener,
                           std::span<const uint16_t> msgIds);
  void UnRegistEventListen(const std::shared_ptr<IEventLister>& listener,
                           std::initializer_list<uint16_t> msgIds) {
    UnRegistEventListen(listener, std::span<const uint16_t>(msgIds.begin(), msgIds.size()));
  }
  /// Serves `msg` to every listener of msg.msgId in registration order. A
  /// listener that registers or unregisters meanwhile changes the walk: it
  /// follows the served node's `next` as it stands after the call. An
  /// exception from a listener ends the walk there.
  void ProcessEvent(const MessageBody& msg);

  /// First node of each id's chain; an id is present only while it has a
  /// listener.
  MessageChains messDic;

 private:
  // Keeps a node unlinked during a delivery alive until the delivery ends.
  void Retire(std::shared_ptr<MessageNode> node);

  int m_delivering = 0;  // deliveries in progress, nested ones included
  std::vector<std::shared_ptr<MessageNode>> m_retired;
};
