// Reading a script assembly container, the counterpart of pack.cpp: the
// header, the signed block table, every block held to its digest as it is
// read, and the modules' chunks handed to the interpreter's loader straight
// from verified blocks. Nothing here runs script code.
#include "platform/quillrun/detail/unpack.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/engine/log.h"
#include "platform/quillrun/detail/container.h"
#include "platform/quillrun/detail/crypto.h"

namespace quillrun::detail {

namespace {

// Reads container fields (not the area) in full, hashing them when asked.
class FieldReader {
 public:
  FieldReader(Stream& stream, std::string what) : m_stream(stream), m_what(std::move(what)) {}

  void Exact(void* out, size_t size, Sha256* hash) {
    auto* bytes = static_cast<std::byte*>(out);
    size_t done = 0;
    while (done < size) {
      size_t got = 0;
      try {
        got = m_stream.Read(std::span(bytes + done, size - done));
      } catch (const std::exception& e) {
        throw LoadError(m_what + ": read failed: " + e.what());
      }
      if (got == 0) throw LoadError(m_what + " is truncated");
      done += std::min(got, size - done);
    }
    if (hash) hash->Update(out, size);
  }
  uint32_t U32(Sha256* hash) {
    std::byte b[4];
    Exact(b, 4, hash);
    return GetU32(b);
  }
  bool AtEnd() {
    std::byte b;
    try {
      return m_stream.Read(std::span(&b, 1)) == 0;
    } catch (const std::exception& e) {
      throw LoadError(m_what + ": read failed: " + e.what());
    }
  }
  Stream& Source() { return m_stream; }
  const std::string& What() const { return m_what; }

 private:
  Stream& m_stream;
  std::string m_what;
};

// The module records of a container, read one block at a time. A block is
// read whole and checked against its digest from the (signed) block table
// before any byte of it is handed out, so neither the record fields nor the
// interpreter's chunk loader ever see unverified bytes, and no more than one
// block of plaintext exists at once. Throws LoadError.
class VerifiedArea {
 public:
  VerifiedArea(FieldReader& fields, size_t pieceSize)
      : m_fields(fields), m_pieceSize(std::max<size_t>(pieceSize, 16)) {}

  /// Reads the block table, adding it to `hash`. The digests are kept as
  /// they arrive, so what is allocated never runs ahead of the stream.
  void ReadTable(Sha256& hash) {
    m_blockSize = m_fields.U32(&hash);
    m_areaLength = m_fields.U32(&hash);
    if (m_blockSize < kMinBlockSize || m_blockSize > kMaxBlockSize)
      throw LoadError(m_fields.What() + " has a bad block size");
    const uint64_t count = (uint64_t{m_areaLength} + m_blockSize - 1) / m_blockSize;
    if (count > kMaxBlocks) throw LoadError(m_fields.What() + " is too large");
    for (uint64_t i = 0; i < count; ++i) {
      Digest digest;
      m_fields.Exact(digest.data(), digest.size(), &hash);
      m_digests.push_back(digest);
    }
  }

  /// Up to `max` verified bytes of the current block (at least one).
  std::span<const std::byte> Next(size_t max) {
    if (m_at == m_block.size()) Fill();
    const size_t n = std::min(max, m_block.size() - m_at);
    const std::span<const std::byte> piece(m_block.data() + m_at, n);
    m_at += n;
    return piece;
  }
  void Exact(void* out, size_t size) {
    auto* bytes = static_cast<std::byte*>(out);
    for (size_t done = 0; done < size;) {
      const std::span<const std::byte> piece = Next(size - done);
      std::memcpy(bytes + done, piece.data(), piece.size());
      done += piece.size();
    }
  }
  uint32_t U32() {
    std::byte b[4];
    Exact(b, 4);
    return GetU32(b);
  }
  bool Finished() const { return m_next == m_digests.size() && m_at == m_block.size(); }

 private:
  void Fill() {
    if (m_next == m_digests.size()) throw LoadError(m_fields.What() + ": module records run past the end of its data");
    const size_t length = std::min<size_t>(m_blockSize, m_areaLength - m_next * size_t{m_blockSize});
    m_block.resize(length);
    for (size_t done = 0; done < length;) {
      size_t got = 0;
      try {
        got = m_fields.Source().Read(std::span(m_block.data() + done, std::min(length - done, m_pieceSize)));
      } catch (const std::exception& e) {
        throw LoadError(m_fields.What() + ": read failed: " + e.what());
      }
      if (got == 0) throw LoadError(m_fields.What() + " is truncated");
      done += std::min(got, length - done);
    }
    m_sha.Update(m_block.data(), length);
    if (m_sha.Finish() != m_digests[m_next])
      throw LoadError(m_fields.What() + " content hash does not match (corrupt or altered)");
    ++m_next;
    m_at = 0;
  }

  FieldReader& m_fields;
  size_t m_pieceSize;
  uint32_t m_blockSize = 0, m_areaLength = 0;
  std::vector<Digest> m_digests;
  std::vector<std::byte> m_block;
  size_t m_at = 0, m_next = 0;
  Sha256 m_sha;
};

// Feeds one chunk of known length to lua_load straight from verified blocks.
struct ChunkReader {
  VerifiedArea* Area;
  size_t Remaining;
  std::string Error;

  static const char* Read(lua_State*, void* ud, size_t* size) {
    auto* self = static_cast<ChunkReader*>(ud);
    *size = 0;
    if (self->Remaining == 0 || !self->Error.empty()) return nullptr;
    try {
      const std::span<const std::byte> piece = self->Area->Next(self->Remaining);
      self->Remaining -= piece.size();
      *size = piece.size();
      return reinterpret_cast<const char*>(piece.data());
    } catch (const std::exception& e) {
      // Not thrown through the interpreter: it reports a read error instead.
      self->Error = e.what();
      return nullptr;
    }
  }
};

// Reads one module record; leaves the loaded function on the stack.
// `mode` is lua_load's: "b" only for an assembly whose signature verified,
// since the binary chunk loader trusts what it reads and a crafted chunk
// corrupts memory; "t" for everything else, whose chunks are source text.
std::string ReadModule(lua_State* L, VerifiedArea& area, const std::string& what, const char* mode) {
  const uint32_t nameLength = area.U32();
  if (nameLength == 0 || nameLength > kMaxNameLength) throw LoadError(what + " has a bad module name");
  std::string name(nameLength, '\0');
  area.Exact(name.data(), nameLength);
  const uint32_t chunkLength = area.U32();
  if (chunkLength == 0 || chunkLength > kMaxChunkLength)
    throw LoadError(what + ": module '" + name + "' has a bad chunk length");
  ChunkReader reader{&area, chunkLength, {}};
  const int status = lua_load(L, &ChunkReader::Read, &reader, ("=" + name).c_str(), mode);
  if (!reader.Error.empty()) {
    if (status == LUA_OK) lua_pop(L, 1);
    throw LoadError(reader.Error);
  }
  if (status != LUA_OK) {
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "load failed";
    lua_pop(L, 1);
    if (reader.Remaining == 0 && message.find("truncated") != std::string::npos) message = "truncated chunk";
    throw LoadError(what + ": module '" + name + "' cannot be loaded: " + message);
  }
  if (reader.Remaining != 0) {
    lua_pop(L, 1);
    throw LoadError(what + ": module '" + name + "' has bytes after its chunk");
  }
  return name;
}

}  // namespace

UnpackedAssembly Unpack(lua_State* L, Stream& assembly, Stream* symbols, const DomainSettings& settings) {
  UnpackedAssembly out;
  Sha256 hash;
  FieldReader fields(assembly, "script assembly");

  std::byte prefix[kAssemblyPrefixSize];
  fields.Exact(prefix, sizeof prefix, &hash);
  if (std::memcmp(prefix, kAssemblyMagic, 4) != 0)
    throw LoadError("not a script assembly (bad magic)");
  if (GetU16(prefix + 4) != kFormatVersion)
    throw LoadError("script assembly format " + std::to_string(GetU16(prefix + 4)) + " is not supported");
  if (GetU16(prefix + 6) != kInterpreterVersion)
    throw LoadError("script assembly was built for interpreter version " + std::to_string(GetU16(prefix + 6)) +
                    ", this host runs " + std::to_string(kInterpreterVersion));
  const uint32_t moduleCount = GetU32(prefix + 8);
  if (moduleCount > kMaxModules) throw LoadError("script assembly has too many modules");
  Digest symbolsDigest;
  std::memcpy(symbolsDigest.data(), prefix + 12, 32);
  VerifiedArea area(fields, settings.ReadPieceSize);
  area.ReadTable(hash);

  Digest claimed;
  uint8_t kind = 0;
  Signature signature;
  fields.Exact(claimed.data(), claimed.size(), nullptr);
  fields.Exact(&kind, 1, nullptr);
  fields.Exact(signature.data(), signature.size(), nullptr);

  // The signature covers the claimed hash, the hash covers the block table,
  // and each block is held to its digest as it is read: a forged assembly
  // is refused before the interpreter sees any byte of its chunks.
  const char* mode = "t";
  if (!settings.VerificationKeyPem.empty()) {
    Pkey key;
    try {
      key = ReadPublicKeyPem(settings.VerificationKeyPem);
    } catch (const std::exception& e) {
      throw LoadError(e.what());
    }
    if (kind != kEd25519) throw LoadError("script assembly is not signed");
    std::vector<uint8_t> message(kSignaturePrefix.begin(), kSignaturePrefix.end());
    message.insert(message.end(), claimed.begin(), claimed.end());
    if (!Verify(key, message, signature)) throw LoadError("script assembly signature is not valid");
    mode = "b";
  } else if (settings.AllowUnsigned) {
    // Anyone can compute digests and a hash: what nobody signed loads as
    // source text only (the packer stores source in unsigned assemblies).
    engine::Debug::LogWarning("quillrun: loading a script assembly without signature verification (development setting)");
  } else {
    throw LoadError("no verification key is configured: refusing an unverified script assembly");
  }
  if (hash.Finish() != claimed) throw LoadError("script assembly content hash does not match (corrupt or altered)");

  lua_createtable(L, static_cast<int>(std::min<uint32_t>(moduleCount, 64)), 0);
  const int functions = lua_gettop(L);
  for (uint32_t i = 0; i < moduleCount; ++i) {
    out.Names.push_back(ReadModule(L, area, "script assembly", mode));
    lua_rawseti(L, functions, static_cast<lua_Integer>(i) + 1);
  }
  if (!area.Finished() || !fields.AtEnd()) throw LoadError("script assembly has data after its last module");

  if (symbols != nullptr) {
    if (symbolsDigest == Digest{}) throw LoadError("script assembly was packed without symbols");
    FieldReader pdb(*symbols, "symbol file");
    std::byte head[kSymbolsPrefixSize];
    pdb.Exact(head, sizeof head, nullptr);
    if (std::memcmp(head, kSymbolsMagic, 4) != 0) throw LoadError("not a symbol file (bad magic)");
    if (GetU16(head + 4) != kFormatVersion || GetU16(head + 6) != kInterpreterVersion)
      throw LoadError("symbol file format is not supported");
    if (std::memcmp(head + 8, claimed.data(), 32) != 0) throw LoadError("symbol file belongs to another assembly");
    Sha256 digest;
    if (pdb.U32(&digest) != moduleCount) throw LoadError("symbol file does not match the assembly");
    VerifiedArea symbolArea(pdb, settings.ReadPieceSize);
    symbolArea.ReadTable(digest);
    if (digest.Finish() != symbolsDigest) throw LoadError("symbol file does not match the assembly");
    for (uint32_t i = 0; i < moduleCount; ++i) {
      if (ReadModule(L, symbolArea, "symbol file", mode) != out.Names[i])
        throw LoadError("symbol file does not match the assembly");
      lua_rawseti(L, functions, static_cast<lua_Integer>(i) + 1);
    }
    if (!symbolArea.Finished() || !pdb.AtEnd()) throw LoadError("symbol file does not match the assembly");
    out.HasSymbols = true;
  }

  out.Functions = functions;
  return out;
}

}  // namespace quillrun::detail
