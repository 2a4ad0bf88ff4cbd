/*
 * Drives the instance pool through its public calls: entries are requested, given back, aged by
 * timer ticks and released, then checked by their state, the idle list and whether the instance
 * still lives. Timing rests on the default settings, where one tick adds 1000 ms and the retain
 * time is 3 * 60000 = 180000 ms, so 180 ticks at time scale 1 bring an idle entry to its limit.
 * Loads finish only as frames pass, so the tests wait for a condition before they look at an
 * instance.
 */
#include "assets/address_mgr.h"

#include <gmock/gmock.h>

#include "assets/test_support.h"
#include "platform/engine/transform.h"

namespace AssetCenter {
namespace {

using assets_testing::kBall;
using assets_testing::kCube;
using ::testing::Contains;
using ::testing::ElementsAre;

// Must equal the default m_ResetPos of a new entry; the parking checks compare against it.
const engine::Vector3 kParked{-5000.0f, -5000.0f, 0.0f};

class Pool : public assets_testing::PoolWorld {
 protected:
  // An entry whose instance has arrived and whose caller has been told.
  AddressGObjRef Made(const std::string& address, bool permanent = false) {
    SceneObjectRef got;
    AddressGObjRef entry = AddressMgr::InstantiateAsync(address, [&](SceneObjectRef o) { got = o; }, permanent);
    // The callback writes to a local by reference, so the load has to finish before this function
    // returns.
    AwaitUntil([&] { return got != nullptr; });
    EXPECT_EQ(entry->State(), AssetState::Active);
    EXPECT_EQ(entry->sceneObject(), got);
    return entry;
  }
  // The address must have been requested before, since Find gives null for an unknown one. The
  // reference is to the pool's own list, so it shows later changes.
  const std::vector<AddressGObjRef>& Idle(const std::string& address) {
    return AddressMgr::instance().Find(address)->IdleObjs;
  }
};

TEST_F(Pool, ReuseIsLastInFirstOutAndAFinishedInstanceIsHandedOutBeforeTheCallReturns) {
  AddressGObjRef a = Made(kCube), b = Made(kCube), c = Made(kCube);
  // Given back in the order a, b, c, so c is the newest and the first to be handed out again.
  for (const auto& e : {a, b, c}) AddressMgr::ResetAddressGobj(e);
  EXPECT_THAT(Idle(kCube), ElementsAre(a, b, c));
  EXPECT_EQ(c->State(), AssetState::Reset);
  EXPECT_EQ(c->sceneObject()->GetTransform()->Position(), kParked);
  EXPECT_TRUE(c->sceneObject()->ActiveSelf());  // parked, not hidden

  // Keeps the state seen inside the callback, which is Loading, while the same entry reads Active
  // once the call has returned.
  std::vector<std::pair<SceneObjectRef, AssetState>> told;
  AddressGObjRef first, second;
  // The callback runs inside the call, while the entry is not yet handed out.
  first = AddressMgr::InstantiateAsync(kCube, [&](SceneObjectRef o) { told.emplace_back(o, c->State()); }, false);
  EXPECT_EQ(first, c);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, c->sceneObject());
  EXPECT_EQ(told[0].second, AssetState::Loading);
  EXPECT_EQ(c->State(), AssetState::Active);
  // With c handed out, b is now the newest idle entry; a stays behind as the only one listed.
  second = AddressMgr::InstantiateAsync(kCube, [&](SceneObjectRef o) { told.emplace_back(o, b->State()); }, false);
  EXPECT_EQ(second, b);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_THAT(Idle(kCube), ElementsAre(a));
}

TEST_F(Pool, GivingBackTwiceLogsTheBugLineAndKeepsOneListing) {
  AddressGObjRef a = Made(kCube);
  AddressMgr::ResetAddressGobj(a);
  // Drops earlier lines so that the exact match below sees just what the second give-back logs.
  log.Clear();
  AddressMgr::ResetAddressGobj(a);
  EXPECT_THAT(log.Texts(), ElementsAre(" BUG _____ 回收了已经存在的资源"));
  EXPECT_THAT(Idle(kCube), ElementsAre(a));
}

TEST_F(Pool, IdleEntryIsMarkedAtThe180thTickAndReleasedAtThe181st) {
  AddressGObjRef a = Made(kCube);
  const SceneObjectRef instance = a->sceneObject();
  AddressMgr::ResetAddressGobj(a);
  // 179 steps of 1000 ms make 179000, one step short of the limit of 180000.
  Ticks(179);
  EXPECT_EQ(a->State(), AssetState::Reset);
  EXPECT_FLOAT_EQ(a->timer, 179000.0f);
  Ticks(1);
  EXPECT_EQ(a->State(), AssetState::Dispose);
  EXPECT_THAT(Idle(kCube), ElementsAre(a));  // marked, still listed
  EXPECT_TRUE(engine::Alive(instance));
  // Marking and releasing are separate steps: the tick that reaches the limit leaves the instance
  // alive, and the next one takes the entry off the list and destroys it.
  Ticks(1);
  EXPECT_TRUE(Idle(kCube).empty());
  EXPECT_FALSE(engine::Alive(instance));
}

TEST_F(Pool, RetainTimeFollowsTheTimeScale) {
  AddressGObjRef a = Made(kCube);
  AddressMgr::ResetAddressGobj(a);
  engine::Time::SetTimeScale(0.0f);
  Ticks(400);
  EXPECT_EQ(a->timer, 0.0f);  // paused: the retain time stands still
  engine::Time::SetTimeScale(0.5f);
  // At half speed a tick adds 500 ms: 359 ticks give 179500, and the 360th reaches 180000.
  Ticks(359);  // 179.5 s of game time
  EXPECT_EQ(a->State(), AssetState::Reset);
  Ticks(1);
  EXPECT_EQ(a->State(), AssetState::Dispose);
  // The scale is set by a static call rather than on the fixture, so it is put back here.
  engine::Time::SetTimeScale(1.0f);
}

TEST_F(Pool, PermanentIdleEntryShieldsTheOlderOnes) {
  // The permanent entry is given back last and so sits at the newest end, where ageing begins and
  // stops.
  AddressGObjRef old = Made(kCube), keep = Made(kCube, true);
  AddressMgr::ResetAddressGobj(old);
  AddressMgr::ResetAddressGobj(keep);
  Ticks(300);
  EXPECT_EQ(old->State(), AssetState::Reset);
  EXPECT_EQ(old->timer, 0.0f);
  EXPECT_EQ(keep->timer, 0.0f);
  // Once the permanent one is taken, the older one starts ageing.
  AddressGObjRef again = AddressMgr::InstantiateAsync(kCube, [](SceneObjectRef) {}, false);
  EXPECT_EQ(again, keep);
  // A reused entry takes the permanent flag of the new request, not the one it was made with.
  EXPECT_FALSE(again->Permanent);
  // The older entry's timer was still 0, so it needs the full 180 ticks from here.
  Ticks(180);
  EXPECT_EQ(old->State(), AssetState::Dispose);
}

TEST_F(Pool, EntryGivenBackWhileLoadingIsParkedWhenItArrivesAndNeverTold) {
  int told = 0;
  AddressGObjRef a = AddressMgr::InstantiateAsync(kBall, [&](SceneObjectRef) { ++told; }, false);
  EXPECT_EQ(a->State(), AssetState::Loading);
  EXPECT_EQ(a->sceneObject(), nullptr);
  // There is no instance to move yet; parking has to wait until the load delivers one.
  AddressMgr::ResetAddressGobj(a);
  AwaitUntil([&] { return a->sceneObject() != nullptr; });
  EXPECT_EQ(told, 0);
  EXPECT_EQ(a->State(), AssetState::Reset);
  EXPECT_EQ(a->sceneObject()->GetTransform()->Position(), kParked);
  Ticks(180);
  EXPECT_EQ(a->State(), AssetState::Dispose);
}

TEST_F(Pool, ReleasingAHandedOutEntryDestroysItsInstance) {
  AddressGObjRef a = Made(kCube);
  const SceneObjectRef instance = a->sceneObject();
  AddressMgr::DisposeAddressGObj(a);
  // Destruction takes effect at the end of a frame, so one is run, with no time passing.
  world->Step(0.0f);
  EXPECT_EQ(a->State(), AssetState::Dispose);
  EXPECT_FALSE(engine::Alive(instance));

  // Released while still loading: the instance never stays.
  AddressGObjRef b = AddressMgr::InstantiateAsync(kBall, [](SceneObjectRef) { FAIL() << "told"; }, false);
  AddressMgr::DisposeAddressGObj(b);
  // Gives the load frames in which to finish, so that an instance left behind would be found by
  // name.
  Frames(20, 0.0f);
  EXPECT_EQ(engine::SceneObject::Find("Ball(Clone)"), nullptr);
}

TEST_F(Pool, InstantiateReturnsAReadyInstanceAndLeavesAnIdleEntryStillLoading) {
  AddressGObjRef a = AddressMgr::Instantiate(kBall, false);
  EXPECT_EQ(a->State(), AssetState::Active);
  ASSERT_TRUE(engine::Alive(a->sceneObject()));
  // A new instance from Instantiate starts at the parking position; the caller has to place it.
  EXPECT_EQ(a->sceneObject()->GetTransform()->Position(), kParked);
  EXPECT_EQ(a->GetProgress(), 1.0f);
  AddressMgr::ResetAddressGobj(a);
  EXPECT_EQ(AddressMgr::Instantiate(kBall, true), a);
  EXPECT_TRUE(a->Permanent);

  AddressGObjRef loading = AddressMgr::InstantiateAsync(kCube, [](SceneObjectRef) {}, false);
  AddressMgr::ResetAddressGobj(loading);
  // Instantiate has to return a ready instance, so it passes over the idle entry that has none and
  // makes another.
  AddressGObjRef b = AddressMgr::Instantiate(kCube, false);
  EXPECT_NE(b, loading);
  ASSERT_TRUE(engine::Alive(b->sceneObject()));
  EXPECT_THAT(Idle(kCube), ElementsAre(loading));
}

TEST_F(Pool, MissingAddressLogsAndLeavesTheEntryLoadingUntold) {
  const std::string address = "Assets/HotUpdateResources/Prefabs/Nothing.prefab";
  AddressGObjRef a = AddressMgr::InstantiateAsync(address, [](SceneObjectRef) { FAIL() << "told"; }, false);
  // Waits on the operation itself, because a failed load never reaches the callback.
  AwaitUntil([&] { return a->m_LoadHandle.IsDone(); });
  EXPECT_EQ(a->State(), AssetState::Loading);
  EXPECT_EQ(a->sceneObject(), nullptr);
  // An empty callback is refused with an exception even for an address that exists.
  EXPECT_THROW(AddressMgr::InstantiateAsync(kCube, nullptr, false), std::invalid_argument);
}

TEST_F(Pool, ClearAssetsReleasesEveryIdleEntry) {
  // The third entry stays handed out: ClearAssets walks idle entries, so this one must survive.
  AddressGObjRef a = Made(kCube), b = Made(kBall), kept = Made(kCube);
  AddressMgr::ResetAddressGobj(a);
  AddressMgr::ResetAddressGobj(b);
  AddressMgr::instance().ClearAssets();
  world->Step(0.0f);
  EXPECT_TRUE(Idle(kCube).empty());
  EXPECT_TRUE(Idle(kBall).empty());
  EXPECT_EQ(a->State(), AssetState::Dispose);
  EXPECT_FALSE(engine::Alive(b->sceneObject()));
  EXPECT_TRUE(engine::Alive(kept->sceneObject()));
}

}  // namespace
}  // namespace AssetCenter
