/*
 * Tests how an entity behaves around the arrival of its pooled model. Until InstantiateModel has
 * delivered one, placement writes are held in a cache and re-parenting and other events in a
 * queue; on arrival the model goes under the active root, takes the cached values and then runs
 * the queue. The tests share the fixture's Hero, which has one field that component look-ups may
 * fill and one they must refuse. Reset sends a model back to the pool, and Dispose ends it.
 */
#include "entities/entity_base.h"

#include <gmock/gmock.h>

#include "assets/test_support.h"
#include "host/scene_roots.h"
#include "platform/engine/camera.h"
#include "platform/engine/scene_object.h"
#include "platform/reflect/builder.h"

// A host entity class with fields of its own for component look-ups.
class Hero : public EntityBase {
 public:
  std::shared_ptr<engine::Camera> m_Camera;  // own, non-public: found
  std::shared_ptr<engine::Camera> Eye;       // public: never found
};
class Knight final : public Hero {};  // inherits m_Camera: not its own

// In C++ both members are public; only the NonPublic flag given here makes look-ups treat them
// differently.
QUILL_REFLECT(Hero, "Tests.Hero") {
  t.Base<EntityBase>();
  t.Field("m_Camera", &Hero::m_Camera, reflect::NonPublic);
  t.Field("Eye", &Hero::Eye);
}
QUILL_REFLECT(Knight, "Tests.Knight") { t.Base<Hero>(); }

namespace {

using assets_testing::kBall;
using assets_testing::kCube;
using engine::Vector3;
using ::testing::ElementsAre;

// Away from the origin, so that world and local positions differ: world x 13 under this root is
// local x 3.
const Vector3 kActiveRoot{10.0f, 0.0f, 0.0f};

class Entities : public assets_testing::PoolWorld {
 protected:
  void SetUp() override {
    PoolWorld::SetUp();
    MakePoolRoots();
    RootTools::ActivePool->GetTransform()->SetPosition(kActiveRoot);
  }
  void TearDown() override {
    DropPoolRoots();
    PoolWorld::TearDown();
  }
  void Arrive(EntityBase& e) {
    AwaitUntil([&] { return e.ModelReady(); });
  }
  std::shared_ptr<Hero> hero = std::make_shared<Hero>();
};

void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(Entities, CachedWritesApplyInTheirFixedOrderWhenTheModelArrives) {
  hero->position({1, 2, 3});
  hero->localPosition({7, 0, 0});  // applied after position: it decides
  hero->localEulerAngles({0, 0, 90});
  hero->rotation(engine::Quaternion::Euler(0, 45, 0));  // applied last of the two
  hero->localScale({2, 2, 2});
  hero->tag("Player");
  EXPECT_EQ(hero->position(), Vector3(1, 2, 3));  // read from the cache
  EXPECT_EQ(hero->layer(), -1);
  hero->InstantiateModel(kBall);
  EXPECT_FALSE(hero->ModelReady());
  Arrive(*hero);
  engine::Transform* t = hero->Model()->GetTransform();
  EXPECT_EQ(t->Parent(), RootTools::ActivePool->GetTransform());
  // The cached position alone would give 1 - 10 = -9 on x here, so 7 shows that the local position
  // was applied after it.
  ExpectNear(t->LocalPosition(), {7, 0, 0});
  ExpectNear(t->EulerAngles(), {0, 45, 0});
  EXPECT_EQ(t->LocalScale(), Vector3(2, 2, 2));
  EXPECT_EQ(hero->Model()->Layer, 3);  // never written: the model's own
  EXPECT_EQ(hero->Model()->Tag, "Player");
  // Writes now go to the model as well.
  hero->layer(5);
  EXPECT_EQ(hero->Model()->Layer, 5);
}

TEST_F(Entities, QueuedReparentingRunsAfterTheDefaultParentAndTheCachedPlacement) {
  auto parent = engine::SceneObject::Create("Parent");
  parent->GetTransform()->SetPosition({100, 0, 0});
  auto parentTransform = std::static_pointer_cast<engine::Transform>(parent->GetTransform()->shared_from_this());
  hero->position({13, 0, 0});  // local (3, 0, 0) under the active root
  hero->SetParent(parentTransform, false);
  std::vector<std::string> trail;
  hero->AddEvent([&] {
    trail.push_back("first");
    hero->AddEvent([&] { trail.push_back("nested"); });  // ready: runs at once
    trail.push_back("after nested");
  });
  hero->AddEvent([&] { trail.push_back("second"); });
  // SetParent queued one event and AddEvent two; the nested one does not exist yet.
  EXPECT_EQ(hero->QueuedEvents(), 3u);
  hero->InstantiateModel(kBall);
  Arrive(*hero);
  engine::Transform* t = hero->Model()->GetTransform();
  EXPECT_EQ(t->Parent(), parent->GetTransform());
  // Local x 3 needs the placement to come first: 13 - 10 under the active root, kept when the
  // parent changes. Had the parent at 100 been set first, world x 13 would have become local x
  // -87.
  ExpectNear(t->LocalPosition(), {3, 0, 0});
  EXPECT_THAT(trail, ElementsAre("first", "nested", "after nested", "second"));
  EXPECT_EQ(hero->QueuedEvents(), 0u);
}

TEST_F(Entities, ComponentLookupsFillOnlyTheClassesOwnNonPublicFields) {
  hero->AddComponent<engine::Camera>(hero, "m_Camera");
  hero->InstantiateModel(kCube);
  Arrive(*hero);
  ASSERT_NE(hero->m_Camera, nullptr);
  EXPECT_EQ(hero->m_Camera->GetSceneObject(), hero->Model().get());

  struct Case {
    std::shared_ptr<EntityBase> Entity;
    std::string Field, Text;
  };
  // A public field, a name that differs in case, and a field that only the base class registers.
  const Case cases[] = {
      {hero, "Eye", "Cant Find Field Eye In Tests.Hero ,Field Need  DeclaredOnly | NonPublic | Instance"},
      {hero, "m_camera", "Cant Find Field m_camera In Tests.Hero ,Field Need  DeclaredOnly | NonPublic | Instance"},
      {std::make_shared<Knight>(), "m_Camera",
       "Cant Find Field m_Camera In Tests.Knight ,Field Need  DeclaredOnly | NonPublic | Instance"},
  };
  for (const Case& c : cases) {
    try {
      // The entity passed as the argument is the one whose class is searched, not the one called
      // on, as the Knight row shows.
      hero->GetComponent<engine::Camera>(c.Entity, c.Field);
      ADD_FAILURE() << c.Field;
    } catch (const MissingFieldError& e) {
      EXPECT_EQ(std::string(e.what()), c.Text);
    }
  }
}

TEST_F(Entities, ResetAndDisposeForgetTheModelAndWarnWithoutAnEntry) {
  hero->InstantiateModel(kBall);
  Arrive(*hero);
  // Held here so that the model and its entry can still be checked after the entity has let them
  // go.
  const auto model = hero->Model();
  const auto entry = hero->AddressGObj();
  hero->Reset();
  EXPECT_FALSE(hero->ModelReady());
  EXPECT_EQ(hero->AddressGObj(), nullptr);
  EXPECT_EQ(entry->State(), AssetCenter::AssetState::Reset);
  EXPECT_EQ(model->GetTransform()->Parent(), RootTools::ResetPool->GetTransform());
  EXPECT_EQ(model->GetTransform()->Position(), EntityBase::ConstRestPos);
  log.Clear();
  hero->Reset();
  hero->Dispose();
  // The two texts differ in a trailing space: Reset logs the first, Dispose the second.
  EXPECT_THAT(log.Texts(), ElementsAre("m_AddressGObj  == null  Checking !!!", "m_AddressGObj  == null  Checking !!! "));
  EXPECT_EQ(hero->position(), EntityBase::ConstRestPos);
  EXPECT_THROW(hero->InverseTransformDirection({1, 0, 0}), std::logic_error);

  // The next model reuses the pooled one and gets the cached ConstRestPos,
  // as the flags were not cleared without an entry.
  hero->InstantiateModel(kBall);
  EXPECT_TRUE(hero->ModelReady());  // a finished idle instance: at once
  EXPECT_EQ(hero->Model(), model);
  // The entry-less Reset queued its re-parenting, run after the cached
  // position was applied under the active root.
  EXPECT_EQ(model->GetTransform()->Parent(), RootTools::ResetPool->GetTransform());
  ExpectNear(model->GetTransform()->LocalPosition(), EntityBase::ConstRestPos - kActiveRoot);

  hero->Dispose();
  world->Step(0.0f);
  // Alive asks about the engine object, which can be gone while the test still holds a pointer to
  // it.
  EXPECT_FALSE(engine::Alive(model));
}

TEST_F(Entities, AnEntityResetWhileWaitingNeverGetsItsModel) {
  hero->InstantiateModel(kBall);
  const auto entry = hero->AddressGObj();
  hero->Reset();
  // Waits on the entry rather than the entity: the load still finishes, and the extra frames give
  // a late delivery time to show itself.
  AwaitUntil([&] { return entry->sceneObject() != nullptr; });
  Frames(3, 0.0f);
  EXPECT_FALSE(hero->ModelReady());
  EXPECT_EQ(hero->QueuedEvents(), 1u);  // the reset's re-parenting waits for the next model
}

}  // namespace
