// Script-facing tests over any test world: a packed Lua assembly, loaded
// through the full interpreter set-up, whose class "Probe" the test calls.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/bindings/register_helpers.h"
#include "platform/quillrun/test_support.h"

namespace HotDll::testing {

template <class World>
class ScriptProbe : public World {
 protected:
  void TearDown() override {
    domain.reset();
    World::TearDown();
  }
  /// `body` continues a module that declares the class "Probe".
  void Load(const std::string& body) {
    using namespace quillrun::testing;
    domain = LoadDomain(Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}}));
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  /// Calls the static `Probe.<name>` with `args`.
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

}  // namespace HotDll::testing
