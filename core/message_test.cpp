/*
 * Checks the message bus from three sides: chain upkeep, changes made while a delivery is walking
 * a chain, and the hand-over from host listeners to the script dispatcher. Recorders append their
 * names to a journal owned by the fixture, so the order of service can be compared as a plain list
 * of strings, next to the captured log lines. Chain tests mostly use a controller of their own,
 * while sending tests must go through the process-wide instance and the static script state. Those
 * outlive a test, so the fixture empties both at teardown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/message_ctrl.h"
#include "core/message_send.h"
#include "platform/engine/log.h"
#include "platform/reflect/builder.h"
#include "platform/reflect/reflect.h"

namespace {

using engine::LogLevel;
using engine::LogLine;
using reflect::Value;

// Serves by appending its name to a shared journal, then runs `onMessage`.
class Recorder : public IEventLister {
 public:
  // The journal is held by reference and must outlive every call that can still reach this
  // recorder.
  Recorder(std::string name, std::vector<std::string>& journal) : Name(std::move(name)), m_journal(journal) {}

  std::vector<uint16_t> msgIds() const override { return Ids; }
  void RegistEventListen(const std::shared_ptr<IEventLister>& self) override {
    MessageCtrl::Instance().RegisterEvent(self, std::span<const uint16_t>(Ids));
  }
  void UnRegistEventListen(const std::shared_ptr<IEventLister>& self) override {
    MessageCtrl::Instance().UnRegistEventListen(self, std::span<const uint16_t>(Ids));
  }
  void ProcessEvent(const MessageBody& msg) override {
    m_journal.push_back(Name);
    // Only the address is kept, to tell whether two listeners were given the same body. A body
    // built by Send is gone once the send ends, so these pointers may be compared but not followed
    // afterwards.
    Bodies.push_back(&msg);
    // Runs after the name is in the journal, so a callback that throws or renames the recorder
    // leaves this entry as it was.
    if (onMessage) onMessage(msg);
  }
  // Makes the text logged for a duplicate end in the recorder's short name instead of a type name.
  std::string ToString() const override { return Name; }

  std::string Name;
  std::vector<uint16_t> Ids;
  std::vector<const MessageBody*> Bodies;
  std::function<void(const MessageBody&)> onMessage;

 private:
  std::vector<std::string>& m_journal;
};

// A listener that keeps the default text form.
class PlainListener : public IEventLister {
 public:
  std::vector<uint16_t> msgIds() const override { return {}; }
  void RegistEventListen(const std::shared_ptr<IEventLister>&) override {}
  void UnRegistEventListen(const std::shared_ptr<IEventLister>&) override {}
  void ProcessEvent(const MessageBody&) override {}
};
// Adds nothing but a type of its own: this one is registered below while its base is not, which
// gives ToString one listener for each of its two branches.
class NamedListener : public PlainListener {};

}  // namespace

QUILL_REFLECT(NamedListener, "Tests.NamedListener") { t.Implements<IEventLister>(); }

namespace {

class MessageTest : public ::testing::Test {
 protected:
  // Chains go first, while the journal their recorders write to still exists. The empty lookup
  // then also drops a dispatcher already found, whose closure may capture the finished test.
  void TearDown() override {
    MessageCtrl::Instance().messDic.clear();
    MessageSend::SetScriptDispatcher({});
  }

  std::shared_ptr<Recorder> Make(const std::string& name) {
    return std::make_shared<Recorder>(name, journal);
  }

  std::vector<std::string> journal;
  engine::CaptureSink log;
};

// ---- chains ---------------------------------------------------------------

struct Op {
  bool add;  // RegisterEvent, else UnRegistEventListen
  char who;  // 'A', 'B' or 'C'
  std::vector<uint16_t> ids;
};

// The operations run in order on a fresh controller. The log is compared in full, so a case with
// no expected lines also proves that nothing was logged.
struct ChainCase {
  const char* name;
  std::vector<Op> ops;
  std::vector<std::string> served;  // by a delivery of id 7 afterwards
  std::vector<LogLine> lines;
  // Whether id 7 still has a chain after the operations; removing its last listener must remove
  // the id as well.
  bool id7Known;
};

TEST_F(MessageTest, ChainsKeepRegistrationOrderAndLogMisuse) {
  // In "twice in one call", B starts chain 7 and A is appended. The second 7 in A's list meets A's
  // own node, is logged and skipped, and the loop goes on to start chain 8. C then joins 8, so a
  // delivery of 7 serves B and A only.
  const ChainCase kCases[] = {
      {"two listeners, in order", {{true, 'A', {7}}, {true, 'B', {7}}}, {"A", "B"}, {}, true},
      {"twice on one id", {{true, 'A', {7}}, {true, 'A', {7}}},
       {"A"}, {{LogLevel::Error, " 已经被注册过的消息体A"}}, true},
      {"twice in one call; the other ids still served",
       {{true, 'B', {7}}, {true, 'A', {7, 7, 8}}, {true, 'C', {8}}},
       {"B", "A"}, {{LogLevel::Error, " 已经被注册过的消息体A"}}, true},
      {"duplicate found at the head of a longer chain",
       {{true, 'A', {7}}, {true, 'B', {7}}, {true, 'C', {7}}, {true, 'A', {7}}},
       {"A", "B", "C"}, {{LogLevel::Error, " 已经被注册过的消息体A"}}, true},
      {"only listener removed, then removed again",
       {{true, 'A', {7}}, {false, 'A', {7}}, {false, 'A', {7}}},
       {}, {{LogLevel::Info, "注销的消息不存在 msgid==7"}}, false},
      {"last of three removed", {{true, 'A', {7}}, {true, 'B', {7}}, {true, 'C', {7}}, {false, 'C', {7}}},
       {"A", "B"}, {}, true},
      {"middle of three removed", {{true, 'A', {7}}, {true, 'B', {7}}, {true, 'C', {7}}, {false, 'B', {7}}},
       {"A", "C"}, {}, true},
      {"head of three removed", {{true, 'A', {7}}, {true, 'B', {7}}, {true, 'C', {7}}, {false, 'A', {7}}},
       {"B", "C"}, {}, true},
      {"a stranger's removal changes nothing", {{true, 'A', {7}}, {true, 'B', {7}}, {false, 'C', {7}}},
       {"A", "B"}, {}, true},
      {"unknown id logged, the rest of the call processed",
       {{true, 'A', {7}}, {true, 'B', {7}}, {false, 'A', {65535, 7, 0}}},
       {"B"}, {{LogLevel::Info, "注销的消息不存在 msgid==65535"}, {LogLevel::Info, "注销的消息不存在 msgid==0"}},
       true},
      {"empty id lists do nothing", {{true, 'A', {}}, {false, 'A', {}}}, {}, {}, false},
      {"removed and added again goes to the end",
       {{true, 'A', {7}}, {true, 'B', {7}}, {false, 'A', {7}}, {true, 'A', {7}}}, {"B", "A"}, {}, true},
  };
  for (const ChainCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Chains start empty for each case, but the journal and the log belong to the fixture and have
    // to be cleared by hand.
    MessageCtrl ctrl;
    journal.clear();
    std::shared_ptr<Recorder> who[] = {Make("A"), Make("B"), Make("C")};
    log.Clear();
    for (const Op& op : c.ops) {
      // 'A' gives index 0 and 'C' index 2; another letter would index outside the array.
      const auto& listener = who[op.who - 'A'];
      if (op.add) ctrl.RegisterEvent(listener, std::span<const uint16_t>(op.ids));
      else ctrl.UnRegistEventListen(listener, std::span<const uint16_t>(op.ids));
    }
    EXPECT_EQ(log.Lines(), c.lines);
    EXPECT_EQ(ctrl.messDic.contains(7), c.id7Known);
    ctrl.ProcessEvent(MessageBody(7, Value()));
    EXPECT_EQ(journal, c.served);
  }
}

TEST_F(MessageTest, NeighbouringIdsKeepChainsOfTheirOwn) {
  MessageCtrl ctrl;
  auto a = Make("A");
  // The high byte picks the block and the low byte the slot: 255 is block 0 slot 255, 256 is block
  // 1 slot 0, 511 is block 1 slot 255. So 0 and 256 share a slot number, and 0 and 255 share a
  // block, yet none may disturb another.
  ctrl.RegisterEvent(a, {255, 256, 511, 0, 65535});
  ctrl.UnRegistEventListen(a, {256, 0});
  EXPECT_TRUE(ctrl.messDic.contains(255));
  EXPECT_FALSE(ctrl.messDic.contains(256));
  EXPECT_TRUE(ctrl.messDic.contains(511));
  EXPECT_FALSE(ctrl.messDic.contains(0));
  // Five chains started and two erased.
  EXPECT_EQ(ctrl.messDic.size(), 3u);
  // Block 1 still exists because of 511, so this throws on the empty slot, not on an absent block.
  EXPECT_THROW(ctrl.messDic.at(256), std::out_of_range);
  ctrl.ProcessEvent(MessageBody(256, Value()));
  ctrl.ProcessEvent(MessageBody(65535, Value()));
  EXPECT_EQ(journal, (std::vector<std::string>{"A"}));
  ctrl.messDic.clear();
  EXPECT_TRUE(ctrl.messDic.empty());
  EXPECT_FALSE(ctrl.messDic.contains(65535));
}

TEST_F(MessageTest, ListenersStandInManyChainsAndHooksRegisterThemselves) {
  MessageCtrl& ctrl = MessageCtrl::Instance();
  auto a = Make("A");
  a->Ids = {1, 2};
  auto b = Make("B");
  b->Ids = {2};
  a->RegistEventListen(a);
  b->RegistEventListen(b);
  ctrl.ProcessEvent(MessageBody(1, Value()));
  ctrl.ProcessEvent(MessageBody(2, Value()));
  ctrl.ProcessEvent(MessageBody(3, Value()));
  // Id 1 serves A, id 2 serves A then B, and id 3 has no chain and is passed over silently.
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "A", "B"}));

  // The hook removes A from both its ids: chain 1 disappears with its only listener, while chain 2
  // moves its head on to B.
  a->UnRegistEventListen(a);
  EXPECT_FALSE(ctrl.messDic.contains(1));
  journal.clear();
  ctrl.ProcessEvent(MessageBody(2, Value()));
  EXPECT_EQ(journal, (std::vector<std::string>{"B"}));
  EXPECT_TRUE(log.Lines().empty());
}

// ---- changes during delivery ------------------------------------------------

TEST_F(MessageTest, DeliveryFollowsTheServedNodesNextAsItStandsAfterTheCall) {
  struct Case {
    const char* name;
    // Receives A, B, C and D by index; D is not registered when the delivery starts.
    std::function<void(MessageCtrl&, std::shared_ptr<Recorder>* abcd)> actionOfA;
    std::vector<std::string> served;
  };
  // The last two cases differ by whether A is still linked. If it is, removing B and C rewrites
  // A's `next` to C and then to null, so the walk stops. If A goes first, its node keeps pointing
  // to B; B and C are then removed as heads, which leaves B's `next` on C, so both are still
  // served.
  const Case kCases[] = {
      {"A removes itself: B and C still served",
       [](MessageCtrl& ctrl, std::shared_ptr<Recorder>* l) { ctrl.UnRegistEventListen(l[0], {7}); },
       {"A", "B", "C"}},
      {"A removes B: C follows A",
       [](MessageCtrl& ctrl, std::shared_ptr<Recorder>* l) { ctrl.UnRegistEventListen(l[1], {7}); },
       {"A", "C"}},
      {"A adds D: served at the end of the same send",
       [](MessageCtrl& ctrl, std::shared_ptr<Recorder>* l) { ctrl.RegisterEvent(l[3], {7}); },
       {"A", "B", "C", "D"}},
      {"A removes B and C: nothing after A",
       [](MessageCtrl& ctrl, std::shared_ptr<Recorder>* l) {
         ctrl.UnRegistEventListen(l[1], {7});
         ctrl.UnRegistEventListen(l[2], {7});
       },
       {"A"}},
      {"A removes itself, then B and C: its unlinked node still leads to B, B's to C",
       [](MessageCtrl& ctrl, std::shared_ptr<Recorder>* l) {
         for (int i = 0; i < 3; ++i) ctrl.UnRegistEventListen(l[i], {7});
       },
       {"A", "B", "C"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MessageCtrl ctrl;
    journal.clear();
    std::shared_ptr<Recorder> l[] = {Make("A"), Make("B"), Make("C"), Make("D")};
    for (int i = 0; i < 3; ++i) ctrl.RegisterEvent(l[i], {7});
    bool once = false;
    l[0]->onMessage = [&](const MessageBody&) {
      if (!once) c.actionOfA(ctrl, l);
      once = true;
    };
    ctrl.ProcessEvent(MessageBody(7, Value()));
    EXPECT_EQ(journal, c.served);
  }
}

TEST_F(MessageTest, ListenerUnregisteringItselfWhileOnlyTheChainHoldsItStaysAliveForItsCall) {
  MessageCtrl ctrl;
  auto a = Make("A");
  // Captures a plain pointer, since a shared one stored in the recorder's own callback would keep
  // it alive for good and the expiry check below would fail.
  a->onMessage = [&ctrl, raw = a.get()](const MessageBody&) {
    // The argument refers to the `listen` of the very node being removed. It stays valid because
    // the node is moved to the retired list, a delivery being in progress.
    ctrl.UnRegistEventListen(ctrl.messDic.at(7)->listen, {7});
    raw->Name = "still here";  // the chain dropped its node; the walk keeps it alive
  };
  ctrl.RegisterEvent(a, {7});
  std::weak_ptr<Recorder> watch = a;
  a.reset();
  ctrl.ProcessEvent(MessageBody(7, Value()));
  // The retired node was the last owner; it is released as the delivery ends, before ProcessEvent
  // returns.
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ctrl.messDic.contains(7));
}

// ---- sending ---------------------------------------------------------------

struct ScriptCall {
  uint16_t id;
  Value objs;
  size_t servedBefore;  // host listeners served when the script got the call
  bool operator==(const ScriptCall&) const = default;
};

class MessageSendTest : public MessageTest {
 protected:
  // A dispatcher lookup that finds the method and records its calls.
  void InstallScript() {
    MessageSend::SetScriptDispatcher([this]() -> MessageSend::ScriptMethod {
      // Counts runs of the lookup, which shows whether a send reused the kept method or searched
      // again.
      ++lookups;
      return [this](uint16_t id, const Value& objs) {
        // The journal's length is taken before "script" is appended, and it includes "script"
        // entries from earlier sends.
        scriptCalls.push_back({id, objs, journal.size()});
        journal.push_back("script");
      };
    });
  }

  int lookups = 0;
  std::vector<ScriptCall> scriptCalls;
};

TEST_F(MessageTest, NodesUnlinkedDuringANestedDeliveryLiveUntilTheOutermostEnds) {
  MessageCtrl ctrl;
  auto a = Make("A");
  auto b = Make("B");
  // A unlinks itself and B from 7, then a delivery of 8 runs inside A's
  // call: when that one ends, the walk of 7 still stands on A's unlinked
  // node, which leads on to B's and C's.
  a->onMessage = [&ctrl, rawB = b.get()](const MessageBody& msg) {
    // A also listens to 8, so the nested delivery calls this again; the check stops it from
    // unlinking more nodes.
    if (msg.msgId != 7) return;
    ctrl.UnRegistEventListen(ctrl.messDic.at(7)->listen, {7});
    // The head has moved on, so the same expression now names B.
    ctrl.UnRegistEventListen(ctrl.messDic.at(7)->listen, {7});
    ctrl.ProcessEvent(MessageBody(8, Value()));
    // Written after the nested delivery has ended. The delivery count went from 2 back to 1, so
    // the retired nodes were kept, and B, which nothing else owns, is still there to be renamed
    // and served.
    rawB->Name = "B, unlinked";
  };
  ctrl.RegisterEvent(a, {7, 8});
  ctrl.RegisterEvent(b, {7});
  ctrl.RegisterEvent(Make("C"), {7});
  std::weak_ptr<Recorder> watchB = b;
  b.reset();
  ctrl.ProcessEvent(MessageBody(7, Value()));
  // The first "A" is for 7 and the second for the nested 8; the outer walk then goes on through
  // the unlinked nodes to C.
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "A", "B, unlinked", "C"}));
  // Nothing but the finished delivery held B.
  EXPECT_TRUE(watchB.expired());
  EXPECT_EQ(ctrl.messDic.at(7)->listen->ToString(), "C");
}

TEST_F(MessageSendTest, HostListenersThenTheScriptWithTheSameArguments) {
  InstallScript();
  auto a = Make("A");
  auto b = Make("B");
  MessageCtrl::Instance().RegisterEvent(a, {7});
  MessageCtrl::Instance().RegisterEvent(b, {7});
  const Value objs = Value::Array({Value::Int(3), Value::String("gold"), Value::Object(a)});

  MessageSend::Send(7, objs);
  MessageSend::SendFromHot(9, Value());  // nobody on the host side listens to 9
  MessageSend::Send(7, Value::Array({}));

  EXPECT_EQ(journal, (std::vector<std::string>{"A", "B", "script", "script", "A", "B", "script"}));
  // The counts follow the journal: A and B make 2, the first "script" makes 3 before id 9 is
  // dispatched, and its "script" plus A and B make 6.
  EXPECT_EQ(scriptCalls, (std::vector<ScriptCall>{
                             {7, objs, 2}, {9, Value(), 3}, {7, Value::Array({}), 6}}));
  // One body per send, shared by the listeners of that send.
  ASSERT_EQ(a->Bodies.size(), 2u);
  EXPECT_EQ(a->Bodies[0], b->Bodies[0]);
  // Three sends share one lookup, because a method once found is kept.
  EXPECT_EQ(lookups, 1);
  EXPECT_TRUE(MessageSend::HasScriptMethod());
}

TEST_F(MessageSendTest, ListenersSeeIdAndArguments) {
  auto a = Make("A");
  std::vector<std::string> seen;
  a->onMessage = [&](const MessageBody& msg) {
    seen.push_back(std::to_string(msg.msgId) + ":" + std::to_string(msg.Objs().size()) +
                   (msg.objs.IsNil() ? ":absent" : ""));
  };
  MessageCtrl::Instance().RegisterEvent(a, {65535, 0});
  MessageSend::Send(65535, Value::Array({Value::Int(1), Value::Int(2)}));
  MessageSend::Send(0);
  MessageSend::Send(0, Value::Array({}));
  // A nil argument and an empty array both give an empty list from Objs(); only IsNil on the raw
  // value tells them apart.
  EXPECT_EQ(seen, (std::vector<std::string>{"65535:2", "0:0:absent", "0:0"}));
}

TEST_F(MessageSendTest, MissingScriptTypeFailsBeforeDeliveryAndIsLookedUpAgain) {
  bool typeLoaded = false;
  MessageSend::SetScriptDispatcher([&]() -> MessageSend::ScriptMethod {
    ++lookups;
    if (!typeLoaded) throw std::runtime_error("no type HotFixMessageSend");
    return [this](uint16_t id, const Value& objs) { scriptCalls.push_back({id, objs, journal.size()}); };
  });
  MessageCtrl::Instance().RegisterEvent(Make("A"), {7});

  // The lookup runs ahead of the host delivery, so its exception leaves the journal empty.
  EXPECT_THROW(MessageSend::Send(7), std::runtime_error);
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(MessageSend::HasScriptMethod());
  EXPECT_THROW(MessageSend::Send(7), std::runtime_error);
  EXPECT_EQ(lookups, 2);

  typeLoaded = true;
  MessageSend::Send(7);
  MessageSend::Send(7);
  // Two failed sends looked up twice, the third found the method, and the fourth reused it.
  EXPECT_EQ(lookups, 3);
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(scriptCalls.size(), 2u);
}

TEST_F(MessageSendTest, MissingMethodServesTheHostThenFailsAndIsLookedUpAgain) {
  MessageSend::SetScriptDispatcher([this]() -> MessageSend::ScriptMethod {
    ++lookups;
    return {};
  });
  MessageCtrl::Instance().RegisterEvent(Make("A"), {7});
  // An empty method is not an error at lookup time: the host listeners are served first, and the
  // throw comes only when the script's turn arrives.
  EXPECT_THROW(MessageSend::Send(7), MessageSend::MissingMethodError);
  EXPECT_THROW(MessageSend::SendFromHot(8), MessageSend::MissingMethodError);
  EXPECT_EQ(journal, (std::vector<std::string>{"A"}));
  EXPECT_EQ(lookups, 2);
  EXPECT_FALSE(MessageSend::HasScriptMethod());
}

TEST_F(MessageSendTest, AnErrorEndsTheSendWhereItIsRaised) {
  InstallScript();
  auto a = Make("A");
  a->onMessage = [](const MessageBody&) { throw std::runtime_error("listener failed"); };
  MessageCtrl::Instance().RegisterEvent(a, {7});
  MessageCtrl::Instance().RegisterEvent(Make("B"), {7});
  EXPECT_THROW(MessageSend::Send(7), std::runtime_error);
  // A is journalled before its callback throws; B and the script are never reached.
  EXPECT_EQ(journal, (std::vector<std::string>{"A"}));
  EXPECT_TRUE(scriptCalls.empty());

  MessageSend::SetScriptDispatcher([] {
    return [](uint16_t, const Value&) { throw std::logic_error("script failed"); };
  });
  // Nobody listens to 9, so the error can only come from the script's dispatcher.
  EXPECT_THROW(MessageSend::Send(9), std::logic_error);
}

TEST_F(MessageSendTest, ADispatcherReplacedDuringItsCallFinishesIt) {
  std::vector<std::string> calls;
  MessageSend::SetScriptDispatcher([&] {
    // The tag is stored inside the dispatcher's closure, so reading it after the replacement
    // depends on that closure still being alive.
    return [&, tag = std::string("first dispatcher, long enough to live on the heap")](uint16_t id, const Value&) {
      // A script call is under way, so the running dispatcher is moved to the retired list instead
      // of being destroyed here.
      MessageSend::SetScriptDispatcher([&] {
        return [&](uint16_t id, const Value&) { calls.push_back("second " + std::to_string(id)); };
      });
      MessageSend::Send(id + 1);  // finds the new one
      calls.push_back(tag);
    };
  });
  MessageSend::Send(7);
  MessageSend::Send(9);
  // The nested send of 8 completes before the first dispatcher records its tag. The later send of
  // 9 goes straight to the second one, which has been kept.
  EXPECT_EQ(calls, (std::vector<std::string>{"second 8", "first dispatcher, long enough to live on the heap",
                                             "second 9"}));
}

TEST_F(MessageSendTest, WithoutAScriptSideOnlyHostListenersAreServed) {
  MessageCtrl::Instance().RegisterEvent(Make("A"), {7});
  MessageSend::Send(7);
  // With no lookup installed, an id that nobody listens to is simply dropped, without a
  // MissingMethodError.
  MessageSend::Send(8);
  EXPECT_EQ(journal, (std::vector<std::string>{"A"}));

  // A new dispatcher replaces the method found through the old one.
  InstallScript();
  MessageSend::Send(8);
  InstallScript();
  // Installing a lookup forgets the method found before; the new one is searched for only at the
  // next send, hence one lookup per installation.
  EXPECT_FALSE(MessageSend::HasScriptMethod());
  MessageSend::Send(8);
  EXPECT_EQ(lookups, 2);
}

TEST_F(MessageSendTest, ArgumentsOtherThanAnArrayAreRefusedBeforeDelivery) {
  InstallScript();
  MessageCtrl::Instance().RegisterEvent(Make("A"), {7});
  // The kind of the arguments is checked before anything else in the send, so neither the lookup
  // nor a listener runs.
  EXPECT_THROW(MessageSend::Send(7, Value::Int(1)), std::invalid_argument);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(scriptCalls.empty());
}

// ---- text forms and script reach ---------------------------------------------

TEST_F(MessageTest, DefaultTextFormIsTheRegisteredTypeNameElseTheCppName) {
  EXPECT_EQ(NamedListener().ToString(), "Tests.NamedListener");
  // This type is not registered, so the text is the demangled C++ name, with the demangler's
  // spelling of an unnamed namespace.
  EXPECT_EQ(PlainListener().ToString(), "(anonymous namespace)::PlainListener");

  MessageCtrl ctrl;
  auto named = std::make_shared<NamedListener>();
  ctrl.RegisterEvent(named, {4});
  ctrl.RegisterEvent(named, {4});
  EXPECT_EQ(log.Lines(), (std::vector<LogLine>{{LogLevel::Error, " 已经被注册过的消息体Tests.NamedListener"}}));
}

TEST_F(MessageSendTest, ScriptCodeReachesTheBusThroughTheRegistry) {
  InstallScript();
  const reflect::TypeInfo* ctrlType = reflect::FindType("MessageCtrl");
  const reflect::TypeInfo* sendType = reflect::FindType("MessageSend");
  ASSERT_NE(ctrlType, nullptr);
  ASSERT_NE(sendType, nullptr);
  ASSERT_NE(reflect::FindType("MessageBody"), nullptr);
  ASSERT_NE(reflect::FindType("MessageNode"), nullptr);
  const reflect::TypeInfo* listerType = reflect::FindType("IEventLister");
  ASSERT_NE(listerType, nullptr);
  EXPECT_TRUE(listerType->IsInterface());

  const reflect::PropertyInfo* instance = ctrlType->FindProperty("Instance");
  ASSERT_NE(instance, nullptr);
  const Value ctrl = instance->Get();
  // The handle owns nothing, so it is the address that proves script code gets the real instance
  // and not a copy.
  EXPECT_EQ(ctrl.AsObject<MessageCtrl>().get(), &MessageCtrl::Instance());

  auto a = Make("A");
  // Passed as IEventLister, the type the bound methods take; Recorder itself has no registration
  // here.
  const Value listener = Value::Object(std::static_pointer_cast<IEventLister>(a));
  // The 2 counts the listener and the id list; the controller is passed separately as the target.
  ctrlType->FindMethod("RegisterEvent", 2)->Invoke(ctrl, {listener, Value::Array({Value::Int(7), Value::Int(8)})});
  // A nil id list becomes an empty one, so nothing is registered and no duplicate arises.
  ctrlType->FindMethod("RegisterEvent", 2)->Invoke(ctrl, {listener, Value()});
  sendType->FindMethod("SendFromHot", 2)->Invoke(Value(), {Value::Int(7), Value::Array({Value::Int(1)})});
  sendType->FindMethod("Send", 2)->Invoke(Value(), {Value::Int(8), Value()});
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "script", "A", "script"}));
  // 65536 is one more than a uint16_t can hold; the call must be refused rather than wrapped round
  // to id 0.
  EXPECT_THROW(sendType->FindMethod("Send", 2)->Invoke(Value(), {Value::Int(65536), Value()}),
               reflect::ArgumentError);

  ctrlType->FindMethod("UnRegistEventListen", 2)->Invoke(ctrl, {listener, Value::Array({Value::Int(7)})});
  EXPECT_FALSE(MessageCtrl::Instance().messDic.contains(7));
  // Both ids were registered in one call, yet removing 7 leaves 8 in place.
  EXPECT_TRUE(MessageCtrl::Instance().messDic.contains(8));
}

}  // namespace
