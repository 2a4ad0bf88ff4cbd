// The host's key material for the script assembly and the text encryption.
// Every value here is a setting: the app may replace any of them at start-up,
// before the first stream is opened or the first text is encrypted.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace HotDll::Core {

struct CryptoSettings {
  /// JStream's fallback key, used when neither the given key nor the
  /// launcher's key has 16 characters.
  std::string DefaultKey = "qh7Lw2Rb9xTe4Nc1";
  /// The key DLLMgr::MakeBytes encrypts the release assembly with; the
  /// launcher's key must be the same text for that asset to load.
  std::string BuildKey = "Zp3Vd8Kq1Ms6Hy0J";

  /// Encryption's key alphabet (64 one-character entries), the index the walk
  /// starts from and its step. The walk over these defaults visits 32
  /// distinct entries.
  std::vector<std::string> KeyAlphabet = {
      "k", "3", "Q", "x", "T", "9", "b", "M", "r", "E", "1", "w", "Z", "f", "H", "6",
      "a", "P", "y", "0", "L", "u", "C", "8", "n", "V", "d", "J", "4", "s", "G", "+",
      "m", "R", "2", "e", "Y", "i", "B", "7", "q", "K", "t", "F", "5", "g", "X", "/",
      "o", "N", "c", "W", "j", "D", "p", "A", "z", "I", "v", "S", "h", "U", "l", "O"};
  int KeyStartIndex = 62;
  int KeyStep = 1;

  /// The launcher's key (MainScript's `key`), or nothing while no launcher
  /// has started. Set by the launcher; unset until then.
  std::function<std::optional<std::string>()> LauncherKey;

  /// The process-wide settings. Main thread only.
  static CryptoSettings& Current();
};

}  // namespace HotDll::Core
