/*
 * Scene loads run against the fixture's real content tree and asset system, checking the static
 * record, the progress and the callbacks. Each test keeps or reads the record's request handle and
 * steps the world until that handle is done.
 */
#include "assets/scene_mgr.h"

#include <gmock/gmock.h>

#include "assets/test_support.h"
#include "platform/engine/scene_manager.h"

namespace {

using ::testing::ElementsAre;

class Scenes : public assets_testing::PoolWorld {
 protected:
  void TearDown() override {
    // The record is static and would outlive the test. It is dropped while the asset system behind
    // its handle still exists, and the next test again starts with a progress of 0.
    SceneMgr::m_AddressSceneInst.reset();
    PoolWorld::TearDown();
  }
};

TEST_F(Scenes, ASecondLoadReplacesTheRecordAndEachCallsBackOnce) {
  EXPECT_EQ(SceneMgr::GetProgress(), 0.0f);  // nothing asked yet
  std::vector<std::string> told;
  SceneMgr::LoadSceneAsync("Demo", [&](std::string name) { told.push_back("first " + name); });
  // The second load overwrites the static pointer, so this copy keeps the first request reachable
  // for waiting.
  const auto first = SceneMgr::m_AddressSceneInst;
  SceneMgr::LoadSceneAsync("Other", [&](std::string name) { told.push_back("second " + name); });
  const auto second = SceneMgr::m_AddressSceneInst;
  EXPECT_NE(first, second);
  EXPECT_EQ(SceneMgr::GetProgress(), second->m_SceneAssetAsyncRequest.PercentComplete());
  Await(first->m_SceneAssetAsyncRequest);
  EXPECT_EQ(SceneMgr::GetProgress(), second->m_SceneAssetAsyncRequest.PercentComplete());
  Await(second->m_SceneAssetAsyncRequest);
  Frames(3, 0.0f);
  EXPECT_EQ(SceneMgr::GetProgress(), 1.0f);
  EXPECT_THAT(told, ElementsAre("first Demo", "second Other"));
  EXPECT_FALSE(first->m_SceneInitSuccessCb);
  EXPECT_FALSE(second->m_SceneInitSuccessCb);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().Name, "Other");
}

TEST_F(Scenes, AFailedLoadStillCallsBackWithAnEmptyNameAndAnEmptyCallbackIsFine) {
  std::vector<std::string> told;
  // The brackets tell an empty name, recorded as "[]", from a callback that never ran, which would
  // leave the list empty.
  SceneMgr::LoadSceneAsync("Missing", [&](std::string name) { told.push_back("[" + name + "]"); });
  Await(SceneMgr::m_AddressSceneInst->m_SceneAssetAsyncRequest);
  EXPECT_THAT(told, ElementsAre("[]"));
  // Calling an empty std::function throws, so this load completes only because the completion
  // handler tests the callback first.
  SceneMgr::LoadSceneAsync("Demo", nullptr);
  Await(SceneMgr::m_AddressSceneInst->m_SceneAssetAsyncRequest);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().Name, "Demo");
}

}  // namespace
