// Building the release form of a script assembly, for the app's content
// step and for tests: the Lua sources packed into a signed assembly, then
// enciphered with the assembly key into the text asset MainScript loads.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

class MainScript;

namespace HotDll {

/// Packs every .lua file below `scriptsDir`, signs the assembly with the
/// PEM Ed25519 private key in `signKeyFile`, encrypts it with `key` (the
/// launcher's key) and writes it below `contentRoot` at
/// MainScript::DllAddress, creating folders. Throws quillrun::PackError or
/// std::runtime_error naming what failed.
void WriteReleaseAssembly(const std::filesystem::path& scriptsDir, const std::filesystem::path& signKeyFile,
                          std::string_view key, const std::filesystem::path& contentRoot);

/// The text of a key file; throws std::runtime_error naming the file.
std::string ReadKeyFile(const std::filesystem::path& file);

}  // namespace HotDll
