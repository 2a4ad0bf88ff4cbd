/*
 * Sends contacts through a manual engine into the helper and checks which handlers ran and in what
 * order. The handlers append to one shared call list, and reported contacts wait until a step
 * delivers them, so the contact tests report, step and then compare the list. Besides the routing
 * of events, they cover replacing, clearing and self-replacing handlers, and adding the component
 * by name.
 */
#include "host/velmo_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace {

using engine::ContactPhase;

// Each handler records "<slot>:<name of the other object>".
class VelmoHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_target = engine::SceneObject::Create("Ball");
    m_other = engine::SceneObject::Create("Wall");
    m_helper = m_target->AddComponent<VelmoHelper>();
  }
  VelmoHelper::CollisionHandler OnCollision(std::string slot) {
    // The slot name is captured by value because the handler lives on in the helper after this
    // call has returned.
    return [this, slot](const engine::Collision& c) { m_calls.push_back(slot + ":" + c.Other->Name()); };
  }
  VelmoHelper::TriggerHandler OnTrigger(std::string slot) {
    return [this, slot](const engine::Collider& c) { m_calls.push_back(slot + ":" + c.Object->Name()); };
  }
  VelmoHelper::Trigger2DHandler OnTrigger2D(std::string slot) {
    return [this, slot](const engine::Collider2D& c) { m_calls.push_back(slot + ":" + c.Object->Name()); };
  }
  void RegisterAll() {
    m_helper->RegisterOnCollisionEnter(OnCollision("CollisionEnter"));
    m_helper->RegisterOnCollisionStay(OnCollision("CollisionStay"));
    m_helper->RegisterOnCollisionExit(OnCollision("CollisionExit"));
    m_helper->RegisterOnTriggerEnter(OnTrigger("TriggerEnter"));
    m_helper->RegisterOnTriggerStay(OnTrigger("TriggerStay"));
    m_helper->RegisterOnTriggerExit(OnTrigger("TriggerExit"));
    // The method names repeat those above; the handler's argument type picks the 2D overload, so
    // the slots filled before stay as they are.
    m_helper->RegisterOnTriggerEnter(OnTrigger2D("TriggerEnter2D"));
    m_helper->RegisterOnTriggerStay(OnTrigger2D("TriggerStay2D"));
    m_helper->RegisterOnTriggerExit(OnTrigger2D("TriggerExit2D"));
  }
  // One fixed step delivers the queued contacts.
  void FixedStep() { m_world->Step(20.0f); }

  std::unique_ptr<engine::Engine> m_world = engine::Engine::CreateManual();
  std::shared_ptr<engine::SceneObject> m_target, m_other;
  std::shared_ptr<VelmoHelper> m_helper;
  std::vector<std::string> m_calls;
};

TEST_F(VelmoHelperTest, EachContactEventReachesItsOwnSlot) {
  RegisterAll();
  const ContactPhase kPhases[] = {ContactPhase::Enter, ContactPhase::Stay, ContactPhase::Exit};
  const char* kPhaseNames[] = {"Enter", "Stay", "Exit"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kPhaseNames[i]);
    const std::string phase = kPhaseNames[i];
    engine::ReportCollision(m_target, kPhases[i], engine::Collision{m_other, {}, {}, {}});
    // Stepping after each report fixes the order of the calls, whatever order one step would give
    // to several kinds of contact.
    FixedStep();
    engine::ReportTrigger(m_target, kPhases[i], engine::Collider{m_other, true});
    FixedStep();
    engine::ReportTrigger2D(m_target, kPhases[i], engine::Collider2D{m_other, true});
    FixedStep();
    // For Enter the list is CollisionEnter:Wall, TriggerEnter:Wall, TriggerEnter2D:Wall; comparing
    // it whole also shows that no other slot was called.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"Collision" + phase + ":Wall", "Trigger" + phase + ":Wall",
                                                 "Trigger" + phase + "2D:Wall"}));
    m_calls.clear();
  }
  // 2D collisions have no slot.
  engine::ReportCollision2D(m_target, ContactPhase::Enter, engine::Collision2D{m_other, {}, {}});
  FixedStep();
  // All the slots are still filled here, so an empty list means that the 2D collision reached none
  // of them.
  EXPECT_TRUE(m_calls.empty());
}

TEST_F(VelmoHelperTest, RegisteringAgainReplacesAndEmptyClears) {
  m_helper->RegisterOnTriggerEnter(OnTrigger("first"));
  m_helper->RegisterOnTriggerEnter(OnTrigger("second"));
  engine::ReportTrigger(m_target, ContactPhase::Enter, engine::Collider{m_other, true});
  FixedStep();
  EXPECT_EQ(m_calls, std::vector<std::string>{"second:Wall"});

  // The handler type is written out because a bare {} would fit both overloads and be ambiguous.
  m_helper->RegisterOnTriggerEnter(VelmoHelper::TriggerHandler{});
  engine::ReportTrigger(m_target, ContactPhase::Enter, engine::Collider{m_other, true});
  engine::ReportCollision(m_target, ContactPhase::Enter, engine::Collision{m_other, {}, {}, {}});
  FixedStep();
  // The one entry is "second:Wall" from before: the trigger slot is now empty and the collision
  // slot was never filled.
  EXPECT_EQ(m_calls.size(), 1u);
}

TEST_F(VelmoHelperTest, AHandlerMayReplaceItselfWhileRunning) {
  m_helper->RegisterOnTriggerStay([this](const engine::Collider& c) {
    m_calls.push_back("once:" + c.Object->Name());
    // Overwrites the slot whose handler is running; the helper calls a copy, so this closure and
    // its captures stay alive until it returns.
    m_helper->RegisterOnTriggerStay(OnTrigger("after"));
  });
  engine::ReportTrigger(m_target, ContactPhase::Stay, engine::Collider{m_other, true});
  FixedStep();
  engine::ReportTrigger(m_target, ContactPhase::Stay, engine::Collider{m_other, true});
  FixedStep();
  // The new handler does not run for the event that installed it, only from the next one on.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"once:Wall", "after:Wall"}));
}

TEST(VelmoHelper, IsAddedByName) {
  auto world = engine::Engine::CreateManual();
  auto object = engine::SceneObject::Create("O");
  // The cast gives null both for a failed creation and for a component of another type, so one
  // check covers the two.
  EXPECT_NE(std::dynamic_pointer_cast<VelmoHelper>(object->AddComponent("VelmoHelper")), nullptr);
}

}  // namespace
