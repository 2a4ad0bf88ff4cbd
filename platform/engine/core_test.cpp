// The engine core on a manual clock: lifecycle, lifetime, hierarchy,
// routines, the main-thread queue and contact events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/component_factory.h"
#include "platform/reflect/builder.h"

namespace core_test {
// Known to the type registry only, not to the component factory.
class RegistryOnly : public engine::Behaviour {
 public:
  // Registered below as a field, so a copy made by Instantiate or a value in a template file can
  // set it by name. AwakeCalls is not registered and serves as a plain counter for the test.
  float Speed = 1.0f;
  int AwakeCalls = 0;
  void Awake() override { ++AwakeCalls; }
};
// The pure virtual Act makes instances impossible, so the registration below marks the type
// abstract and lists no constructor. Asking for it by name has to give null rather than a
// component.
class RegistryOnlyAbstract : public engine::Behaviour {
 public:
  virtual void Act() = 0;
};
}  // namespace core_test

// Three things are needed for use by name: the base link to Behaviour places the type among the
// components, the constructor entry lets the registry make an instance, and the field entry
// exposes Speed to copies and templates.
QUILL_REFLECT(core_test::RegistryOnly, "CoreTests.RegistryOnly") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Speed", &core_test::RegistryOnly::Speed);
}
QUILL_REFLECT(core_test::RegistryOnlyAbstract, "CoreTests.RegistryOnlyAbstract") {
  t.Base<engine::Behaviour>();
  t.Abstract();
}

namespace engine {
namespace {

using Events = std::vector<std::string>;

// Records every hook it gets, tagged with its own label.
class Recorder : public Behaviour {
 public:
  // Keeps a reference to the log, so the log must outlive the recorder, including the OnDisable
  // and OnDestroy calls it gets during engine teardown.
  Recorder(Events& log, std::string label) : m_log(log), m_label(std::move(label)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // Adds the name of the other object, so an entry such as "R.CollisionEnter:rock" proves both
  // that the hook ran and that the right contact was handed over.
  void OnCollisionEnter(const Collision& c) override { Note("CollisionEnter:" + c.Other->Name()); }
  void OnTriggerExit2D(const Collider2D& c) override { Note("TriggerExit2D:" + c.Object->Name()); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Note("Quit"); }

 private:
  // Entries have the form label.hook and are appended in call order. Several recorders sharing one
  // log therefore show how their hooks interleave across objects.
  void Note(const std::string& what) { m_log.push_back(m_label + "." + what); }
  Events& m_log;
  std::string m_label;
};

// Members are destroyed in reverse order of declaration, so the log has to stay above the engine.
// Swapped round, the teardown hooks would write into a vector that is already gone.
struct World : ::testing::Test {
  Events log;  // outlives the engine, whose teardown still reports
  // Creating an engine makes it the current one, which is how SceneObject::Create and Time find it
  // in the tests without being passed a pointer. The manual clock moves just by the milliseconds
  // given to Step.
  std::unique_ptr<Engine> world = Engine::CreateManual();
};

TEST_F(World, NewBehaviourRunsAwakeEnableAtOnceStartBeforeFirstUpdateLateAfterAllUpdates) {
  auto a = SceneObject::Create("a");
  auto b = SceneObject::Create("b");
  a->AddComponent<Recorder>(log, "A");
  EXPECT_EQ(log, (Events{"A.Awake", "A.OnEnable"}));
  b->AddComponent<Recorder>(log, "B");
  log.clear();
  // The frame goes hook by hook, not object by object: both Starts come before the first Update,
  // and both Updates before the first LateUpdate.
  world->Step(10.0f);  // less than a fixed step
  EXPECT_EQ(log, (Events{"A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate",
                         "B.LateUpdate"}));
}

TEST_F(World, ComponentAddedDuringAFrameStartsInTheNextOne) {
  auto o = SceneObject::Create("o");
  struct Spawner : Behaviour {
    Events* Log = nullptr;
    bool Done = false;
    void Update() override {
      if (Done) return;
      // Set before the spawn so that later frames add no further recorder and the second step
      // shows the new component's hooks alone.
      Done = true;
      GetSceneObject()->AddComponent<Recorder>(*Log, "New");
    }
  };
  // Awake and OnEnable have already run when AddComponent returns on an active object, so a
  // pointer set here is usable from Update onwards but not in those two hooks.
  o->AddComponent<Spawner>()->Log = &log;
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"New.Awake", "New.OnEnable"}));
  log.clear();
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"New.Start", "New.Update", "New.LateUpdate"}));
}

TEST_F(World, FixedStepsFollowScaledTimeAndDeliverContactsAfterFixedUpdate) {
  auto o = SceneObject::Create("target");
  auto other = SceneObject::Create("rock");
  o->AddComponent<Recorder>(log, "R");
  // Uses up Start and the first 10 ms of scaled time, so the next 10 ms step reaches 20 ms and
  // brings the fixed step.
  world->Step(10.0f);
  log.clear();
  // Reporting a contact just queues it. Both contacts reach the recorder during the next step,
  // after FixedUpdate and before Update, in the order they were reported.
  ReportCollision(o, ContactPhase::Enter, Collision{other, {}, {}, {}});
  ReportTrigger2D(o, ContactPhase::Exit, Collider2D{other, true});
  world->Step(10.0f);  // 20 ms of scaled time: exactly one fixed step
  EXPECT_EQ(log, (Events{"R.FixedUpdate", "R.CollisionEnter:rock", "R.TriggerExit2D:rock",
                         "R.Update", "R.LateUpdate"}));
  log.clear();
  // At scale zero the 100 ms step adds no scaled time, so no fixed step falls due, while Update
  // and LateUpdate still run once for the frame.
  Time::SetTimeScale(0.0f);
  world->Step(100.0f);
  EXPECT_EQ(log, (Events{"R.Update", "R.LateUpdate"}));
}

TEST_F(World, DestroyedObjectCountsAsGoneThroughOldPointers) {
  auto parent = SceneObject::Create("parent");
  auto child = SceneObject::Create("child");
  // Links the child to the parent's fate: destroying the parent below must take the child and its
  // recorder along.
  child->GetTransform()->SetParent(parent->GetTransform());
  // The shared pointer keeps the component's memory valid after its destruction. Code holding such
  // a pointer must ask Alive, because a non-null pointer says nothing about whether the component
  // still belongs to the scene.
  auto rec = child->AddComponent<Recorder>(log, "C");
  std::weak_ptr<SceneObject> weak = child;
  log.clear();

  Destroy(parent);
  EXPECT_TRUE(Alive(parent));  // gone only at the end of the frame
  EXPECT_TRUE(parent->IsDestroyPending());
  world->Step(10.0f);
  // A pending destroy does not shorten the frame: the child still gets Start, Update and
  // LateUpdate, and the two closing hooks follow at the end.
  EXPECT_EQ(log, (Events{"C.Start", "C.Update", "C.LateUpdate", "C.OnDisable", "C.OnDestroy"}));
  EXPECT_FALSE(Alive(parent));
  EXPECT_FALSE(Alive(weak));
  EXPECT_FALSE(Alive(rec));
  // The link back to the owner is cleared on destruction, so a component that is still held cannot
  // lead to a dead object.
  EXPECT_EQ(rec->GetSceneObject(), nullptr);
  EXPECT_EQ(SceneObject::Find("child"), nullptr);
  EXPECT_TRUE(world->Objects().empty());

  log.clear();
  // A further frame must bring no hooks to the destroyed component, although the test still holds
  // a pointer to it.
  world->Step(10.0f);
  EXPECT_TRUE(log.empty());
}

TEST_F(World, DestroyImmediateAndDestroyingAComponent) {
  auto o = SceneObject::Create("o");
  auto keep = o->AddComponent<Recorder>(log, "K");
  auto gone = o->AddComponent<Recorder>(log, "G");
  log.clear();
  // Destroying a component leaves its object and the neighbouring component alone. Like an object,
  // it still takes part in the current frame before it goes.
  Destroy(gone);
  world->Step(10.0f);
  EXPECT_FALSE(Alive(gone));
  EXPECT_TRUE(Alive(keep));
  EXPECT_EQ(o->GetComponents<Recorder>().size(), 1u);
  EXPECT_EQ(log, (Events{"K.Start", "G.Start", "K.Update", "G.Update", "K.LateUpdate",
                         "G.LateUpdate", "G.OnDisable", "G.OnDestroy"}));
  log.clear();
  // Runs OnDisable and OnDestroy before returning, so the log is complete without another Step.
  DestroyImmediate(o);
  EXPECT_EQ(log, (Events{"K.OnDisable", "K.OnDestroy"}));
  EXPECT_FALSE(Alive(o));
}

TEST_F(World, DeactivationPropagatesAndReactivationEnablesAgain) {
  auto root = SceneObject::Create("root");
  auto child = SceneObject::Create("child");
  child->GetTransform()->SetParent(root->GetTransform());
  // Switched off before the recorder is added, so that AddComponent finds an inactive object and
  // has to hold back Awake.
  child->SetActive(false);
  child->AddComponent<Recorder>(log, "C");
  EXPECT_TRUE(log.empty());  // Awake waits for the first activation
  // From here the child is switched on itself but sits under an inactive root. Active in the
  // hierarchy needs both, so Awake keeps waiting until the root comes back.
  root->SetActive(false);
  child->SetActive(true);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(child->ActiveInHierarchy());
  root->SetActive(true);
  EXPECT_EQ(log, (Events{"C.Awake", "C.OnEnable"}));
  log.clear();
  root->SetActive(false);
  // The frame brings no Update for the inactive child. Start is missing too, since the object was
  // switched off before its first frame.
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"C.OnDisable"}));
  auto rec = child->GetComponent<Recorder>();
  // The component is already disabled through its object, so turning off its own flag adds no
  // second OnDisable. The flag then holds back OnEnable when the root returns, until
  // SetEnabled(true) lifts it.
  rec->SetEnabled(false);
  root->SetActive(true);
  EXPECT_EQ(log, (Events{"C.OnDisable"}));
  rec->SetEnabled(true);
  EXPECT_EQ(log.back(), "C.OnEnable");
}

TEST_F(World, ComponentLookupByTypeAndName) {
  auto root = SceneObject::Create("root");
  auto child = SceneObject::Create("child");
  child->GetTransform()->SetParent(root->GetTransform());
  auto rec = child->AddComponent<Recorder>(log, "C");
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), rec);
  child->SetActive(false);
  // By default the search passes over inactive objects. The true argument on the next line
  // includes them.
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 1u);
  // A lookup by name matches base types as well: the recorder is found as a Behaviour, with or
  // without the namespace prefix.
  EXPECT_EQ(child->GetComponent("Engine.Behaviour"), rec);
  EXPECT_EQ(child->GetComponent("Behaviour"), rec);
  // The transform is itself a component and can be found by name. GetTransform returns a raw
  // pointer, hence the get() for the comparison.
  EXPECT_EQ(child->GetComponent("Engine.Transform").get(), child->GetTransform());
  EXPECT_EQ(child->GetComponent("Nope"), nullptr);
  // An unknown type name gives null and no exception, so callers passing names from data have to
  // check the result.
  EXPECT_EQ(root->AddComponent("No.Such.Type"), nullptr);
  EXPECT_EQ(ComponentFactory::NameOf(*root->GetTransform()), "Engine.Transform");
}

TEST_F(World, AddingARectTransformReplacesThePlainOneInPlace) {
  auto parent = SceneObject::Create("p");
  auto a = SceneObject::Create("a");
  auto b = SceneObject::Create("b");
  a->GetTransform()->SetParent(parent->GetTransform());
  b->GetTransform()->SetParent(parent->GetTransform());
  a->GetTransform()->SetLocalPosition({1, 2, 3});
  // Swaps the transform object itself. A Transform pointer taken from this object earlier no
  // longer names its current transform, which is why the checks below ask for it again.
  auto rect = a->AddComponent<RectTransform>();
  EXPECT_EQ(a->GetTransform(), rect.get());
  // The new transform takes over slot 0 ahead of b. Being appended as a new child would have
  // changed the sibling order.
  EXPECT_EQ(parent->GetTransform()->GetChild(0), rect.get());
  EXPECT_EQ(rect->LocalPosition(), (Vector3{1, 2, 3}));
  // Asking a second time returns the transform already in place, so an object does not end up with
  // two.
  EXPECT_EQ(a->AddComponent<RectTransform>(), rect);
}

// --- transforms ---------------------------------------------------------------

struct Placement {
  Vector3 Position;
  Vector3 Euler;
  Vector3 Scale;
};

TEST_F(World, SetParentKeepsWorldPlacementOrLocalValues) {
  auto parent = SceneObject::Create("parent");
  Transform* p = parent->GetTransform();
  // The parent gets an offset, a turn and a scale together, so that a conversion which drops one
  // of them or applies them in the wrong order gives a wrong position below.
  p->SetPosition({10, 0, 0});
  p->SetEulerAngles({0, 90, 0});
  p->SetLocalScale({2, 2, 2});

  auto a = SceneObject::Create("a");
  Transform* t = a->GetTransform();
  t->SetPosition({10, 0, 5});
  t->SetEulerAngles({0, 90, 0});
  // With true the world placement stays and the local values are worked out anew. The offset from
  // the parent is (0,0,5), undoing the yaw gives (-5,0,0), and dividing by the scale of 2 gives
  // (-2.5,0,0).
  ASSERT_TRUE(t->SetParent(p, true));
  EXPECT_EQ(t->Position(), (Vector3{10, 0, 5}));
  EXPECT_EQ(t->Rotation(), Quaternion::Euler(0, 90, 0));
  // The world scale stays one under a parent scaled by two, so the local scale has to absorb the
  // difference.
  EXPECT_EQ(t->LossyScale(), Vector3::One);
  // Yaw 90 turns local +x into world -z: world (10,0,5) is local (-2.5,0,0).
  EXPECT_EQ(t->LocalPosition(), (Vector3{-2.5f, 0, 0}));
  EXPECT_EQ(t->LocalRotation(), Quaternion::Identity);

  auto b = SceneObject::Create("b");
  Transform* u = b->GetTransform();
  u->SetLocalPosition({1, 0, 0});
  // With false the local values stay and the object moves in the world: (1,0,0) doubled is
  // (2,0,0), yaw 90 turns it into (0,0,-2), and the parent's offset makes it (10,0,-2).
  ASSERT_TRUE(u->SetParent(p, false));
  EXPECT_EQ(u->LocalPosition(), (Vector3{1, 0, 0}));
  EXPECT_EQ(u->Position(), (Vector3{10, 0, -2}));
  EXPECT_EQ(p->InverseTransformPoint(u->Position()), (Vector3{1, 0, 0}));
  // A direction is turned back but not scaled: its length stays 1, whereas the point above was
  // also moved and divided by 2.
  EXPECT_EQ(p->InverseTransformDirection({0, 0, -1}), (Vector3{1, 0, 0}));

  // Back to the root keeping the world placement.
  ASSERT_TRUE(u->SetParent(nullptr, true));
  // Without a parent local and world values are the same, so the position and the scale of 2 that
  // came from the parent are now written into the object's own local values.
  EXPECT_EQ(u->LocalPosition(), (Vector3{10, 0, -2}));
  EXPECT_EQ(u->LocalScale(), (Vector3{2, 2, 2}));
  // A cycle is refused.
  EXPECT_FALSE(p->SetParent(t));
  // The refused call must leave the hierarchy as it was. Here t is still a child of p, and
  // accepting the link would have closed a loop that no walk up the parents could leave.
  EXPECT_EQ(p->Parent(), nullptr);
}

TEST_F(World, SiblingOrderAndFindByPath) {
  auto root = SceneObject::Create("Bar");
  std::vector<std::shared_ptr<SceneObject>> kids;
  for (const char* name : {"A", "B", "C"}) {
    kids.push_back(SceneObject::Create(name));
    kids.back()->GetTransform()->SetParent(root->GetTransform(), false);
  }
  Transform* r = root->GetTransform();
  auto names = [&] {
    std::string s;
    // Joins the children's names in sibling order, so one short string stands for the whole order
    // in the checks.
    for (Transform* c : r->Children()) s += c->Name();
    return s;
  };
  EXPECT_EQ(names(), "ABC");
  kids[2]->GetTransform()->SetAsFirstSibling();
  EXPECT_EQ(names(), "CAB");
  // An index past the end is clamped to the last place: C goes from the front to the back, and CAB
  // becomes ABC.
  kids[2]->GetTransform()->SetSiblingIndex(99);
  EXPECT_EQ(names(), "ABC");
  // The index counts places after the move: taking A out leaves BC, and putting it in at 1 gives
  // BAC.
  kids[0]->GetTransform()->SetSiblingIndex(1);
  EXPECT_EQ(names(), "BAC");
  EXPECT_EQ(kids[0]->GetTransform()->GetSiblingIndex(), 1);

  auto value = SceneObject::Create("BarValue");
  value->GetTransform()->SetParent(kids[1]->GetTransform());
  // A path on a transform starts at its children, so the name of the root itself is left out.
  // SceneObject::Find below takes the path with the root's name in front.
  EXPECT_EQ(r->Find("B/BarValue"), value->GetTransform());
  EXPECT_EQ(r->Find("B/Missing"), nullptr);
  EXPECT_EQ(SceneObject::Find("Bar/B/BarValue"), value);
  // A bare name also finds an object deep in the hierarchy, not just a root.
  EXPECT_EQ(SceneObject::Find("BarValue"), value);
  // Objects given a parent leave the list of roots, so of the five created here Bar alone remains.
  EXPECT_EQ(world->RootObjects().size(), 1u);
}

TEST_F(World, WorldPositionAndEulerRoundTrips) {
  auto parent = SceneObject::Create("p");
  // A turned parent with an uneven scale makes the conversions do real work: every position set
  // below goes through the inverse of this placement and back, hence the small tolerance.
  parent->GetTransform()->SetPositionAndRotation({1, 2, 3}, Quaternion::Euler(30, 45, 60));
  parent->GetTransform()->SetLocalScale({2, 3, 4});
  auto child = SceneObject::Create("c");
  Transform* t = child->GetTransform();
  t->SetParent(parent->GetTransform());
  const Vector3 kPositions[] = {{0, 0, 0}, {5, -7, 11}, {-0.5f, 100, 3}};
  const Vector3 kEulers[] = {{0, 0, 0}, {10, 20, 30}, {80, 270, 5}, {350, 1, 359}};
  for (Vector3 p : kPositions) {
    t->SetPosition(p);
    Vector3 back = t->Position();
    EXPECT_NEAR(back.x, p.x, 1e-3f);
    EXPECT_NEAR(back.y, p.y, 1e-3f);
    EXPECT_NEAR(back.z, p.z, 1e-3f);
  }
  for (Vector3 e : kEulers) {
    t->SetEulerAngles(e);
    // World angles are compared as rotations, because different angle triples can describe the
    // same rotation. The local angles below must come back as the same numbers, for example 350
    // and not -10.
    EXPECT_EQ(Quaternion::Euler(t->EulerAngles()), Quaternion::Euler(e)) << e.x << "," << e.y;
    t->SetLocalEulerAngles(e);
    Vector3 local = t->LocalEulerAngles();
    EXPECT_NEAR(local.x, e.x, 1e-2f);
    EXPECT_NEAR(local.y, e.y, 1e-2f);
    EXPECT_NEAR(local.z, e.z, 1e-2f);
  }
}

TEST_F(World, RectTransformRectCornersAndAnchoredPosition) {
  auto canvas = SceneObject::CreateRect("canvas");
  auto* c = static_cast<RectTransform*>(canvas->GetTransform());
  // With no parent to stretch against, the size delta is the canvas size itself. Its pivot lies in
  // the middle, so the lower left corner is at (-400,-300) in its own space.
  c->SetSizeDelta({800, 600});
  auto panel = SceneObject::CreateRect("panel");
  auto* p = static_cast<RectTransform*>(panel->GetTransform());
  p->SetParent(c, false);
  p->SetAnchorMin({0, 0});
  p->SetAnchorMax({1, 1});
  // The size is the span between the anchors plus the delta: 800 - 100 = 700 wide and 600 - 100 =
  // 500 high.
  p->SetSizeDelta({-100, -100});  // stretched, 50 in from every edge
  p->SetPivot({0, 0});
  // Measured from the anchor point to the pivot, both at the lower left here: (-400,-300) plus
  // (50,50) puts the panel at (-350,-250).
  p->SetAnchoredPosition({50, 50});
  EXPECT_EQ(p->GetRect(), Rect(0, 0, 700, 500));
  EXPECT_EQ(p->LocalPosition(), (Vector3{-350, -250, 0}));
  auto corners = p->GetWorldCorners();
  EXPECT_EQ(corners[0], (Vector3{-350, -250, 0}));
  // Corner 2 lies diagonally opposite corner 0, so it is that corner plus the size: -350 + 700 =
  // 350 and -250 + 500 = 250.
  EXPECT_EQ(corners[2], (Vector3{350, 250, 0}));
  // Axis 0 is the width. The anchors stay stretched, so the size delta has to make up the
  // difference from the 800 wide span to reach 200.
  p->SetSizeWithCurrentAnchors(0, 200);
  EXPECT_EQ(p->GetRect().width, 200.0f);
  // Writing the local position updates the anchored one: from the anchor at (-400,-300) to (0,0)
  // is (400,300). The depth of 5 has no part in it.
  p->SetLocalPosition({0, 0, 5});
  EXPECT_EQ(p->AnchoredPosition(), (Vector2{400, 300}));
}

// --- routines ---------------------------------------------------------------------

struct Host : Behaviour {};

// Has no end of its own and runs until it is stopped. The counter is held by reference, so it must
// still exist whenever the routine is resumed.
Routine CountFrames(int& counter) {
  for (;;) {
    ++counter;
    co_await NextFrame{};
  }
}

TEST_F(World, RoutineResumesOncePerFrameAndStopsByHandle) {
  auto o = SceneObject::Create("o");
  auto h = o->AddComponent<Host>();
  int count = 0;
  RoutineHandle r = h->StartRoutine(CountFrames(count));
  ASSERT_TRUE(r);
  EXPECT_EQ(count, 1);  // ran up to its first wait at once
  world->Step(10.0f);
  world->Step(10.0f);
  EXPECT_EQ(count, 3);
  h->StopRoutine(r);
  world->Step(10.0f);
  EXPECT_EQ(count, 3);

  // The new routine counts once at its start, taking the counter from 3 to 4. Reactivating the
  // object does not revive it, so the step below leaves the counter at 4.
  h->StartRoutine(CountFrames(count));
  o->SetActive(false);  // deactivation stops routines
  o->SetActive(true);
  world->Step(10.0f);
  EXPECT_EQ(count, 4);
}

Routine Waits(Events& log) {
  log.push_back("begin");
  // The second wait is created after this one has ended, so its 50 ms are counted from that moment
  // and not from the start of the routine.
  co_await WaitForSecondsRealtime(0.02f);
  log.push_back("real");
  co_await WaitForSeconds(0.05f);
  log.push_back("scaled");
}

TEST_F(World, RealWaitRunsWhileTimeScaleIsZeroScaledWaitDoesNot) {
  auto h = SceneObject::Create("o")->AddComponent<Host>();
  Time::SetTimeScale(0.0f);
  h->StartRoutine(Waits(log));
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"begin"}));
  // The second 10 ms step completes the 20 ms of real time although the scale is zero. The scaled
  // wait begins in this same step.
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"begin", "real"}));
  world->Step(1000.0f);
  EXPECT_EQ(log.size(), 2u);  // scaled time stands still
  Time::SetTimeScale(1.0f);
  // Scaled time resumes where it stood: 40 ms leaves the 50 ms wait unfinished, and the huge step
  // taken at scale zero counts for nothing.
  world->Step(40.0f);
  EXPECT_EQ(log.size(), 2u);
  world->Step(10.0f);  // 50 ms of scaled time since the wait began
  EXPECT_EQ(log.back(), "scaled");
}

TEST_F(World, FrameDeltaIsCappedForScaledTimeOnly) {
  // A stall of two seconds is reported in full by the unscaled clock, while the scaled delta stops
  // at a third of a second. The frame still counts as one.
  world->Step(2000.0f);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 2.0f);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(Time::UnscaledTime(), 2.0f);
  EXPECT_EQ(Time::FrameCount(), 1);
}

Routine Inner(Events& log) {
  log.push_back("inner");
  co_await NextFrame{};
  log.push_back("inner done");
}

// Takes the operation by shared pointer, which keeps it alive while the routine waits on it, but
// the log and the flag by reference, so those must outlive the routine.
Routine Outer(Events& log, std::shared_ptr<AsyncOperation> op, bool& flag) {
  // Awaiting another routine runs it at once up to its first wait. When it finishes, the outer one
  // goes on in the same frame, so "inner done" and "after inner" come out of one step.
  co_await Inner(log);
  log.push_back("after inner");
  co_await op;
  log.push_back("op done");
  co_await WaitUntil([&flag] { return flag; });
  log.push_back("flag");
  // Ends the routine with an exception, which reaches the engine's error handler and does not
  // escape from Step.
  throw std::runtime_error("boom");
}

TEST_F(World, NestedRoutinesOperationsConditionsAndErrors) {
  std::vector<std::string> errors;
  world->SetErrorHandler([&](const std::exception_ptr& e) {
    try {
      // The handler receives an exception pointer, whose message can be read only by throwing it
      // again and catching it.
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  });
  auto h = SceneObject::Create("o")->AddComponent<Host>();
  auto op = std::make_shared<AsyncOperation>();
  int completions = 0;
  op->OnCompleted([&](AsyncOperation& done) {
    EXPECT_TRUE(done.IsDone());
    ++completions;
  });
  bool flag = false;
  h->StartRoutine(Outer(log, op, flag));
  EXPECT_EQ(log, (Events{"inner"}));
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"inner", "inner done", "after inner"}));
  op->Complete();
  EXPECT_FALSE(op->IsDone());  // done in the loop's completion step
  // The order within the frame matters: the waiting routine is checked first and finds the
  // operation unfinished, then the completion step marks it done and runs the callback. The
  // routine therefore continues one frame later.
  world->Step(10.0f);
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(log.back(), "after inner");  // routines ran before completion
  world->Step(10.0f);
  EXPECT_EQ(log.back(), "op done");
  // The condition is tested again each frame. The flag is still false here, so the routine stays
  // where it is without an error.
  world->Step(10.0f);
  EXPECT_EQ(log.back(), "op done");
  flag = true;
  world->Step(10.0f);
  EXPECT_EQ(log.back(), "flag");
  EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
}

Routine AtEndOfFrame(Events& log, int times) {
  // Takes one wait for each pass and logs the frame number, which shows whether it resumed in the
  // intended frame and not twice in the same one.
  for (int i = 0; i < times; ++i) {
    co_await WaitForEndOfFrame{};
    log.push_back("EndOfFrame " + std::to_string(Time::FrameCount()));
  }
}

Routine AfterFixedSteps(Events& log, int times) {
  for (int i = 0; i < times; ++i) {
    co_await WaitForFixedUpdate{};
    // Asks for the time mode at the moment of resuming, to prove that the routine runs inside the
    // fixed step and not later in the frame.
    log.push_back(std::string("AfterFixed") + (Time::InFixedTimeStep() ? " in step" : ""));
  }
}

TEST_F(World, EndOfFrameWaitResumesAfterLateUpdateOfTheSameFrame) {
  struct Starter : Behaviour {
    Events* Log = nullptr;
    void Update() override {
      // Limited to frame 1, since each further Update would start another routine and add entries.
      // Two passes give one resume at the end of frame 1 and one at the end of frame 2.
      if (Time::FrameCount() == 1) StartRoutine(AtEndOfFrame(*Log, 2));
    }
    void LateUpdate() override { Log->push_back("LateUpdate " + std::to_string(Time::FrameCount())); }
  };
  auto o = SceneObject::Create("o");
  o->AddComponent<Starter>()->Log = &log;
  // Started between frames: the end of the next frame.
  o->AddComponent<Host>()->StartRoutine(AtEndOfFrame(log, 1));
  int canvasRebuilds = 0;
  // The hook runs between LateUpdate and the end of frame waits, so a routine waiting for the end
  // of the frame finds the canvases already rebuilt.
  world->AddCanvasRebuildHook([&] { log.push_back("Canvas " + std::to_string(++canvasRebuilds)); });
  world->Step(10.0f);
  world->Step(10.0f);
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"LateUpdate 1", "Canvas 1", "EndOfFrame 1", "EndOfFrame 1",
                         "LateUpdate 2", "Canvas 2", "EndOfFrame 2", "LateUpdate 3", "Canvas 3"}));
}

TEST_F(World, FixedStepWaitResumesAfterEachFixedStepWithFixedTime) {
  auto o = SceneObject::Create("o");
  o->AddComponent<Recorder>(log, "R");
  world->Step(10.0f);
  log.clear();
  // Allowed three passes: one is used by the first step below and two by the 40 ms step, where it
  // must resume after each fixed step rather than once for the frame.
  o->AddComponent<Host>()->StartRoutine(AfterFixedSteps(log, 3));
  world->Step(10.0f);  // 20 ms in all: one fixed step
  EXPECT_EQ(log, (Events{"R.FixedUpdate", "AfterFixed in step", "R.Update", "R.LateUpdate"}));
  log.clear();
  world->Step(40.0f);  // two steps, each followed by the routine
  EXPECT_EQ(log, (Events{"R.FixedUpdate", "AfterFixed in step", "R.FixedUpdate",
                         "AfterFixed in step", "R.Update", "R.LateUpdate"}));
  log.clear();
  world->Step(10.0f);  // no step: nothing waits in vain
  EXPECT_EQ(log, (Events{"R.Update", "R.LateUpdate"}));
}

TEST_F(World, WaitsOfNaNOrHugeLengthNeitherOverflowNorEndEarly) {
  struct Odd : Behaviour {};
  auto h = SceneObject::Create("o")->AddComponent<Odd>();
  // Everything is passed as a parameter and nothing is captured: parameters are stored in the
  // coroutine's own frame, while captures would live in the lambda object and be lost with it.
  auto longWait = [](Events& out, float seconds, bool real) -> Routine {
    if (real) co_await WaitForSecondsRealtime(seconds);
    else co_await WaitForSeconds(seconds);
    out.push_back(std::to_string(seconds));
  };
  world->Step(std::numeric_limits<float>::infinity());  // a clock step that is too long, clamped
  // Every comparison with NaN is false, so an unguarded test for the wait being over could hang
  // for good. It has to end on the next frame instead.
  h->StartRoutine(longWait(log, std::numeric_limits<float>::quiet_NaN(), true));
  // Far longer than a clock counting in integers could hold. It must stay pending: an overflow to
  // a negative time would end it at once.
  h->StartRoutine(longWait(log, 3e38f, true));
  h->StartRoutine(longWait(log, std::numeric_limits<float>::infinity(), false));
  world->Step(10.0f);
  world->Step(10.0f);
  ASSERT_EQ(log.size(), 1u);  // NaN counts as no wait at all
  EXPECT_EQ(log[0], "nan");
  // The scale is limited to 100, which keeps scaled time within bounds whatever a caller passes.
  Time::SetTimeScale(1e30f);
  EXPECT_EQ(Time::TimeScale(), 100.0f);
}

// --- changes made by hooks -------------------------------------------------------

TEST_F(World, UpdateThatCreatesAnObjectAndDestroysItselfAndAnother) {
  struct Wrecker : Behaviour {
    Events* Log = nullptr;
    std::shared_ptr<SceneObject> Victim;
    bool Armed = false;
    void Update() override {
      // Stays idle for the first frame, so that the Starts are over and the second frame shows the
      // changes made by this hook alone.
      if (!Armed) return;
      Log->push_back("W.Update");
      auto spawned = SceneObject::Create("spawned");
      // Awake and OnEnable run inside this Update, but the new object takes no part in the frame
      // under way. Its Start and first Update come in the next one.
      spawned->AddComponent<Recorder>(*Log, "S");
      // The victim stands later in the update order. It gets OnDisable and OnDestroy here, and the
      // running pass must then skip the Update it was still due.
      DestroyImmediate(Victim);
      // Destroys the object whose Update is on the stack. The engine has to keep the component's
      // memory until the frame ends, because the next line still reads members.
      DestroyImmediate(GetSceneObject());
      Log->push_back(Alive(this) ? "W.alive" : "W.gone");
    }
  };
  auto first = SceneObject::Create("first");
  first->AddComponent<Recorder>(log, "F");
  auto wreckerObject = SceneObject::Create("wrecker");
  auto wrecker = wreckerObject->AddComponent<Wrecker>();
  // Later in the frame's order than the wrecker, so its Update is due after
  // it has gone.
  auto victim = SceneObject::Create("victim");
  victim->AddComponent<Recorder>(log, "V");
  wrecker->Log = &log;
  wrecker->Victim = victim;
  // Dropping every outside reference: only the engine keeps them now.
  std::weak_ptr<Wrecker> weak = wrecker;
  // With the outside references dropped, the test would touch freed memory if the engine did not
  // hold its own. The weak pointer lets the test reach the wrecker and later see its release.
  wrecker.reset();
  wreckerObject.reset();
  victim.reset();
  Time::SetFixedDeltaTime(1.0f);  // keeps fixed steps out of the way
  world->Step(10.0f);
  weak.lock()->Armed = true;
  log.clear();
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"F.Update", "W.Update", "S.Awake", "S.OnEnable", "V.OnDisable",
                         "V.OnDestroy", "W.gone", "F.LateUpdate"}));
  EXPECT_EQ(SceneObject::Find("wrecker"), nullptr);
  EXPECT_EQ(SceneObject::Find("victim"), nullptr);
  EXPECT_TRUE(weak.expired());  // released at the end of the frame
  log.clear();
  world->Step(10.0f);
  EXPECT_EQ(log, (Events{"S.Start", "F.Update", "S.Update", "F.LateUpdate", "S.LateUpdate"}));
}

TEST_F(World, DestroyingTheOwnObjectInAwakeSkipsEnableAndLeavesNothingBehind) {
  struct SelfDestructs : Behaviour {
    Events* Log = nullptr;
    bool Immediately = false;
    void Awake() override {
      if (Immediately) DestroyImmediate(GetSceneObject());
      else Destroy(GetSceneObject());
    }
    void OnEnable() override { Log->push_back("OnEnable"); }
    void OnDestroy() override { Log->push_back("OnDestroy"); }
  };
  for (bool immediately : {true, false}) {
    SCOPED_TRACE(immediately ? "DestroyImmediate" : "Destroy");
    log.clear();
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child");
    auto sibling = SceneObject::Create("sibling");
    child->GetTransform()->SetParent(parent->GetTransform());
    sibling->GetTransform()->SetParent(parent->GetTransform());
    sibling->AddComponent<Recorder>(log, "Sib");
    parent->SetActive(false);
    // Built by hand and attached afterwards, so that the log and the chosen kind of destruction
    // are set before Awake can read them.
    auto b = std::make_shared<SelfDestructs>();
    b->Log = &log;
    b->Immediately = immediately;
    child->Attach(b);
    // The references to the component and its object are given up, leaving the engine to keep both
    // alive while Awake destroys them.
    b.reset();
    child.reset();
    log.clear();
    parent->SetActive(true);  // Awake runs from the parent's activation walk
    // Destroyed at once, the component was not yet enabled, so it gets neither OnEnable nor
    // OnDisable. With the deferred kind it is still alive after Awake and is enabled as usual. The
    // sibling is reached either way, so the walk survives losing a child.
    if (immediately) EXPECT_EQ(log, (Events{"OnDestroy", "Sib.OnEnable"}));
    else EXPECT_EQ(log, (Events{"OnEnable", "Sib.OnEnable"}));
    world->Step(10.0f);
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
    EXPECT_EQ(SceneObject::Find("child"), nullptr);
    // Clears the scene for the second round, which creates objects with the same names and looks
    // one of them up.
    DestroyImmediate(parent);
  }
}

TEST_F(World, SetActiveFromEnableAndDisableHooksStaysBalanced) {
  // Each behaviour counts its own enables and disables; whatever the hooks
  // do to the object's state, the two counts may differ by the live state
  // alone.
  struct Flipper : Behaviour {
    int Enables = 0, Disables = 0;
    std::shared_ptr<SceneObject> Target;
    // Chooses which hook acts: true makes OnEnable set the target's state, false leaves that to
    // OnDisable.
    bool OnEnableSets = false, ToState = false;
    void OnEnable() override {
      ++Enables;
      if (OnEnableSets && Target) Target->SetActive(ToState);
    }
    void OnDisable() override {
      ++Disables;
      if (!OnEnableSets && Target) Target->SetActive(ToState);
    }
  };
  auto root = SceneObject::Create("root");
  auto a = SceneObject::Create("a");
  auto b = SceneObject::Create("b");
  a->GetTransform()->SetParent(root->GetTransform());
  b->GetTransform()->SetParent(root->GetTransform());
  auto onA = a->AddComponent<Flipper>();
  auto onB = b->AddComponent<Flipper>();
  auto onRoot = root->AddComponent<Flipper>();
  auto balanced = [](const Flipper& f) {
    // A component that is live now must have one enable more than disables, and one that is not
    // must have equal counts. A doubled or missing hook breaks this wherever it happens.
    return f.Enables - f.Disables == (f.IsActiveAndEnabled() ? 1 : 0);
  };
  // Switched off before the target is set, so that the OnDisable calls made here do not act on it.
  root->SetActive(false);
  // a's OnEnable switches the root off again while the root's activation
  // walk is still on its way to b.
  onA->Target = root;
  onA->OnEnableSets = true;
  onA->ToState = false;
  root->SetActive(true);
  EXPECT_FALSE(root->ActiveInHierarchy());
  EXPECT_FALSE(b->ActiveInHierarchy());
  for (auto* f : {onA.get(), onB.get(), onRoot.get()}) EXPECT_TRUE(balanced(*f));
  // b's OnDisable switches its own object back on in the middle of the
  // root's deactivation.
  onA->Target = nullptr;
  root->SetActive(true);
  onB->Target = b;
  onB->ToState = true;
  // Inside this call b's OnDisable asks for the object to be active again. The later request wins,
  // so b ends up active with a second OnEnable to match its OnDisable.
  b->SetActive(false);
  EXPECT_TRUE(b->ActiveSelf());
  EXPECT_TRUE(b->ActiveInHierarchy());
  for (auto* f : {onA.get(), onB.get(), onRoot.get()}) EXPECT_TRUE(balanced(*f));
  EXPECT_TRUE(onB->IsActiveAndEnabled());
  world->Step(10.0f);
}

TEST_F(World, SwitchedOffAndOnWithinAFrameUpdatesOnce) {
  struct Counter : Behaviour {
    int Updates = 0, LateUpdates = 0;
    void Update() override { ++Updates; }
    void LateUpdate() override { ++LateUpdates; }
  };
  struct Toggler : Behaviour {
    std::shared_ptr<Counter> Target;
    void Update() override {
      // Already updated this frame: a pool handing an object out again in
      // the frame it took it back.
      Target->SetEnabled(false);
      Target->SetEnabled(true);
      Target->GetSceneObject()->SetActive(false);
      Target->GetSceneObject()->SetActive(true);
    }
  };
  // Created before the toggler, so the counter's Update has already run in the frame when the
  // toggler acts on it.
  auto counter = SceneObject::Create("counted")->AddComponent<Counter>();
  auto toggler = SceneObject::Create("toggler")->AddComponent<Toggler>();
  toggler->Target = counter;
  for (int frame = 1; frame <= 3; ++frame) {
    world->Step(10.0f);
    EXPECT_EQ(counter->Updates, frame);
    EXPECT_EQ(counter->LateUpdates, frame);
  }
}

TEST_F(World, ChildMovedAwayDuringActivationFollowsItsNewParent) {
  struct Mover : Behaviour {
    Transform* Child = nullptr;
    Transform* NewParent = nullptr;
    void OnEnable() override {
      if (Child) Child->SetParent(NewParent);
    }
  };
  auto root = SceneObject::Create("root");
  auto first = SceneObject::Create("first");
  auto second = SceneObject::Create("second");
  auto parking = SceneObject::Create("parking");
  // An inactive new parent means that the moved child must not be switched on, although the walk
  // that is about to reach it began under an active root.
  parking->SetActive(false);
  first->GetTransform()->SetParent(root->GetTransform());
  second->GetTransform()->SetParent(root->GetTransform());
  root->SetActive(false);
  auto mover = first->AddComponent<Mover>();
  mover->Child = second->GetTransform();
  mover->NewParent = parking->GetTransform();
  second->AddComponent<Recorder>(log, "Second");
  log.clear();
  // The walk enables first, whose hook moves second under the inactive parent. The walk has to
  // look at the child's present parent before going on to it, so second does not even get Awake.
  root->SetActive(true);
  EXPECT_EQ(second->GetTransform()->Parent(), parking->GetTransform());
  EXPECT_FALSE(second->ActiveInHierarchy());
  EXPECT_TRUE(log.empty());
}

TEST_F(World, ComponentOfATypeKnownOnlyToTheRegistry) {
  auto o = SceneObject::Create("o");
  auto made = o->AddComponent("CoreTests.RegistryOnly");
  ASSERT_NE(made, nullptr);
  auto typed = std::dynamic_pointer_cast<core_test::RegistryOnly>(made);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->AwakeCalls, 1);
  EXPECT_EQ(typed->GetSceneObject(), o.get());
  // Adds a second component of the same type, which is why two are found by name below and three
  // components are counted with the transform.
  EXPECT_EQ(o->AddComponent("RegistryOnly")->GetSceneObject(), o.get());  // the short name
  EXPECT_EQ(o->GetComponent("RegistryOnly"), made);
  EXPECT_EQ(o->GetComponents("CoreTests.RegistryOnly").size(), 2u);
  EXPECT_EQ(ComponentFactory::NameOf(*made), "CoreTests.RegistryOnly");
  EXPECT_EQ(ComponentFactory::FullName("RegistryOnly"), "CoreTests.RegistryOnly");
  // Not made: abstract, not a component, unknown.
  EXPECT_EQ(o->AddComponent("CoreTests.RegistryOnlyAbstract"), nullptr);
  // Both names are known to the engine but do not belong to components, so they must be turned
  // down with null before anything is attached.
  EXPECT_EQ(o->AddComponent("Engine.Vector3"), nullptr);
  EXPECT_EQ(o->AddComponent("Engine.Time"), nullptr);
  EXPECT_EQ(o->Components().size(), 3u);
  // Copies and files reach it by name as well.
  typed->Speed = 3.0f;
  // The copy is a new object with its own components. Speed differs from its default of 1, so
  // finding 3 proves that the registered field was carried over.
  auto copy = Instantiate(*o);
  ASSERT_NE(copy->GetComponent<core_test::RegistryOnly>(), nullptr);
  EXPECT_EQ(copy->GetComponent<core_test::RegistryOnly>()->Speed, 3.0f);
  // The file names the type in its short form and gives Speed as a whole number, which has to be
  // accepted for a float field.
  auto fromFile = Instantiate(*Template::FromJson(
      R"({"objects": [{"name": "T", "components": [{"type": "RegistryOnly", "fields": {"Speed": 2}}]}]})",
      "registry_only.prefab"));
  ASSERT_NE(fromFile->GetComponent<core_test::RegistryOnly>(), nullptr);
  EXPECT_EQ(fromFile->GetComponent<core_test::RegistryOnly>()->Speed, 2.0f);
  // Ownership is shared with the object, so deferred destruction works.
  Destroy(made);
  world->Step(10.0f);
  EXPECT_FALSE(Alive(made));
  EXPECT_EQ(o->GetComponents("RegistryOnly").size(), 1u);
}

// --- main thread, application events -------------------------------------------------

TEST_F(World, MainThreadQueueFedFromAnotherThreadRunsAtFrameStartInOrder) {
  std::vector<int> seen;
  std::thread worker([&] {
    // The index is captured by value, because the work runs long after the loop variable is gone.
    // Posting from the worker just queues, so nothing is seen until the main thread steps.
    for (int i = 0; i < 100; ++i) MainThread::Post([&seen, i] { seen.push_back(i); });
  });
  worker.join();
  EXPECT_TRUE(seen.empty());
  struct Check : Behaviour {
    std::vector<int>* Seen = nullptr;
    std::size_t AtUpdate = 0;
    void Update() override { AtUpdate = Seen->size(); }
  };
  auto c = SceneObject::Create("o")->AddComponent<Check>();
  c->Seen = &seen;
  world->Step(10.0f);
  ASSERT_EQ(seen.size(), 100u);
  // The size noted in Update is already 100, so the queue was emptied before the behaviours ran.
  EXPECT_EQ(c->AtUpdate, 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(MainThread::IsMainThread());
}

TEST_F(World, WorkThatDrainsTheQueueItselfDoesNotRunAnythingTwice) {
  std::vector<int> seen;
  MainThread::Post([&] {
    seen.push_back(1);
    // Posted while the queue is being worked through, so it waits for the next frame: the first
    // step gives 1 and 2, the second adds 3. Work that keeps posting itself therefore cannot hold
    // up a frame for ever.
    MainThread::Post([&] { seen.push_back(3); });
    MainThread::Drain();  // already draining: a no-op
  });
  MainThread::Post([&] { seen.push_back(2); });
  world->Step(10.0f);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  world->Step(10.0f);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(World, PauseAndQuitReachEnabledBehaviours) {
  auto o = SceneObject::Create("o");
  o->AddComponent<Recorder>(log, "R");
  auto off = SceneObject::Create("off");
  // Adding it ran its first hooks, which the clear below removes. Being disabled, it must get
  // neither the pause nor the quit message.
  off->AddComponent<Recorder>(log, "Off")->SetEnabled(false);
  log.clear();
  world->SendApplicationPause(true);
  EXPECT_EQ(log, (Events{"R.Pause"}));
  world->Quit();
  EXPECT_TRUE(world->QuitRequested());
  EXPECT_EQ(log.back(), "R.Quit");
  // A repeated request is accepted but delivers nothing more, so OnApplicationQuit may do work
  // that must happen once.
  world->Quit();
  EXPECT_EQ(std::count(log.begin(), log.end(), "R.Quit"), 1);
}

TEST_F(World, QuitAskedInsideAFrameArrivesOnceAtItsEnd) {
  struct Quitter : Behaviour {
    // Inside a frame the request is only noted. The rest of the frame still runs, so the recorder
    // gets its LateUpdate before Quit.
    void Update() override { Engine::Current()->Quit(); }
  };
  auto o = SceneObject::Create("o");
  o->AddComponent<Recorder>(log, "R");
  o->AddComponent<Quitter>();
  log.clear();
  world->Step(10.0f);
  EXPECT_TRUE(world->QuitRequested());
  EXPECT_EQ(log, (Events{"R.Start", "R.Update", "R.LateUpdate", "R.Quit"}));
  world->Step(10.0f);  // asked again every frame, delivered once
  EXPECT_EQ(std::count(log.begin(), log.end(), "R.Quit"), 1);
}

TEST(RealClock, NeverGoesBackAndSeesASleep) {
  RealClock clock;
  auto before = clock.Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto after = clock.Now();
  EXPECT_GE(before.count(), 0);
  EXPECT_GE(after - before, std::chrono::milliseconds(2));

  // Built without a manual clock, so Step takes no length and measures the time since the previous
  // call. The sleep between the two steps must show up as a delta of at least 2 ms.
  Engine real;  // the default clock
  real.Step();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  real.Step();
  EXPECT_GE(Time::UnscaledDeltaTime(), 0.002f);
  EXPECT_GE(Time::RealtimeSinceStartup(), Time::UnscaledTime());
}

// Which frame hooks a behaviour takes part in is read from its type when it
// is added; an adaptor then says which of them it really forwards.
class CallsTheBaseUpdate : public Behaviour {
 public:
  int Updates = 0;
  void Update() override {
    ++Updates;
    Behaviour::Update();
  }
};
class LateOnly : public Behaviour {
 public:
  int Lates = 0;
  void LateUpdate() override { ++Lates; }
};
class Forwarding : public Behaviour {
 public:
  int Updates = 0, Lates = 0;
  void Update() override { ++Updates; }
  void LateUpdate() override { ++Lates; }
};

TEST_F(World, FrameHooksFollowTheOverridesAndWhatAnAdaptorForwards) {
  auto o = SceneObject::Create("o");
  auto base = o->AddComponent<CallsTheBaseUpdate>();
  auto late = o->AddComponent<LateOnly>();
  auto forwarding = o->AddComponent<Forwarding>();
  // The set is worked out from which hooks the class overrides, so a behaviour overriding Update
  // alone costs nothing in the other passes.
  EXPECT_EQ(base->FrameHooks(), Behaviour::kUpdateHook);
  EXPECT_EQ(late->FrameHooks(), Behaviour::kLateUpdateHook);
  EXPECT_EQ(forwarding->FrameHooks(), Behaviour::kUpdateHook | Behaviour::kLateUpdateHook);
  for (int i = 0; i < 3; ++i) world->Step(16.0f);
  EXPECT_EQ(base->Updates, 3);  // calling the base body does not drop it
  EXPECT_EQ(late->Lates, 3);
  // Replaces the whole set and does not add to it: Update drops out and its count stays at 3,
  // while LateUpdate goes on to 4. The change already holds for the next frame.
  forwarding->SetFrameHooks(Behaviour::kLateUpdateHook);
  world->Step(16.0f);
  EXPECT_EQ(forwarding->Updates, 3);
  EXPECT_EQ(forwarding->Lates, 4);
  forwarding->SetFrameHooks(Behaviour::kAllFrameHooks);
  world->Step(16.0f);
  EXPECT_EQ(forwarding->Updates, 4);
  EXPECT_EQ(forwarding->Lates, 5);
}

TEST(EngineTeardown, EnginesMayEndInAnyOrder) {
  auto first = Engine::CreateManual();
  auto second = Engine::CreateManual();
  EXPECT_EQ(Engine::Current(), second.get());
  // The first engine is not the current one, so ending it must leave the current pointer alone.
  first.reset();
  EXPECT_EQ(Engine::Current(), second.get());
  auto third = Engine::CreateManual();
  second.reset();
  EXPECT_EQ(Engine::Current(), third.get());
  third.reset();
  EXPECT_EQ(Engine::Current(), nullptr);
}

TEST(EngineTeardown, TimeReadsTheCurrentEnginesClock) {
  auto first = Engine::CreateManual();
  first->Step(100.0f);
  auto second = Engine::CreateManual();
  // The first engine has already run for 0.1 s, but a new engine starts its own clock at zero.
  EXPECT_DOUBLE_EQ(Time::ScaledTimeAsDouble(), 0.0);
  second->Step(200.0f);
  EXPECT_NEAR(Time::ScaledTimeAsDouble(), 0.2, 1e-9);
  second.reset();  // the first one is current again, with its own clock
  EXPECT_NEAR(Time::ScaledTimeAsDouble(), 0.1, 1e-9);
  first.reset();
  // With no engine left, reading the time gives zero and does not fail, unlike creating an object.
  EXPECT_DOUBLE_EQ(Time::ScaledTimeAsDouble(), 0.0);
}

TEST(EngineTeardown, DestroyingTheEngineDestroysRemainingObjects) {
  Events log;
  // Declared outside the block so that it outlives the engine, as does the log, which still
  // receives the hooks of the teardown.
  std::shared_ptr<SceneObject> held;
  {
    auto world = Engine::CreateManual();
    held = SceneObject::Create("o");
    held->AddComponent<Recorder>(log, "R");
    world->Step(10.0f);
  }
  EXPECT_FALSE(Alive(held));
  EXPECT_EQ(log.back(), "R.OnDestroy");
  EXPECT_EQ(Engine::Current(), nullptr);
  // Objects belong to the current engine, so creating one without an engine is an error that
  // throws and does not return null.
  EXPECT_THROW(SceneObject::Create("x"), std::logic_error);
  Engine real;  // a real clock cannot be advanced by hand
  EXPECT_THROW(real.Step(16.0f), std::logic_error);
}

}  // namespace
}  // namespace engine
