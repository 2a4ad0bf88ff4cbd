// Helpers shared by the runtime's tests: packing small assemblies in memory
// and streams that read awkwardly.
#pragma once
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/quillrun/quillrun.h"

namespace quillrun::testing {

inline const KeyPair& TestKeys() {
  // Generated on the first call and then shared: PackSigned signs with the private half and
  // VerifyingSettings hands out the public half, so both must come from one pair.
  static const KeyPair keys = GenerateKeyPair();
  return keys;
}

inline std::vector<ModuleSource> Modules(std::initializer_list<std::pair<std::string, std::string>> sources) {
  std::vector<ModuleSource> modules;
  for (const auto& [name, source] : sources) {
    std::string file = name;
    // Module "Game.Main" gets the file path "Game/Main.lua".
    std::replace(file.begin(), file.end(), '.', '/');
    modules.push_back({name, file + ".lua", source});
  }
  return modules;
}

inline PackedAssembly PackSigned(const std::vector<ModuleSource>& modules, bool withSymbols = false) {
  PackOptions options;
  options.SignKeyPem = TestKeys().PrivatePem;
  options.WithSymbols = withSymbols;
  return PackAssembly(modules, options);
}

inline DomainSettings VerifyingSettings() {
  DomainSettings settings;
  settings.VerificationKeyPem = TestKeys().PublicPem;
  return settings;
}

/// Hands out at most `piece` bytes a call and remembers the largest request.
class TrickleStream final : public Stream {
 public:
  TrickleStream(const Bytes& bytes, size_t piece) : m_bytes(bytes), m_piece(piece) {}
  size_t Read(std::span<std::byte> buffer) override {
    // Records what the caller asked for, before the cut to m_piece.
    m_largestRequest = std::max(m_largestRequest, buffer.size());
    // With 10 bytes left, a piece of 4 and a large buffer, successive calls return 4, 4, 2 and
    // then 0, which marks the end. A piece of 0 would look like an empty stream at once.
    const size_t n = std::min({buffer.size(), m_piece, m_bytes.size() - m_position});
    std::memcpy(buffer.data(), m_bytes.data() + m_position, n);
    m_position += n;
    return n;
  }
  size_t LargestRequest() const { return m_largestRequest; }

 private:
  // Held by reference, so the bytes must outlive the stream.
  const Bytes& m_bytes;
  size_t m_piece;
  size_t m_position = 0;
  size_t m_largestRequest = 0;
};

/// A domain with `modules` loaded (signed, verified, optionally with symbols).
inline std::unique_ptr<AppDomain> LoadDomain(const std::vector<ModuleSource>& modules, bool withSymbols = false) {
  auto domain = std::make_unique<AppDomain>(VerifyingSettings());
  const PackedAssembly packed = PackSigned(modules, withSymbols);
  MemoryStream assembly(packed.Assembly);
  MemoryStream symbols(packed.Symbols);
  // The symbol stream exists either way, but is handed over only when symbols were asked for.
  domain->LoadAssembly(assembly, withSymbols ? &symbols : nullptr);
  return domain;
}

}  // namespace quillrun::testing
