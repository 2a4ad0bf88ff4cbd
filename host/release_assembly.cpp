/*
 * Turns a folder of Lua sources into the encrypted asset that MainScript loads: PackAssembly
 * produces the signed assembly, AesEncrypt enciphers those bytes as a whole, and the result is
 * written under the content root.
 */
#include "host/release_assembly.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/crypto_helper.h"
#include "host/main_script.h"
#include "platform/quillrun/pack.h"

namespace HotDll {

void WriteReleaseAssembly(const std::filesystem::path& scriptsDir, const std::filesystem::path& signKeyFile,
                          std::string_view key, const std::filesystem::path& contentRoot) {
  quillrun::PackOptions options;
  options.SignKeyFile = signKeyFile;
  const quillrun::PackedAssembly packed = quillrun::PackAssembly(scriptsDir, options);
  const auto encrypted = Core::CryptoHelper::AesEncrypt(
      std::span(reinterpret_cast<const uint8_t*>(packed.Assembly.data()), packed.Assembly.size()), key);
  // Checked before the output is opened, because trunc empties an existing file; a failed
  // encryption leaves the earlier asset as it was.
  if (!encrypted) throw std::runtime_error("the script assembly could not be encrypted with the given key");
  const std::filesystem::path out = contentRoot / MainScript::DllAddress;
  std::filesystem::create_directories(out.parent_path());
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(encrypted->data()), static_cast<std::streamsize>(encrypted->size()));
  if (!file) throw std::runtime_error("cannot write " + out.string());
}

std::string ReadKeyFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read key file " + file.string());
  // Nothing is trimmed, so a line break at the end of the file is part of the returned text.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace HotDll
