// Script-facing tests of the asset, entity and effect rooms: a packed Lua
// assembly loaded through the full interpreter set-up, over the pool world.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "assets/scene_mgr.h"
#include "assets/test_support.h"
#include "host/bindings/register_helpers.h"
#include "platform/quillrun/test_support.h"

namespace assets_testing {

class ScriptWorld : public PoolWorld {
 protected:
  void TearDown() override {
    SceneMgr::m_AddressSceneInst.reset();
    domain.reset();
    PoolWorld::TearDown();
  }
  /// `body` continues a module that declares the class "Probe".
  void Load(const std::string& body) {
    using namespace quillrun::testing;
    domain = LoadDomain(Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}}));
    HotDll::LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  std::string Text(const char* name, std::vector<reflect::Value> args = {}) {
    return Run(name, std::move(args)).AsString();
  }

  std::unique_ptr<quillrun::AppDomain> domain;
};

}  // namespace assets_testing
