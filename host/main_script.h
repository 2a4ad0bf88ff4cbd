// MainScript: the launch component of the first scene. Launch() creates the
// script domain, obtains the script assembly (release: the encrypted text
// asset through the asset system; development: the plain files of the
// project, encrypted in memory into the same form), loads it through the
// decrypting stream, runs the interpreter set-up and creates the persistent
// "TimeBehaviour" bridge, whose creation runs the first script code.
// Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/jstream.h"
#include "platform/content/operation.h"
#include "platform/engine/component.h"
#include "platform/engine/text_asset.h"
#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/stream.h"

class MainScript final : public engine::Behaviour {
 public:
  /// The launched component; set by Launch.
  static inline MainScript* Instance = nullptr;
  /// The one script domain; replaced by each LoadHotFixAssembly.
  static inline std::shared_ptr<quillrun::AppDomain> Appdomain;

  static constexpr const char* DLLPath = "Assets/HotUpdateResources/Dll/Hidden~/HotUpdateScripts.dll";
  static constexpr const char* PdbPath = "Assets/HotUpdateResources/Dll/Hidden~/HotUpdateScripts.pdb";
  /// Address of the encrypted release assembly.
  static constexpr const char* DllAddress = "Assets/HotUpdateResources/Dll/HotUpdateScripts.bytes";

  /// The assembly key; its UTF-8 form must be 16, 24 or 32 bytes long.
  std::string key;
  /// Development path: load the symbol file when it matches.
  bool usePdb = false;
  /// True: development path; false: release path.
  bool Development = false;
  /// Release path: engine logging on or off.
  bool isLog = true;
  /// PEM public key the release assembly's signature is verified with. A
  /// release domain without one refuses every assembly. The development
  /// path loads unsigned assemblies and does not check signatures.
  std::string VerifyKeyPem;

  MainScript();
  ~MainScript() override;

  /// Makes this object persistent, sets Instance and starts the load.
  void Launch();
  void LoadHotFixAssembly();
  void LoadDllSuccess(const content::AsyncOperationHandle<std::shared_ptr<engine::TextAsset>>& handle);
  void AnalysisDll(std::span<const uint8_t> bytes);
  void OnHotFixLoaded();
  /// Points the message bus at the script's HotFixMessageSend.SendFromMain.
  static void InstallMessageDispatcher();

  /// The decrypting stream handed to the domain (kept so it stays alive).
  std::unique_ptr<HotDll::Core::JStream> _fs;
  /// The symbol file's bytes, or none.
  std::unique_ptr<quillrun::MemoryStream> _pdb;

 private:
  // The crypto settings' launcher-key hook, in force from Launch on.
  void HoldLauncherKey();
  void ReleaseLauncherKey();
  bool m_holdsLauncherKey = false;
};
