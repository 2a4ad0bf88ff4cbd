/*
 * Reads and writes whole files in binary and turns the plain script assembly into the encrypted
 * one. MakeBytes chains the helpers: read, encrypt, write. The helpers report failure only by
 * their return value, so the one log line comes from MakeBytes.
 */
#include "host/dll_mgr.h"

#include <fstream>
#include <system_error>

#include "host/crypto_settings.h"
#include "platform/engine/log.h"

namespace HotDll::Core {

std::optional<Bytes> DLLMgr::FileToByte(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure. Size 0 is no failure: the read is skipped and an empty vector
  // returned, which callers can tell from nullopt.
  if (size < 0) return std::nullopt;
  in.seekg(0, std::ios::beg);
  Bytes bytes(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

bool DLLMgr::ByteToFile(std::span<const uint8_t> bytes, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes, so a write error that shows only now still reaches the state tested below.
  out.close();
  return static_cast<bool>(out);
}

void DLLMgr::Delete(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overloads report failures without throwing.
  if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
  if (std::filesystem::is_directory(path, ec)) std::filesystem::remove_all(path, ec);
}

bool DLLMgr::MakeBytes(const std::filesystem::path& projectRoot) {
  std::optional<Bytes> plain = FileToByte(projectRoot / DllPath);
  std::optional<Bytes> encrypted;
  // A missing assembly ends like a failed write: nothing to write.
  if (plain) encrypted = CryptoHelper::AesEncrypt(*plain, CryptoSettings::Current().BuildKey);
  // Without encrypted bytes the write is never tried, so an existing BytesPath file is not
  // truncated.
  if (!encrypted || !ByteToFile(*encrypted, projectRoot / BytesPath)) {
    engine::Debug::LogError("DLL转Byte[]出错！");
    return false;
  }
  return true;
}

bool DLLMgr::MakeBytes() { return MakeBytes(std::filesystem::current_path()); }

}  // namespace HotDll::Core
