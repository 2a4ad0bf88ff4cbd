#include "host/main_script.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/message_send.h"
#include "host/bindings/register_helpers.h"
#include "host/crypto_helper.h"
#include "host/crypto_settings.h"
#include "host/errors.h"
#include "host/time_behaviour.h"
#include "platform/content/asset_system.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/reflect/reflect.h"

QUILL_ENGINE_COMPONENT(MainScript, "MainScript");

namespace fs = std::filesystem;

namespace {

const char* const kPdbUnusable =
    "PDB不可用，可能是DLL和PDB版本不一致，可能DLL是Release，如果是Release出包，请取消UsePdb选项，本次已跳过使用PDB";
const char* const kLoadFailed =
    "加载热更DLL失败，请确保HotUpdateResources/Dll里面有HotUpdateScripts.bytes文件，并且Build Bundle后将DLC传入服务器";

std::vector<std::byte> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

// The encrypted assembly carries the cipher's block padding after its last
// byte, and the decrypting stream hands the padding out like any other byte;
// the domain refuses data after the last module. This reads the stream only
// up to the plain length, which the last block's padding tells. Only that one
// block is decrypted up front.
class UnpaddedStream final : public quillrun::Stream {
 public:
  explicit UnpaddedStream(HotDll::Core::JStream& inner) : m_inner(inner) {
    const int64_t length = inner.Length();
    m_remaining = static_cast<size_t>(length);
    if (length < 16 || length % 16 != 0) return;
    const std::vector<uint8_t> last = inner.GetBytesAt(static_cast<int32_t>(length - 16), 16);
    if (last.size() != 16) return;
    const uint8_t pad = last.back();
    if (pad == 0 || pad > 16) return;  // not padding: leave it to the domain to refuse
    for (size_t i = 16 - pad; i < 16; ++i)
      if (last[i] != pad) return;
    m_remaining -= pad;
  }
  size_t Read(std::span<std::byte> buffer) override {
    const size_t n = m_inner.Read(buffer.first(std::min(buffer.size(), m_remaining)));
    m_remaining -= n;
    return n;
  }

 private:
  HotDll::Core::JStream& m_inner;
  size_t m_remaining = 0;
};

}  // namespace

namespace {
// The decrypting stream falls back on the launcher's key while a launched
// MainScript exists; what the setting held before comes back when the last
// one goes, in whatever order they go.
struct LauncherKeyScope {
  int Holders = 0;
  std::function<std::optional<std::string>()> Previous;
};
LauncherKeyScope& KeyScope() {
  static LauncherKeyScope scope;
  return scope;
}
}  // namespace

MainScript::MainScript() = default;

void MainScript::HoldLauncherKey() {
  if (m_holdsLauncherKey) return;
  m_holdsLauncherKey = true;
  LauncherKeyScope& scope = KeyScope();
  if (scope.Holders++ > 0) return;
  auto& hook = HotDll::Core::CryptoSettings::Current().LauncherKey;
  scope.Previous = std::move(hook);
  hook = []() -> std::optional<std::string> {
    if (MainScript::Instance == nullptr) return std::nullopt;
    return MainScript::Instance->key;
  };
}

void MainScript::ReleaseLauncherKey() {
  if (!m_holdsLauncherKey) return;
  m_holdsLauncherKey = false;
  LauncherKeyScope& scope = KeyScope();
  if (--scope.Holders == 0) HotDll::Core::CryptoSettings::Current().LauncherKey = std::move(scope.Previous);
}

MainScript::~MainScript() {
  if (Instance == this) Instance = nullptr;
  ReleaseLauncherKey();
}

namespace {

// A launch replaces the script domain; from the domain's own script code
// (script code may reach Launch through its binding) that would close the
// interpreter under the running call, so it is refused with an error to the
// caller and the running domain stays.
void RefuseReplacingFromScript() {
  if (MainScript::Appdomain && MainScript::Appdomain->RunningScript()) {
    throw std::logic_error("MainScript: the script domain cannot be replaced from its own script code");
  }
}

}  // namespace

void MainScript::Launch() {
  RefuseReplacingFromScript();
  if (engine::SceneObject* object = GetSceneObject()) object->SetPersistent(true);
  Instance = this;
  HoldLauncherKey();
  LoadHotFixAssembly();
}

void MainScript::LoadHotFixAssembly() {
  RefuseReplacingFromScript();
  quillrun::DomainSettings settings;
  if (Development) {
    settings.AllowUnsigned = true;
  } else {
    settings.VerificationKeyPem = VerifyKeyPem;
  }
  // A retry replaces the domain; the stream of the failed attempt goes first.
  _fs.reset();
  Appdomain = std::make_shared<quillrun::AppDomain>(std::move(settings));

  if (!Development) {
    engine::Debug::SetEnabled(isLog);
    content::AssetSystem* assets = content::AssetSystem::Current();
    if (assets == nullptr) {
      engine::Debug::LogError("MainScript: no asset system is set up to load " + std::string(DllAddress));
      return;
    }
    auto handle = assets->LoadAssetAsync<engine::TextAsset>(DllAddress);
    handle.Completed([this, weak = std::weak_ptr<engine::Object>(shared_from_this())](const auto& done) {
      if (weak.expired() || !engine::Alive(weak.lock())) return;
      LoadDllSuccess(done);
    });
    return;
  }

  std::error_code ec;
  if (usePdb && fs::exists(PdbPath, ec)) {
    const auto dllTime = fs::last_write_time(DLLPath, ec);
    const auto pdbTime = fs::last_write_time(PdbPath, ec);
    // The whole difference counts: a symbol file written after the assembly
    // gives a negative difference and always passes.
    if (!ec && dllTime - pdbTime < std::chrono::seconds(30)) _pdb = std::make_unique<quillrun::MemoryStream>(ReadWhole(PdbPath));
  }
  if (!fs::exists(DLLPath, ec)) {
    engine::Debug::LogError("DLL文件不存在");
    return;
  }
  const std::vector<std::byte> plain = ReadWhole(DLLPath);
  std::optional<HotDll::Core::Bytes> encrypted = HotDll::Core::CryptoHelper::AesEncrypt(
      std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), key);
  if (!encrypted) throw HotDll::Core::MissingObjectError("MainScript: the assembly could not be encrypted with the key");
  AnalysisDll(*encrypted);
}

void MainScript::LoadDllSuccess(const content::AsyncOperationHandle<std::shared_ptr<engine::TextAsset>>& handle) {
  if (handle.Status() != content::AsyncOperationStatus::Succeeded || !handle.Result()) {
    engine::Debug::LogError(handle.OperationException());
    return;
  }
  AnalysisDll(handle.Result()->Bytes());
  handle.Release();
}

void MainScript::AnalysisDll(std::span<const uint8_t> bytes) {
  auto copy = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
  try {
    _fs = std::make_unique<HotDll::Core::JStream>(copy, key);
    UnpaddedStream assembly(*_fs);
    Appdomain->LoadAssembly(assembly, _pdb.get());
  } catch (const std::exception& e) {
    // The fixed text says what to check; the cause on a line of its own
    // says what actually went wrong (a bad signature, a wrong key, ...).
    if (usePdb) {
      engine::Debug::LogError(kPdbUnusable);
      engine::Debug::LogError(e.what());
      usePdb = false;
      _pdb.reset();
      LoadHotFixAssembly();
    } else {
      engine::Debug::LogError(kLoadFailed);
      engine::Debug::LogError(e.what());
    }
    return;
  }
  HotDll::LoadScriptRuntime::InitializeScriptRuntime(*Appdomain);
  InstallMessageDispatcher();
  OnHotFixLoaded();
}

void MainScript::InstallMessageDispatcher() {
  std::weak_ptr<quillrun::AppDomain> weak = Appdomain;
  MessageSend::SetScriptDispatcher([weak]() -> MessageSend::ScriptMethod {
    auto domain = weak.lock();
    if (!domain) throw std::logic_error("MessageSend: the script domain is gone");
    const quillrun::ScriptType* type = domain->GetType("HotFixMessageSend");
    if (type == nullptr)
      throw std::out_of_range("The given key 'HotFixMessageSend' was not present in the loaded script types");
    const quillrun::ScriptMethod* method = type->GetMethod("SendFromMain", 2);
    if (method == nullptr) return {};
    // Every message goes through here: the call is prepared once, and the
    // domain is only checked, not held, for each send (taking a reference
    // cost as much as the rest of the host's part of a send). As for the
    // frame hooks' prepared calls, the domain must outlive the call itself.
    return [weak, call = domain->PrepareStaticCall(*method)](uint16_t msgId, const reflect::Value& objs) {
      if (weak.expired()) return;
      call.Call(msgId, objs);
    };
  });
}

void MainScript::OnHotFixLoaded() {
  auto object = engine::SceneObject::Create("TimeBehaviour");
  object->AddComponent<TimeBehaviour>();
  object->SetPersistent(true);
}

QUILL_REFLECT(MainScript, "MainScript") {
  t.Base<engine::Behaviour>();
  t.Field("key", &MainScript::key);
  t.Field("usePdb", &MainScript::usePdb);
  t.Field("Development", &MainScript::Development);
  t.Field("isLog", &MainScript::isLog);
  t.Field("VerifyKeyPem", &MainScript::VerifyKeyPem);
  t.StaticProperty("Instance", [] {
    return MainScript::Instance ? std::static_pointer_cast<MainScript>(MainScript::Instance->shared_from_this())
                                : std::shared_ptr<MainScript>();
  });
  t.Method("Launch", &MainScript::Launch);
  t.Constructor<>();
}
