/*
 * Compiles Lua sources into one assembly container and, on request, a symbol container that
 * belongs to it. Each module becomes a length-prefixed record, the records are joined into one
 * area, and a header holding a digest per block of that area is hashed to give the content hash,
 * which is what gets signed. The symbol records come first because the digest of their head is
 * part of the hashed header; the symbol container then carries the content hash, so each file is
 * tied to the other.
 */
#include "platform/quillrun/pack.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/quillrun/detail/chunk_strip.h"
#include "platform/quillrun/detail/container.h"
#include "platform/quillrun/detail/crypto.h"

namespace quillrun {
namespace {

namespace fs = std::filesystem;

// Lets the unique_ptr in CompileModules close the state on every way out, including a PackError
// thrown halfway through the modules.
struct StateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};

// lua_dump hands over a chunk in several pieces, so each call appends; returning 0 tells it to go
// on.
int DumpWriter(lua_State*, const void* p, size_t size, void* out) {
  auto* bytes = static_cast<Bytes*>(out);
  const auto* first = static_cast<const std::byte*>(p);
  bytes->insert(bytes->end(), first, first + size);
  return 0;
}

// The casts to 32 bits are not checked here: a name or chunk too long for them also makes the
// whole area exceed UINT32_MAX, which BlockTable refuses.
void PutRecord(Bytes& out, std::string_view name, const Bytes& chunk) {
  detail::PutU32(out, static_cast<uint32_t>(name.size()));
  for (char c : name) out.push_back(static_cast<std::byte>(c));
  detail::PutU32(out, static_cast<uint32_t>(chunk.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
}

// Block size, area length and the digest of each block of `area`.
Bytes BlockTable(const Bytes& area) {
  // Doubles the block size until kMaxBlocks blocks cover the area. An area five times what the
  // base size can cover goes through factors 2 and 4 and stops at 8, provided kMaxBlockSize allows
  // it.
  uint32_t blockSize = detail::kBlockSize;
  while (area.size() > size_t{blockSize} * detail::kMaxBlocks) {
    if (blockSize >= detail::kMaxBlockSize) throw PackError("assembly is too large");
    blockSize *= 2;
  }
  if (area.size() > UINT32_MAX) throw PackError("assembly is too large");
  Bytes table;
  detail::PutU32(table, blockSize);
  detail::PutU32(table, static_cast<uint32_t>(area.size()));
  detail::Sha256 sha;
  // The last block may be short: two and a half blocks give three digests, and an empty area gives
  // none. One hasher serves all blocks, so Finish has to leave it ready for new data.
  for (size_t at = 0; at < area.size(); at += blockSize) {
    sha.Update(area.data() + at, std::min<size_t>(blockSize, area.size() - at));
    for (uint8_t b : sha.Finish()) table.push_back(std::byte(b));
  }
  return table;
}

std::string ReadFile(const fs::path& path, std::string_view what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackError("cannot read " + std::string(what) + " " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw PackError("cannot write " + path.string());
}

}  // namespace

// One state compiles all modules in the given order. The code is only loaded and dumped, never
// run, so no libraries are opened.
std::vector<CompiledModule> CompileModules(std::span<const ModuleSource> modules) {
  std::unique_ptr<lua_State, StateCloser> state(luaL_newstate());
  if (!state) throw PackError("out of memory");
  lua_State* L = state.get();
  std::vector<CompiledModule> compiled;
  for (const ModuleSource& module : modules) {
    if (module.Name.empty() || module.Name.size() > detail::kMaxNameLength)
      throw PackError("bad module name '" + module.Name + "'");
    // The leading "@" makes Lua treat the chunk name as a file name, so a syntax error reads like
    // "Frame/Time/HotTimeBehaviour.lua:12: ...".
    const std::string chunkName = "@" + (module.FileName.empty() ? module.Name : module.FileName);
    // Mode "t" refuses a source that is already a binary chunk.
    if (luaL_loadbufferx(L, module.Source.data(), module.Source.size(), chunkName.c_str(), "t") != LUA_OK) {
      // Copied before the stack is cleared, since Lua owns the text and may collect it once it is
      // popped.
      std::string message = lua_tostring(L, -1);
      lua_settop(L, 0);
      throw PackError("cannot compile " + message);
    }
    CompiledModule out;
    out.Name = module.Name;
    out.Source = module.Source;
    // The last argument, 0, keeps the debug information. lua_dump leaves the function on the
    // stack, so it is cleared afterwards.
    lua_dump(L, DumpWriter, &out.DebugChunk, 0);
    lua_settop(L, 0);
    try {
      // Derived from the debug chunk, not from a second compilation, so both chunks hold the same
      // code.
      out.Chunk = detail::StripChunk(out.DebugChunk, module.Name);
    } catch (const std::exception& e) {
      throw PackError("cannot strip module " + module.Name + ": " + e.what());
    }
    compiled.push_back(std::move(out));
  }
  return compiled;
}

PackedAssembly WriteContainers(std::span<const CompiledModule> modules, const PackOptions& options) {
  if (modules.size() > detail::kMaxModules) throw PackError("too many modules");
  std::string keyPem = options.SignKeyPem;
  // A key file takes precedence over SignKeyPem when both are set.
  if (!options.SignKeyFile.empty()) keyPem = ReadFile(options.SignKeyFile, "signing key");
  detail::Pkey key;
  if (!keyPem.empty()) {
    try {
      key = detail::ReadPrivateKeyPem(keyPem);
    } catch (const std::exception& e) {
      throw PackError(e.what());
    }
  }

  // Unsigned, a module travels as its source text where it has one.
  auto chunkOf = [&](const CompiledModule& module, const Bytes& chunk) {
    // Applies to both containers: unsigned, a module's assembly and symbol records hold the same
    // text. A module without source keeps its binary chunk.
    if (key || module.Source.empty()) return chunk;
    const auto* text = reinterpret_cast<const std::byte*>(module.Source.data());
    return Bytes(text, text + module.Source.size());
  };

  PackedAssembly packed;
  Bytes symbolHead;
  Bytes symbolRecords;
  // Stays zero without symbols, which keeps the header layout the same in both cases.
  detail::Digest symbolsDigest{};
  if (options.WithSymbols) {
    for (const CompiledModule& module : modules) PutRecord(symbolRecords, module.Name, chunkOf(module, module.DebugChunk));
    detail::PutU32(symbolHead, static_cast<uint32_t>(modules.size()));
    const Bytes table = BlockTable(symbolRecords);
    symbolHead.insert(symbolHead.end(), table.begin(), table.end());
    detail::Sha256 sha;
    // Hashing the head is enough to cover the records, because its block table holds their
    // digests.
    sha.Update(symbolHead.data(), symbolHead.size());
    symbolsDigest = sha.Finish();
  }

  Bytes prefix;
  prefix.insert(prefix.end(), reinterpret_cast<const std::byte*>(detail::kAssemblyMagic),
                reinterpret_cast<const std::byte*>(detail::kAssemblyMagic) + 4);
  detail::PutU16(prefix, detail::kFormatVersion);
  detail::PutU16(prefix, detail::kInterpreterVersion);
  detail::PutU32(prefix, static_cast<uint32_t>(modules.size()));
  for (uint8_t b : symbolsDigest) prefix.push_back(std::byte(b));

  Bytes records;
  for (const CompiledModule& module : modules) PutRecord(records, module.Name, chunkOf(module, module.Chunk));
  const Bytes table = BlockTable(records);
  prefix.insert(prefix.end(), table.begin(), table.end());

  detail::Sha256 sha;
  // The content hash covers the header only; the records count through their block digests. Any
  // change to the header's fields or their order changes the hash.
  sha.Update(prefix.data(), prefix.size());
  const detail::Digest hash = sha.Finish();
  std::copy(hash.begin(), hash.end(), packed.ContentHash.begin());

  detail::Signature signature{};
  uint8_t kind = detail::kUnsigned;
  if (key) {
    // The signature covers kSignaturePrefix followed by the hash, not the file's bytes, so a
    // verifier must build the same message.
    std::vector<uint8_t> message(detail::kSignaturePrefix.begin(), detail::kSignaturePrefix.end());
    message.insert(message.end(), hash.begin(), hash.end());
    try {
      signature = detail::Sign(key, message);
    } catch (const std::exception& e) {
      throw PackError(e.what());
    }
    kind = detail::kEd25519;
  }

  // Hash, kind and signature follow the prefix they are computed from and stay outside it. The
  // signature field is written even when unsigned, so the records start after the same fields.
  Bytes& out = packed.Assembly;
  out = prefix;
  for (uint8_t b : hash) out.push_back(std::byte(b));
  out.push_back(std::byte(kind));
  for (uint8_t b : signature) out.push_back(std::byte(b));
  out.insert(out.end(), records.begin(), records.end());

  if (options.WithSymbols) {
    Bytes& pdb = packed.Symbols;
    pdb.insert(pdb.end(), reinterpret_cast<const std::byte*>(detail::kSymbolsMagic),
               reinterpret_cast<const std::byte*>(detail::kSymbolsMagic) + 4);
    detail::PutU16(pdb, detail::kFormatVersion);
    detail::PutU16(pdb, detail::kInterpreterVersion);
    for (uint8_t b : hash) pdb.push_back(std::byte(b));
    pdb.insert(pdb.end(), symbolHead.begin(), symbolHead.end());
    pdb.insert(pdb.end(), symbolRecords.begin(), symbolRecords.end());
  }
  return packed;
}

PackedAssembly PackAssembly(std::span<const ModuleSource> modules, const PackOptions& options) {
  return WriteContainers(CompileModules(modules), options);
}

PackedAssembly PackAssembly(const fs::path& sourceDir, const PackOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(sourceDir, ec)) throw PackError("no source directory " + sourceDir.string());
  std::vector<fs::path> files;
  // The error_code overloads end the loop on a failure instead of throwing, and the check after
  // the loop reports it.
  for (fs::recursive_directory_iterator it(sourceDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".lua") files.push_back(it->path());
  }
  if (ec) throw PackError("cannot list " + sourceDir.string() + ": " + ec.message());
  std::vector<ModuleSource> modules;
  for (const fs::path& file : files) {
    ModuleSource module;
    // The generic form uses "/" on every platform, which the dot replacement and the sort rely on.
    module.FileName = fs::relative(file, sourceDir).generic_string();
    // Drops the four characters of ".lua": "Frame/Time/HotTimeBehaviour.lua" ends up as
    // "Frame.Time.HotTimeBehaviour". A file named just ".lua" has no extension and was not
    // collected, so the name is not empty.
    module.Name = module.FileName.substr(0, module.FileName.size() - 4);
    std::replace(module.Name.begin(), module.Name.end(), '/', '.');
    module.Source = ReadFile(file, "source");
    modules.push_back(std::move(module));
  }
  // Directory iteration has no fixed order; sorting keeps the record order, and with it the
  // content hash, independent of the file system.
  std::sort(modules.begin(), modules.end(),
            [](const ModuleSource& a, const ModuleSource& b) { return a.FileName < b.FileName; });
  return PackAssembly(modules, options);
}

void WritePackedAssembly(const PackedAssembly& packed, const fs::path& assemblyPath, const fs::path& symbolsPath) {
  WriteFile(assemblyPath, packed.Assembly);
  if (!symbolsPath.empty()) {
    // A pack made with symbols holds at least the magic, so empty means WithSymbols was off.
    if (packed.Symbols.empty()) throw PackError("no symbols were packed for " + symbolsPath.string());
    WriteFile(symbolsPath, packed.Symbols);
  }
}

KeyPair GenerateKeyPair() {
  try {
    const detail::Pkey key = detail::GenerateEd25519();
    return {detail::PrivateKeyPem(key), detail::PublicKeyPem(key)};
  } catch (const std::exception& e) {
    throw PackError(e.what());
  }
}

void GenerateKeyPair(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw PackError("cannot create " + dir.string() + ": " + ec.message());
  const fs::path privatePath = dir / "assembly_sign.pem";
  const fs::path publicPath = dir / "assembly_verify.pem";
  // Either file alone is enough to refuse, so a new key never ends up beside half of an older
  // pair.
  if (fs::exists(privatePath) || fs::exists(publicPath))
    throw PackError("a key pair already exists in " + dir.string());
  const KeyPair pair = GenerateKeyPair();
  {
    std::ofstream out(privatePath, std::ios::binary);
    // Set between creating the file and writing to it; the other way round, the key would sit for
    // a moment under the default mode.
    fs::permissions(privatePath, fs::perms::owner_read | fs::perms::owner_write, ec);
    out << pair.PrivatePem;
    if (!out) throw PackError("cannot write " + privatePath.string());
  }
  std::ofstream out(publicPath, std::ios::binary);
  out << pair.PublicPem;
  if (!out) throw PackError("cannot write " + publicPath.string());
}

}  // namespace quillrun
