// Compiling Lua sources into a signed script assembly and its symbol file.
// Used by `quillhost pack` and by tests that pack assemblies on the fly.
//
//   quillhost pack --src DIR --out FILE [--symbols FILE] [--sign-key FILE]
//   quillhost pack --gen-key DIR
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillrun {

using Bytes = std::vector<std::byte>;

/// Every failure of packing or key handling: a syntax error (with file and
/// line), an unreadable directory or key, a file that cannot be written.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ModuleSource {
  std::string Name;      ///< module name, "Frame.Time.HotTimeBehaviour"
  std::string FileName;  ///< shown in stack traces with symbols, "Frame/Time/HotTimeBehaviour.lua"
  std::string Source;
};

struct PackOptions {
  std::filesystem::path SignKeyFile;  ///< PEM Ed25519 private key; empty: see SignKeyPem
  /// The key itself; neither set: the assembly is unsigned, for development
  /// domains, and carries the modules' source text instead of binary chunks.
  std::string SignKeyPem;
  bool WithSymbols = false;           ///< also produce the symbol file
};

struct PackedAssembly {
  Bytes Assembly;
  Bytes Symbols;  ///< empty unless packed with symbols
  std::array<uint8_t, 32> ContentHash{};
};

/// Compiles every `.lua` file below `sourceDir` in the order of their relative
/// paths; the module name is the relative path without ".lua", with dots for
/// separators.
PackedAssembly PackAssembly(const std::filesystem::path& sourceDir, const PackOptions& options = {});
PackedAssembly PackAssembly(std::span<const ModuleSource> modules, const PackOptions& options = {});

/// Writes the assembly, and the symbol file when `symbolsPath` is not empty.
void WritePackedAssembly(const PackedAssembly& packed, const std::filesystem::path& assemblyPath,
                         const std::filesystem::path& symbolsPath = {});

struct KeyPair {
  std::string PrivatePem;  ///< signs; keep it out of the shipped app
  std::string PublicPem;   ///< verifies; what the host is configured with
};
KeyPair GenerateKeyPair();
/// Writes `assembly_sign.pem` (mode 0600) and `assembly_verify.pem` into
/// `dir`, creating it; refuses to overwrite an existing key.
void GenerateKeyPair(const std::filesystem::path& dir);

/// Lower level, for tools and tests that need to craft containers.
struct CompiledModule {
  std::string Name;
  Bytes Chunk;       ///< stripped binary chunk
  Bytes DebugChunk;  ///< the same code with full debug information
  /// The source text. An unsigned assembly carries it in place of both
  /// chunks (when set), since a domain loads unsigned code as text only.
  std::string Source;
};
std::vector<CompiledModule> CompileModules(std::span<const ModuleSource> modules);
PackedAssembly WriteContainers(std::span<const CompiledModule> modules, const PackOptions& options = {});

}  // namespace quillrun
