// Script code keeping its own small files in the persistent data folder,
// through the full interpreter set-up; names that could reach elsewhere are
// refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/bindings/register_helpers.h"
#include "host/persistent_file.h"
#include "platform/engine/application.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quillrun::testing;
using ::testing::HasSubstr;

// Gives each test its own data folder and world, and puts the engine's data path back afterwards.
// A test fills domain itself before it calls Run.
class PersistentFileScript : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = engine::Application::PersistentDataPath();
    // The process id keeps test processes running side by side out of each other's folders.
    m_root = fs::temp_directory_path() / ("quill_persistent_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    // The data folder sits one level below m_root, so "../escape.txt" would land inside m_root,
    // where the test can look for it.
    fs::create_directories(m_root / "data");
    engine::Application::SetPersistentDataPath((m_root / "data").string());
  }
  void TearDown() override {
    engine::Application::SetPersistentDataPath(m_saved);
    fs::remove_all(m_root);
  }
  std::string Run(const char* name) {
    // Finds the Probe function that takes no arguments and invokes it without an instance; its
    // result is read as text.
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, 0);
    return domain->Invoke(*m, nullptr, {}).AsString();
  }

  // Declared before domain, so it exists before SetUp runs and is destroyed after the domain.
  std::unique_ptr<engine::Engine> world = engine::Engine::CreateManual();
  std::unique_ptr<quillrun::AppDomain> domain;
  std::string m_saved;
  fs::path m_root;
};

TEST_F(PersistentFileScript, WritesReadsAndReplacesTextOnlyUnderPlainNames) {
  domain = LoadDomain(Modules({{"Probe", R"(
local Probe = quill.class("Probe")
function Probe.Cycle()
  local before = tostring(PersistentFile.Exists("save.json")) .. "[" .. PersistentFile.ReadAllText("save.json") .. "]"
  PersistentFile.WriteAllText("save.json", '{"gold":"1"}')
  PersistentFile.WriteAllText("save.json", '{"gold":"250"}')
  return before .. " " .. tostring(PersistentFile.Exists("save.json")) .. " " .. PersistentFile.ReadAllText("save.json")
end
function Probe.Refused()
  local out = {}
  for _, name in ipairs({ "../escape.txt", "/tmp/x", "sub/file", ".hidden", "", string.rep("a", 65), "a\0b" }) do
    local ok, err = pcall(PersistentFile.WriteAllText, name, "x")
    out[#out + 1] = tostring(ok)
  end
  local ok, err = pcall(PersistentFile.ReadAllText, "../escape.txt")
  return table.concat(out, ",") .. " " .. tostring(err)
end
function Probe.Delete()
  return tostring(PersistentFile.Delete("save.json")) .. tostring(PersistentFile.Delete("save.json")) ..
         tostring(PersistentFile.Exists("save.json"))
end
)"}}));
  HotDll::LoadScriptRuntime::InitializeScriptRuntime(*domain);

  // The leading "false[]" was taken before the first write: no file, and empty text between the
  // brackets. Only the second write's 250 remains.
  EXPECT_EQ(Run("Cycle"), R"(false[] true {"gold":"250"})");
  EXPECT_FALSE(fs::exists(m_root / "data/save.json.writing"));  // the temporary went into place
  const std::string refused = Run("Refused");
  // One "false" for each of the seven names tried; the long one has 65 characters, one over the
  // limit.
  EXPECT_THAT(refused, HasSubstr("false,false,false,false,false,false,false "));
  EXPECT_THAT(refused, HasSubstr("'../escape.txt' is not a plain file name"));
  EXPECT_FALSE(fs::exists(m_root / "escape.txt"));
  // Needs the file that Cycle left behind: the first Delete removes it, the second finds nothing.
  EXPECT_EQ(Run("Delete"), "truefalsefalse");
}

}  // namespace
