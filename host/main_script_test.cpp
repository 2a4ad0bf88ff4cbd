/*
 * Drives the launcher from Launch to the first script code, once over plain development files and
 * once over encrypted content served on loopback. A small script module records its engine
 * callbacks in a list, and reading that trail shows which script code ran and in what order; the
 * captured log shows how a launch failed. The fixtures work on process-wide state, namely the
 * working directory, the current asset system, the static script domain and the logging switch,
 * and therefore put it back after a test. Development launches finish inside the call, while
 * release launches need the test to step frames until the asset has arrived.
 */
#include "host/main_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/time_mgr.h"
#include "host/bindings/component_adapter.h"
#include "host/crypto_helper.h"
#include "host/crypto_settings.h"
#include "host/dll_mgr.h"
#include "host/release_assembly.h"
#include "host/time_behaviour.h"
#include "platform/content/content.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace quillrun::testing;

const char* const kKey = "Qh2sW8nZ4kLp6Rt0";

// Stands in for the script type that the bridge component calls. Trail returns the notes joined by
// commas and empties the list, so each check sees what happened since the one before.
const char* const kTimeScript = R"(
local T = quill.class("HotUpdateScripts.Frame.Time.HotTimeBehaviour")
T.trail = {}
function T.Note(e) T.trail[#T.trail + 1] = e end
function T.Trail() local t = table.concat(T.trail, ",") T.trail = {} return t end
function T.Awake() T.Note("Awake") end
function T.OnEnable() T.Note("OnEnable") end
function T.Update() T.Note("Update") end
function T.LateUpdate() T.Note("LateUpdate") end
function T.FixedUpdate() T.Note("FixedUpdate") end
function T.OnApplicationFocus(f) T.Note("Focus " .. tostring(f)) end
function T.OnApplicationPause(p) T.Note("Pause " .. tostring(p)) end
)";

quillrun::PackOptions WithSymbols() {
  quillrun::PackOptions options;
  options.WithSymbols = true;
  return options;
}
quillrun::PackOptions Signed() {
  quillrun::PackOptions options;
  // The private half of the pair whose public half the release tests set as VerifyKeyPem.
  options.SignKeyPem = TestKeys().PrivatePem;
  return options;
}

void WriteFile(const fs::path& path, std::span<const std::byte> bytes) {
  // The launcher's paths are several folders deep and the temporary project starts empty, so the
  // folders have to be made first.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A view and no copy: the bytes must outlive it.
std::span<const uint8_t> AsU8(const quillrun::Bytes& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// A fresh engine and temporary project folder as the working directory; the
// scene holds the "MainScript" object the launcher sits on.
class ScriptHostLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    m_root = fs::temp_directory_path() /
             ("quill_launch_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    m_oldCwd = fs::current_path();
    // DLLPath and PdbPath are relative, so the working directory decides which files the launcher
    // finds.
    fs::current_path(m_root);
    world = engine::Engine::CreateManual();
    launcher = engine::SceneObject::Create("MainScript")->AddComponent<MainScript>();
    launcher->key = kKey;
  }
  void TearDown() override {
    m_assets.reset();
    content::AssetSystem::SetCurrent(nullptr);
    world.reset();
    // The domain is a static member and would otherwise stay alive into the next test.
    MainScript::Appdomain.reset();
    // A release launch sets the global logging switch from isLog, so a test that turned it off
    // must not silence the next one.
    engine::Debug::SetEnabled(true);
    // The folder is left before it is deleted, since it is the working directory until here.
    fs::current_path(m_oldCwd);
    fs::remove_all(m_root);
  }

  // Needs a loaded domain that contains the recording script, because neither the type nor the
  // method is checked for null.
  std::string Trail() {
    const quillrun::ScriptType* t = MainScript::Appdomain->GetType(TimeBehaviour::kScriptType);
    return MainScript::Appdomain->Invoke(*t->GetMethod("Trail", 0), nullptr).AsString();
  }
  int Count(const std::string& text) {
    int n = 0;
    for (const auto& line : log.Texts()) n += line == text;
    return n;
  }

  // Development files: the plain assembly and, optionally, a symbol file
  // written `pdbAge` before it (negative: after it).
  void WriteDevelopmentFiles(const quillrun::PackedAssembly& dll, const quillrun::Bytes* pdb,
                             std::chrono::seconds pdbAge = std::chrono::seconds(0)) {
    WriteFile(MainScript::DLLPath, dll.Assembly);
    if (pdb == nullptr) return;
    WriteFile(MainScript::PdbPath, *pdb);
    const auto now = fs::file_time_type::clock::now();
    // Both times are set from the same instant, so their difference is exactly pdbAge, however
    // long writing the files took.
    fs::last_write_time(MainScript::DLLPath, now);
    fs::last_write_time(MainScript::PdbPath, now - pdbAge);
  }

  fs::path m_root, m_oldCwd;
  std::unique_ptr<engine::Engine> world;
  std::shared_ptr<MainScript> launcher;
  std::unique_ptr<content::AssetSystem> m_assets;
  engine::CaptureSink log;
};

// The crypto settings' launcher-key hook is the launcher's only from its
// launch until it goes; whatever the app had set before comes back then.
TEST_F(ScriptHostLaunch, LauncherKeyHookLastsFromLaunchUntilTheLauncherGoes) {
  // A reference to the setting itself, so the checks below see what the launcher puts there and
  // takes back.
  auto& hook = HotDll::Core::CryptoSettings::Current().LauncherKey;
  hook = [] { return std::optional<std::string>("the app's own"); };
  auto other = engine::SceneObject::Create("Other")->AddComponent<MainScript>();
  EXPECT_EQ(hook(), "the app's own");  // creating launchers changes nothing
  // The hook is installed before the load starts, so it is in force even though this launch gets
  // no further.
  launcher->Launch();                  // no asset system: it logs and stops
  ASSERT_TRUE(hook);
  EXPECT_EQ(hook(), std::optional<std::string>(kKey));
  engine::SceneObject* object = launcher->GetSceneObject();
  // The hook is handed back in the destructor of MainScript, which cannot run while the test still
  // shares ownership. The other launcher was never launched, so it does not count as a holder.
  launcher.reset();
  engine::DestroyImmediate(object);
  world->Step(16.0f);
  EXPECT_EQ(hook(), "the app's own");
  // TearDown does not touch this setting, so the test clears its own hook.
  hook = nullptr;
}

TEST_F(ScriptHostLaunch, DevelopmentPathUsesSymbolsWrittenLessThan30SecondsBeforeTheAssembly) {
  const quillrun::PackedAssembly packed =
      quillrun::PackAssembly(Modules({{"Frame.Time.HotTimeBehaviour", kTimeScript}}), WithSymbols());
  struct Case {
    std::chrono::seconds PdbAge;
    bool Used;
  };
  // The age is the assembly's time less the symbol file's, and it must be below 30 seconds. 10
  // passes, 120 does not, and a symbol file that is 5 seconds newer gives -5 and passes.
  const Case cases[] = {{std::chrono::seconds(10), true}, {std::chrono::seconds(120), false}, {std::chrono::seconds(-5), true}};
  for (const Case& c : cases) {
    WriteDevelopmentFiles(packed, &packed.Symbols, c.PdbAge);
    launcher->Development = true;
    launcher->usePdb = true;
    // A load that skips the symbol file leaves _pdb as it was, so the symbols of the 10 second
    // case would otherwise still be passed in the 120 second case.
    launcher->_pdb.reset();
    launcher->Launch();
    ASSERT_TRUE(MainScript::Appdomain) << c.PdbAge.count();
    EXPECT_EQ(MainScript::Appdomain->HasSymbols(), c.Used) << c.PdbAge.count();
    EXPECT_EQ(Trail(), "Awake,OnEnable") << c.PdbAge.count();
  }
  EXPECT_EQ(MainScript::Instance, launcher.get());
  EXPECT_TRUE(launcher->GetSceneObject()->IsPersistent());
  auto bridge = engine::SceneObject::Find("TimeBehaviour");
  ASSERT_NE(bridge, nullptr);
  EXPECT_TRUE(bridge->IsPersistent());
  EXPECT_NE(bridge->GetComponent<TimeBehaviour>(), nullptr);
}

TEST_F(ScriptHostLaunch, MismatchedSymbolsRetryOnceWithoutThemAndStart) {
  const auto modules = Modules({{"Frame.Time.HotTimeBehaviour", kTimeScript}});
  const quillrun::PackedAssembly packed = quillrun::PackAssembly(modules, WithSymbols());
  // The additional function makes this a different module, so its symbols do not belong to the
  // assembly that is written. An age of one second gets them past the time check, and the mismatch
  // shows up in the domain.
  const quillrun::PackedAssembly other =
      quillrun::PackAssembly(Modules({{"Frame.Time.HotTimeBehaviour", std::string(kTimeScript) + "\nfunction T.Extra() return 1 end\n"}}), WithSymbols());
  WriteDevelopmentFiles(packed, &other.Symbols, std::chrono::seconds(1));
  launcher->Development = true;
  launcher->usePdb = true;
  launcher->Launch();
  // The failed load clears usePdb and starts over. The retry could not log this text again, as a
  // failure without symbols takes the other branch.
  EXPECT_EQ(Count("PDB不可用，可能是DLL和PDB版本不一致，可能DLL是Release，如果是Release出包，请取消UsePdb选项，本次已跳过使用PDB"), 1);
  EXPECT_FALSE(launcher->usePdb);
  EXPECT_EQ(launcher->_pdb, nullptr);
  ASSERT_TRUE(MainScript::Appdomain);
  EXPECT_FALSE(MainScript::Appdomain->HasSymbols());
  EXPECT_EQ(Trail(), "Awake,OnEnable");
}

// Script code reaching Launch from inside a call gets an error; the domain it
// runs in stays, and so does everything of the launch before it.
TEST_F(ScriptHostLaunch, ScriptCodeCannotReplaceTheDomainItRunsIn) {
  // Tries the launch from a plain call and again from inside a coroutine, as the domain has to
  // notice running script code in both. pcall turns the refusal into a value that the script can
  // note.
  const std::string script = std::string(kTimeScript) + R"(
function T.Relaunch()
  local ok, err = pcall(function() MainScript.Instance:Launch() end)
  T.Note(tostring(ok))
  T.Note(tostring(err):match("cannot be replaced from its own script code") or tostring(err))
  coroutine.wrap(function() T.Note(tostring((pcall(MainScript.Launch, MainScript.Instance)))) end)()
end
)";
  WriteDevelopmentFiles(quillrun::PackAssembly(Modules({{"Frame.Time.HotTimeBehaviour", script}})), nullptr);
  launcher->Development = true;
  launcher->Launch();
  ASSERT_TRUE(MainScript::Appdomain);
  // Holding the old domain keeps its address from being reused, so the later comparisons really
  // tell two domains apart.
  const std::shared_ptr<quillrun::AppDomain> domain = MainScript::Appdomain;
  EXPECT_EQ(Trail(), "Awake,OnEnable");
  const quillrun::ScriptType* t = domain->GetType(TimeBehaviour::kScriptType);
  domain->Invoke(*t->GetMethod("Relaunch", 0), nullptr);
  EXPECT_EQ(MainScript::Appdomain, domain);
  EXPECT_EQ(Trail(), "false,cannot be replaced from its own script code,false");
  // From host code a launch still replaces it.
  launcher->Launch();
  EXPECT_NE(MainScript::Appdomain, domain);
  EXPECT_EQ(Trail(), "Awake,OnEnable");
}

TEST_F(ScriptHostLaunch, DevelopmentFailures) {
  launcher->Development = true;
  // The project folder is still empty, so the launch logs the missing file and returns before it
  // creates the bridge.
  launcher->Launch();
  EXPECT_THAT(log.Texts(), Contains("DLL文件不存在"));
  EXPECT_EQ(engine::SceneObject::Find("TimeBehaviour"), nullptr);

  // An assembly that is not one: the second message, no retry.
  log.Clear();
  // Three bytes encrypt and decrypt without trouble, so it is the domain that refuses them. With
  // usePdb off, the failure is final and leaves two lines: the fixed text and the cause.
  const std::byte junk[] = {std::byte{1}, std::byte{2}, std::byte{3}};
  WriteFile(MainScript::DLLPath, junk);
  launcher->Launch();
  ASSERT_EQ(log.Texts().size(), 2u);
  EXPECT_EQ(log.Texts()[0],
            "加载热更DLL失败，请确保HotUpdateResources/Dll里面有HotUpdateScripts.bytes文件，并且Build Bundle后将DLC传入服务器");
  EXPECT_THAT(log.Texts()[1], Not(HasSubstr("加载热更DLL失败")));  // the cause, on its own line
  EXPECT_FALSE(log.Texts()[1].empty());
  EXPECT_EQ(engine::SceneObject::Find("TimeBehaviour"), nullptr);
}

// Release path end to end: content built with the encrypted, signed
// assembly, served on loopback, loaded through the asset system.
class ScriptHostRelease : public ScriptHostLaunch {
 protected:
  /// An empty asset leaves the assembly out of the content.
  void BuildAndServe(std::span<const std::byte> releaseAsset) {
    const fs::path src = m_root / "src";
    fs::copy(fs::path(QUILL_SOURCE_DIR) / "demo/content", src, fs::copy_options::recursive);
    // Written into the sources before the build, so the asset ends up in the content under the
    // very address the launcher loads.
    if (!releaseAsset.empty()) WriteFile(src / MainScript::DllAddress, releaseAsset);
    content::BuildContent(src, m_root / "out");
    m_server = content::Serve(m_root / "out", 0);
    content::AssetSystemOptions options;
    options.SettingsFile = m_root / "out" / "settings.json";
    options.CacheRoot = m_root / "cache";
    m_assets = std::make_unique<content::AssetSystem>(options);
    const std::string base = m_server->BaseUrl();
    // The server's address is known once it runs, so the ids in the content carry a placeholder
    // that is replaced at load time. The lambda holds its own copy of base, which is a local
    // variable here.
    m_assets->Hooks().TransformInternalId = [base](const std::string& id) { return content::ReplacePlaceholder(id, base); };
    content::AssetSystem::SetCurrent(m_assets.get());
    auto init = m_assets->InitializeAsync();
    Await(init);
    std::vector<std::string> keys;
    // Collects the keys of all locators, so that the download below covers the whole content
    // before a launch asks for the assembly.
    for (const auto& l : m_assets->ResourceLocators()) keys.insert(keys.end(), l->Keys().begin(), l->Keys().end());
    auto download = m_assets->DownloadDependenciesAsync(keys);
    Await(download);
    ASSERT_EQ(download.Status(), content::AsyncOperationStatus::Succeeded) << download.OperationException();
    download.Release();
  }
  void Await(const content::OperationHandle& h) {
    // Operations make progress while frames are stepped, so waiting alone would not end. The limit
    // of 20000 frames with a pause of 200 microseconds stops a stuck operation after roughly four
    // seconds of sleeping.
    for (int frame = 0; frame < 20000 && !h.IsDone(); ++frame) {
      world->Step(16.0f);
      if (!h.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(h.IsDone());
  }
  // Steps until the bridge exists (the asset load completes in the frame loop).
  void StepUntilLaunched() {
    // Any error line ends the wait, including one logged before the launch, which is why tests
    // that expect a failure clear the log first.
    auto failed = [this] {
      for (const auto& line : log.Lines())
        if (line.Level == engine::LogLevel::Error) return true;
      return false;
    };
    for (int i = 0; i < 2000 && !engine::SceneObject::Find("TimeBehaviour") && !failed(); ++i) {
      world->Step(16.0f);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  quillrun::Bytes ReleaseAsset(const quillrun::PackedAssembly& packed, const std::string& key = kKey) {
    auto encrypted = HotDll::Core::CryptoHelper::AesEncrypt(AsU8(packed.Assembly), key);
    // The two byte vectors have different element types, so the content is copied over. The key
    // must be usable, as the encryption result is not checked.
    quillrun::Bytes out(encrypted->size());
    std::memcpy(out.data(), encrypted->data(), out.size());
    return out;
  }

  // A member, so that the server keeps running after BuildAndServe returns.
  std::unique_ptr<net::LoopbackServer> m_server;
};

TEST_F(ScriptHostRelease, DemoAssemblyRunsFromLaunchThroughEveryBridgedEvent) {
  // The start scene: the launcher's object with its camera, and the UI root.
  engine::Resources::SetRoot(fs::path(QUILL_SOURCE_DIR) / "app/resources/builtin");
  engine::SceneManager::LoadScene("Start");
  // This test drives the launch itself; the scene's content update would
  // otherwise ask the version server first.
  engine::DestroyImmediate(engine::SceneObject::Find("Updater"));
  // The demo assembly, signed with a key pair of the test's own, as the app
  // builds it.
  const fs::path demo = fs::path(QUILL_SOURCE_DIR) / "demo/scripts";
  quillrun::GenerateKeyPair(m_root / "keys");
  HotDll::WriteReleaseAssembly(demo, m_root / "keys/assembly_sign.pem", kKey, m_root / "built");
  const auto built = HotDll::Core::DLLMgr::FileToByte(m_root / "built" / MainScript::DllAddress);
  ASSERT_TRUE(built.has_value());
  BuildAndServe(std::as_bytes(std::span(*built)));
  auto root = engine::SceneObject::Find("MainScript");
  ASSERT_NE(root, nullptr);
  // From here on the launcher is the one on the loaded scene's object and no longer the one SetUp
  // made; the next line adds the component where the object has none.
  launcher = root->GetComponent<MainScript>();
  if (!launcher) launcher = root->AddComponent<MainScript>();
  launcher->key = kKey;
  launcher->Development = false;
  // The public half of the pair generated above; without it the release domain would refuse the
  // assembly.
  launcher->VerifyKeyPem = HotDll::ReadKeyFile(m_root / "keys/assembly_verify.pem");

  launcher->Launch();
  EXPECT_EQ(engine::SceneObject::Find("TimeBehaviour"), nullptr);  // waits for the asset
  StepUntilLaunched();
  ASSERT_NE(engine::SceneObject::Find("TimeBehaviour"), nullptr) << ::testing::PrintToString(log.Texts());
  // Awake is the first script code; what it starts (the script component,
  // the message round trip) runs inside it; OnEnable follows.
  EXPECT_EQ(Trail(), "Awake,Spinner.Awake,Message hello from the script,OnEnable");

  // The timer manager runs before each frame's script Update.
  quillrun::AppDomain& domain = *MainScript::Appdomain;
  const quillrun::ScriptMethod* note = domain.GetType(TimeBehaviour::kScriptType)->GetMethod("Note", 1);
  TimeMgr::Instance().AddEvent(TimeState::Float, [&](int, float) {
    // The host's timer writes into the same trail as the script, which makes the order between
    // host and script code visible.
    domain.Invoke(*note, nullptr, {reflect::Value::String("TimeMgr")});
  });
  world->Step(20.0f);
  world->SendApplicationFocus(false);
  world->SendApplicationPause(true);
  world->Step(20.0f);
  const std::string trail = Trail();
  EXPECT_THAT(trail, HasSubstr("TimeMgr,Update,"));
  EXPECT_THAT(trail, HasSubstr("FixedUpdate"));
  // Both application events were sent between the two steps, so they have to follow the first
  // frame's LateUpdate directly and in the order they were sent.
  EXPECT_THAT(trail, HasSubstr("LateUpdate,Focus false,Pause true"));
  // Every Update has the timer manager's run right before it.
  std::vector<std::string> events;
  // Splits at the commas. Where find meets no further comma, end becomes the length and start
  // moves past it, which ends the loop: for "a,b" start takes the values 0, 2 and 4.
  for (size_t start = 0; start <= trail.size();) {
    const size_t end = std::min(trail.find(',', start), trail.size());
    events.push_back(trail.substr(start, end - start));
    start = end + 1;
  }
  int updates = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] != "Update") continue;
    ++updates;
    EXPECT_TRUE(i > 0 && events[i - 1] == "TimeMgr") << trail;
  }
  // One update for each of the two steps; without this count, a trail with no updates would pass
  // the loop above.
  EXPECT_EQ(updates, 2) << trail;

  // What the demo's Awake did: scene roots, its script component, one
  // message round trip.
  auto spinner = engine::SceneObject::Find("Spinner");
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(HotDll::HotComponentsNamed(*spinner, "Spinner").size(), 1u);
  const quillrun::ScriptType* messages = domain.GetType("HotFixMessageSend");
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(domain.Invoke(*messages->GetMethod("Received", 0), nullptr).AsString(), "1001:hello from the script");
}

TEST_F(ScriptHostRelease, WrongKeyOrUnsignedAssemblyEndsInTheLoadMessage) {
  const auto modules = Modules({{"Frame.Time.HotTimeBehaviour", kTimeScript}});
  const quillrun::PackedAssembly signedPack = quillrun::PackAssembly(modules, Signed());
  const quillrun::PackedAssembly unsignedPack = quillrun::PackAssembly(modules);
  const std::string kFailed =
      "加载热更DLL失败，请确保HotUpdateResources/Dll里面有HotUpdateScripts.bytes文件，并且Build Bundle后将DLC传入服务器";
  struct Case {
    const char* Name;
    quillrun::Bytes Asset;
    const char* Cause;
  };
  // A wrong key yields noise that the domain rejects by its first bytes. The unsigned assembly
  // decrypts correctly and is refused because the domain was given a verification key.
  const Case cases[] = {{"wrong key", ReleaseAsset(signedPack, "0000000000000000"), "bad magic"},
                        {"unsigned", ReleaseAsset(unsignedPack), "is not signed"}};
  for (const Case& c : cases) {
    // Gives each case a new engine, folder and launcher. The framework's own SetUp and TearDown
    // still enclose the whole loop, so the calls stay paired.
    TearDown();
    SetUp();
    BuildAndServe(c.Asset);
    launcher->VerifyKeyPem = TestKeys().PublicPem;
    log.Clear();
    launcher->Launch();
    StepUntilLaunched();
    // The fixed text, then the real cause on its own line.
    const std::vector<std::string> texts = log.Texts();
    const auto failed = std::find(texts.begin(), texts.end(), kFailed);
    ASSERT_NE(failed, texts.end()) << c.Name;
    // Makes sure that a line follows the fixed text before failed[1] is read.
    ASSERT_NE(failed + 1, texts.end()) << c.Name;
    EXPECT_THAT(failed[1], HasSubstr(c.Cause)) << c.Name;
    EXPECT_EQ(engine::SceneObject::Find("TimeBehaviour"), nullptr) << c.Name;
  }
}

TEST_F(ScriptHostRelease, MissingAssetLogsTheLoadOperationsException) {
  // With an empty asset the rest of the content is still built and served, so it is the load
  // operation itself that fails, and its exception names the address.
  BuildAndServe({});
  launcher->VerifyKeyPem = TestKeys().PublicPem;
  log.Clear();
  launcher->Launch();
  StepUntilLaunched();
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines().back().Level, engine::LogLevel::Error);
  EXPECT_THAT(log.Lines().back().Text, HasSubstr("Assets/HotUpdateResources/Dll/HotUpdateScripts.bytes"));
  EXPECT_EQ(engine::SceneObject::Find("TimeBehaviour"), nullptr);
}

TEST_F(ScriptHostRelease, LoggingSwitchedOffHidesTheLoadFailure) {
  // The switch is applied before the asset system is looked up, so the error about the absent
  // system is already suppressed.
  launcher->isLog = false;
  launcher->Launch();  // no asset system with the asset: fails quietly
  EXPECT_FALSE(engine::Debug::IsEnabled());
  EXPECT_TRUE(log.Texts().empty());
}

}  // namespace
