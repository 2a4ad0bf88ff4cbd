// Script-facing tests of the asset, entity and effect rooms: a packed Lua
// assembly loaded through the full interpreter set-up, over the pool world.
#pragma once

#include "assets/scene_mgr.h"
#include "assets/test_support.h"
#include "host/bindings/script_probe_test_support.h"

namespace assets_testing {

class ScriptWorld : public HotDll::testing::ScriptProbe<PoolWorld> {
 protected:
  void TearDown() override {
    SceneMgr::m_AddressSceneInst.reset();
    ScriptProbe::TearDown();
  }
};

}  // namespace assets_testing
