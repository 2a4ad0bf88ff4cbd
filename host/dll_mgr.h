// File helpers of the development path and the build step that writes the
// encrypted release assembly.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/crypto_helper.h"

namespace HotDll::Core {

struct DLLMgr {
  /// The plain script assembly of the development path, relative to the
  /// project folder (the working directory when running from the project).
  static constexpr const char* DllPath = "Assets/HotUpdateResources/Dll/Hidden~/HotUpdateScripts.dll";
  /// Where MakeBytes writes the encrypted release assembly.
  static constexpr const char* BytesPath = "Assets/HotUpdateResources/Dll/HotUpdateScripts.bytes";

  /// The whole file, or nothing on any error (not logged).
  static std::optional<Bytes> FileToByte(const std::filesystem::path& path);
  /// Creates or truncates the file and writes every byte; false on any error.
  static bool ByteToFile(std::span<const uint8_t> bytes, const std::filesystem::path& path);
  /// Deletes a file at `path`, then a directory at `path` with its contents.
  static void Delete(const std::filesystem::path& path);

  /// Build step: encrypts DllPath under CryptoSettings::BuildKey and writes
  /// BytesPath, both below `projectRoot`. Logs "DLL转Byte[]出错！" and returns
  /// false when the result cannot be produced or written.
  static bool MakeBytes(const std::filesystem::path& projectRoot);
  /// MakeBytes in the working directory.
  static bool MakeBytes();
};

}  // namespace HotDll::Core
