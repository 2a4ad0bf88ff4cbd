/*
 * Checks how long a loaded asset is kept and when its callbacks run. A request creates or finds
 * the record of its path, adds the owner and queues the callback; the load then answers the queue,
 * and a later timer tick drops the record once its owners are gone. The tests end owners
 * explicitly and run single ticks, so that what one sweep does can be seen.
 */
#include "assets/address_reference_mgr.h"

#include <gmock/gmock.h>

#include "assets/test_support.h"
#include "platform/engine/material.h"
#include "platform/engine/sprite.h"

namespace AssetCenter {
namespace {

using assets_testing::kMaterial;
using assets_testing::kTexture;
using ::testing::ElementsAre;
using SpriteRef = std::shared_ptr<engine::Sprite>;

class References : public assets_testing::PoolWorld {
 protected:
  // Null when the path has no record, and also when its record was made for another asset type
  // than Sprite.
  ReferenceGather<engine::Sprite>* Record(const std::string& path) {
    auto& refs = AddressReferenceMgr::Instance().References;
    auto it = refs.find(path);
    return it == refs.end() ? nullptr : dynamic_cast<ReferenceGather<engine::Sprite>*>(it->second.get());
  }
  std::shared_ptr<engine::SceneObject> Owner(const char* name) { return engine::SceneObject::Create(name); }
  void Kill(const std::shared_ptr<engine::SceneObject>& o) {
    engine::Destroy(o);
    world->Step(0.0f);  // destroyed at the end of the frame
  }
};

TEST_F(References, CallbacksWaitingForOneLoadRunInCallOrderAndALoadedPathAnswersAtOnce) {
  auto a = Owner("A");
  std::vector<std::string> calls;
  AddressReferenceMgr::SetReference<engine::Sprite>(a, kTexture, [&](SpriteRef s) { calls.push_back("1 " + s->Name()); });
  AddressReferenceMgr::SetReference<engine::Sprite>(a, kTexture, [&](SpriteRef) { calls.push_back("2"); });
  // Both requests came before the load finished, so neither callback has run yet.
  EXPECT_TRUE(calls.empty());
  AwaitUntil([&] { return calls.size() == 2; });
  EXPECT_THAT(calls, ElementsAre("1 Dot", "2"));
  EXPECT_EQ(system->LoadedAssetCount(), 1);  // one load
  EXPECT_EQ(Record(kTexture)->Used.size(), 1u);  // the same owner once

  // The path is loaded by now, so the callback runs inside the call and no waiting is needed.
  AddressReferenceMgr::SetReference<engine::Sprite>(Owner("B"), kTexture, [&](SpriteRef) { calls.push_back("3"); });
  EXPECT_THAT(calls, ElementsAre("1 Dot", "2", "3"));
}

TEST_F(References, RecordOfAnOwnerGoneBeforeItAskedIsReleasedAtTheFirstSweepAfterTheLoad) {
  auto gone = Owner("Gone");
  Kill(gone);
  bool loaded = false;
  // The pointer is not null although its object is destroyed, so the request is accepted. The
  // record outlives the load, because CanClear refuses while loading.
  AddressReferenceMgr::SetReference<engine::Sprite>(gone, kTexture, [&](SpriteRef) { loaded = true; });
  ASSERT_NE(Record(kTexture), nullptr);
  AwaitUntil([&] { return loaded; });
  EXPECT_EQ(system->LoadedAssetCount(), 1);
  Ticks(1);
  EXPECT_EQ(Record(kTexture), nullptr);
  EXPECT_EQ(system->LoadedAssetCount(), 0);
}

TEST_F(References, SweepWalksOwnersFromTheNewestAndStopsAtTheFirstLiveOne) {
  struct Case {
    bool KillA, KillB;
    size_t UsedAfter;
    bool Kept;
  };
  // With B gone, the sweep pops it and stops at A, leaving 1. With A gone, it stops at B straight
  // away, so the dead A stays listed and the count is 2. With both gone the list empties and the
  // record goes.
  const Case cases[] = {{false, true, 1, true}, {true, false, 2, true}, {true, true, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.KillA << c.KillB);
    auto a = Owner("A"), b = Owner("B");
    bool loaded = false;
    // A request without a callback still counts its owner.
    AddressReferenceMgr::SetReference<engine::Sprite>(a, kTexture, nullptr);
    AddressReferenceMgr::SetReference<engine::Sprite>(b, kTexture, [&](SpriteRef) { loaded = true; });
    AwaitUntil([&] { return loaded; });
    if (c.KillA) Kill(a);
    if (c.KillB) Kill(b);
    Ticks(1);
    ASSERT_EQ(Record(kTexture) != nullptr, c.Kept);
    if (!c.Kept) continue;
    EXPECT_EQ(Record(kTexture)->Used.size(), c.UsedAfter);
    // Ends the surviving owner too, so that the next case starts without a record.
    engine::Destroy(a);
    engine::Destroy(b);
    world->Step(0.0f);
    Ticks(1);
    EXPECT_EQ(Record(kTexture), nullptr);
  }
}

TEST_F(References, ASecondAssetTypeForAPathRecordsTheOwnerAndNeverCallsBack) {
  bool sprite = false, material = false;
  AddressReferenceMgr::SetReference<engine::Sprite>(Owner("A"), kTexture, [&](SpriteRef) { sprite = true; });
  // The record was fixed as a Sprite one by the first request, so this callback fails the type
  // match and is dropped.
  AddressReferenceMgr::SetReference<engine::Material>(Owner("B"), kTexture,
                                                      [&](std::shared_ptr<engine::Material>) { material = true; });
  AwaitUntil([&] { return sprite; });
  Frames(5, 0.0f);
  EXPECT_FALSE(material);
  // Both owners count, so the mismatched request also keeps the sprite loaded.
  EXPECT_EQ(Record(kTexture)->Used.size(), 2u);

  // A failed load still completes, with an empty asset.
  bool called = false;
  AddressReferenceMgr::SetReference<engine::Material>(Owner("C"), "Assets/HotUpdateResources/Nothing.mat",
                                                      [&](std::shared_ptr<engine::Material> m) {
                                                        called = true;
                                                        EXPECT_EQ(m, nullptr);
                                                      });
  AwaitUntil([&] { return called; });
  // A null owner is refused before the table is touched, so no record is made for the path.
  EXPECT_THROW(AddressReferenceMgr::SetReference<engine::Material>(nullptr, kMaterial, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace AssetCenter
