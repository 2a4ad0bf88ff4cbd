// Script-facing tests of the widgets: a packed Lua assembly loaded through
// the full interpreter set-up, over the toolkit's test world (canvas with a
// raycaster, event system, pointer through the input layer).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/bindings/register_helpers.h"
#include "platform/quillrun/test_support.h"
#include "platform/ui/ui_test_support.h"

namespace widgets_testing {

class ScriptUIWorld : public ui::testing::UIWorld {
 protected:
  void SetUp() override {
    UIWorld::SetUp();
    canvasObject->AddComponent<ui::GraphicRaycaster>();
    engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
  }
  void TearDown() override {
    UIWorld::TearDown();
    domain.reset();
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

}  // namespace widgets_testing
