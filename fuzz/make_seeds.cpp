// fuzz_seeds OUT: writes a seed corpus for every fuzz target into OUT/<target>/
// from what the project's own tools make of the demo: packed assemblies
// (signed and unsigned), the built content's catalog, settings and bundles,
// its enciphered text tables, its templates and scenes, and enciphered
// assembly bytes for the stream.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/crypto_helper.h"
#include "host/encryption.h"
#include "platform/content/content_build.h"
#include "platform/quillrun/pack.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(QUILL_SOURCE_DIR) / "demo";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes seeds as seed-0, seed-1 and so on, counted per target from 0 in each run, so a later run
// overwrites the same names.
class Corpus {
 public:
  explicit Corpus(fs::path root) : m_root(std::move(root)) {}
  void Add(const std::string& target, std::string_view bytes) {
    const fs::path folder = m_root / target;
    fs::create_directories(folder);
    std::ofstream(folder / ("seed-" + std::to_string(m_count[target]++)), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path m_root;
  std::map<std::string, int> m_count;
};

std::string Text(const quillrun::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Low byte first, as the jstream target reads it: 300 is 0x012C and becomes 2C 01. Higher bits are
// dropped, so v must stay below 65536.
std::string U16(size_t v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds OUT\n";
    return 2;
  }
  const fs::path out = argv[1];
  Corpus corpus(out);
  const fs::path work = out / ".work";
  // Clears what an interrupted run may have left.
  fs::remove_all(work);

  // Assemblies, as `quillhost pack` makes them.
  quillrun::PackOptions signedOptions;
  // A new key pair each run; the private half is not written out, and assembly_signed makes a pair
  // of its own.
  signedOptions.SignKeyPem = quillrun::GenerateKeyPair().PrivatePem;
  signedOptions.WithSymbols = true;
  const quillrun::PackedAssembly signedPack = quillrun::PackAssembly(kDemo / "scripts", signedOptions);
  const quillrun::PackedAssembly devPack = quillrun::PackAssembly(kDemo / "scripts");
  for (const auto* pack : {&signedPack, &devPack}) {
    corpus.Add("assembly_signed", Text(pack->Assembly));
    // The target reseals after an even first byte and loads the bytes as they are after an odd
    // one; each pack goes in both ways.
    corpus.Add("assembly_dev", std::string(1, '\0') + Text(pack->Assembly));
    corpus.Add("assembly_dev", std::string(1, '\1') + Text(pack->Assembly));
  }

  // Content, as `quillhost content build` makes it, text tables enciphered.
  const fs::path rules = work / "rules";
  fs::create_directories(rules);
  // Switches encryption on, so it is written, and the folder set, before the build calls Encrypt.
  std::ofstream(rules / "EncryptionRules.json") << R"({"type": "EncryptionScriptObject", "Encryption": true})";
  EncryptionScriptObject::SetResourceFolder(rules);
  content::BuildOptions build;
  build.TransformTextTable = [](std::string_view, std::string_view text) { return Encryption::Encrypt(text); };
  const content::BuildResult built = content::BuildContent(kDemo / "content", work / "content", build);
  corpus.Add("catalog", ReadAll(work / "content" / "catalog.json"));
  corpus.Add("catalog", ReadAll(work / "content" / "settings.json"));
  for (const fs::path& bundle : built.BundleFiles) corpus.Add("bundle", ReadAll(bundle));

  // The order of directory entries is unspecified, so seed numbers can differ between systems.
  for (const auto& entry : fs::recursive_directory_iterator(kDemo / "content")) {
    const fs::path& file = entry.path();
    const std::string ext = file.extension().string();
    if (ext == ".txt") {
      const std::string table = ReadAll(file);
      corpus.Add("text_table", std::string(1, '\0') + Encryption::Encrypt(table));
      corpus.Add("text_table", std::string(1, '\1') + table);
    } else if (ext == ".prefab") {
      corpus.Add("scene", std::string(1, '\0') + ReadAll(file));
    } else if (ext == ".scene") {
      corpus.Add("scene", std::string(1, '\1') + ReadAll(file));
    }
  }
  corpus.Add("scene", std::string(1, '\1') + ReadAll(fs::path(QUILL_SOURCE_DIR) / "app/resources/builtin/scenes/Start.scene"));

  // The stream over an enciphered assembly, with a few runs of operations:
  // reads, seeks from each origin, length changes.
  const std::string plain = Text(devPack.Assembly).substr(0, 1500);
  const auto cipher = HotDll::Core::CryptoHelper::AesEncrypt(
      std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), "fuzz-key-16bytes");
  const std::string head = std::string(1, '\0') + U16(cipher->size()) + std::string(cipher->begin(), cipher->end());
  // The lengths are given because the strings hold zero bytes. The first run reads 16 bytes, one
  // byte, then 64. The second seeks by 5, reads 32, seeks by -16 from another origin, then reads 8
  // and one more. The third sets the length to 32, reads, moves the position to 48, reads again
  // and asks for 64 bytes from index 17.
  const std::string ops[] = {
      std::string("\0\x10\0\1\0\x40\0", 7),
      std::string("\2\x05\0\0\0\x20\0\2\xf0\xff\2\0\x08\0\1", 15),
      std::string("\4\x20\0\0\x40\0\3\x30\0\0\x10\0\6\x11\0\x40\0", 17),
  };
  for (const std::string& run : ops) corpus.Add("jstream", head + run);
  // The odd flag makes an index and a count follow. The target takes 1 from each: 17 gives index
  // 16 and 300 gives count 299, if the cipher has at least 299 bytes.
  corpus.Add("jstream", std::string(1, '\1') + U16(cipher->size()) + std::string(cipher->begin(), cipher->end()) +
                            U16(17) + U16(300) + ops[0] + ops[1]);

  fs::remove_all(work);
  std::cout << "seeds written to " << out.string() << "\n";
  return 0;
}
