#include "platform/quillrun/app_domain.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/log.h"
#include "platform/quillrun/detail/bindings.h"
#include "platform/quillrun/detail/container.h"
#include "platform/quillrun/detail/crypto.h"
#include "platform/quillrun/detail/prelude.h"
#include "platform/quillrun/detail/state.h"
#include "platform/quillrun/detail/trace.h"

namespace quillrun {
namespace detail {

AppDomain& DomainOf(lua_State* L) { return **static_cast<AppDomain**>(lua_getextraspace(L)); }
std::shared_ptr<StateLife> LifeOf(lua_State* L) { return DomainOf(L).m_life; }

void RaiseError(lua_State* L, std::string_view message) {
  lua_pushlstring(L, message.data(), message.size());
  lua_error(L);
  __builtin_unreachable();
}

void ArgError(lua_State* L, int arg, std::string_view function, std::string_view expected) {
  std::string text = "bad argument #" + std::to_string(arg) + " to '" + std::string(function) + "' (" +
                     std::string(expected) + " expected, got " + luaL_typename(L, arg) + ")";
  RaiseError(L, text);
}

}  // namespace detail

namespace {

// Registry keys (addresses of these objects).
char kInternalKey;
char kMessageHandlerKey;

// Text-only replacement of the base library's load: script code may compile
// source text, never binary chunks (those skip every check the assembly
// loader makes).
int SafeLoad(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* name = luaL_optstring(L, 2, text);
  if (luaL_loadbufferx(L, text, size, name, "t") != LUA_OK) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  if (!lua_isnoneornil(L, 4)) {
    lua_pushvalue(L, 4);
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return 1;
}

// collectgarbage without the options that change how the collector runs:
// a script that stops it keeps every host object it ever saw alive, and
// host memory is not under the state's limit. Upvalue 1: the original.
int SafeCollectGarbage(lua_State* L) {
  static constexpr std::string_view kAllowed[] = {"collect", "count", "step", "isrunning"};
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::find(std::begin(kAllowed), std::end(kAllowed), option) == std::end(kAllowed))
    return luaL_error(L, "collectgarbage option '%s' is not available to scripts", option);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

}  // namespace

int AppDomain::LuaMessageHandler(lua_State* L) {
  AppDomain& domain = detail::DomainOf(L);
  const char* message = nullptr;
  if (lua_type(L, 1) == LUA_TSTRING) {
    message = lua_tostring(L, 1);
  } else {
    message = luaL_tolstring(L, 1, nullptr);
  }
  try {
    domain.m_lastTrace = detail::FormatTrace(L, 1);
  } catch (...) {
  }
  lua_pushstring(L, message);
  return 1;
}

namespace {

// Reads container fields (not the area) in full, hashing them when asked.
class FieldReader {
 public:
  FieldReader(Stream& stream, std::string what) : m_stream(stream), m_what(std::move(what)) {}

  void Exact(void* out, size_t size, detail::Sha256* hash) {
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
  uint32_t U32(detail::Sha256* hash) {
    std::byte b[4];
    Exact(b, 4, hash);
    return detail::GetU32(b);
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
  void ReadTable(detail::Sha256& hash) {
    m_blockSize = m_fields.U32(&hash);
    m_areaLength = m_fields.U32(&hash);
    if (m_blockSize < detail::kMinBlockSize || m_blockSize > detail::kMaxBlockSize)
      throw LoadError(m_fields.What() + " has a bad block size");
    const uint64_t count = (uint64_t{m_areaLength} + m_blockSize - 1) / m_blockSize;
    if (count > detail::kMaxBlocks) throw LoadError(m_fields.What() + " is too large");
    for (uint64_t i = 0; i < count; ++i) {
      detail::Digest digest;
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
    return detail::GetU32(b);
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
  std::vector<detail::Digest> m_digests;
  std::vector<std::byte> m_block;
  size_t m_at = 0, m_next = 0;
  detail::Sha256 m_sha;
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
std::string ReadModule(lua_State* L, VerifiedArea& area, const std::string& what) {
  const uint32_t nameLength = area.U32();
  if (nameLength == 0 || nameLength > detail::kMaxNameLength) throw LoadError(what + " has a bad module name");
  std::string name(nameLength, '\0');
  area.Exact(name.data(), nameLength);
  const uint32_t chunkLength = area.U32();
  if (chunkLength == 0 || chunkLength > detail::kMaxChunkLength)
    throw LoadError(what + ": module '" + name + "' has a bad chunk length");
  ChunkReader reader{&area, chunkLength, {}};
  const int status = lua_load(L, &ChunkReader::Read, &reader, ("=" + name).c_str(), "b");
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

// ---- life ------------------------------------------------------------------

AppDomain::AppDomain(DomainSettings settings)
    : m_settings(std::move(settings)), m_life(std::make_shared<detail::StateLife>()) {
  OpenState();
}

AppDomain::~AppDomain() {
  // Closing runs the finalizers of script objects, which may still call host
  // bindings and look up script types: close while all of it exists, and
  // only then let references see the state as gone.
  lua_close(m_state);
  {
    std::lock_guard lock(m_life->PendingMutex);
    m_life->L = nullptr;
    m_life->PendingUnrefs.clear();
  }
  m_types.clear();
  m_bindings.reset();
}

void* AppDomain::LuaAllocate(void* ud, void* ptr, size_t oldSize, size_t newSize) {
  return static_cast<AppDomain*>(ud)->Allocate(ptr, oldSize, newSize);
}

void AppDomain::OpenState() {
  m_state = lua_newstate(&AppDomain::LuaAllocate, this);
  if (m_state == nullptr) throw std::bad_alloc();
  lua_State* L = m_state;
  *static_cast<AppDomain**>(lua_getextraspace(L)) = this;
  m_life->L = L;
  m_life->Owner = std::this_thread::get_id();

  // Downloaded code gets no file, process or debug access.
  const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_TABLIBNAME, luaopen_table},
                           {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                           {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_COLIBNAME, luaopen_coroutine}};
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  lua_setglobal(L, "dofile");
  lua_pushnil(L);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, SafeLoad);
  lua_setglobal(L, "load");
  lua_getglobal(L, "collectgarbage");
  lua_pushcclosure(L, SafeCollectGarbage, 1);
  lua_setglobal(L, "collectgarbage");
  // Binary chunks never load from script code, so dumping one has no use;
  // it would only hand out the assembly's compiled code.
  lua_getglobal(L, LUA_STRLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);

  lua_pushcfunction(L, &AppDomain::LuaMessageHandler);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
  detail::InitTraceNames(L);

  if (luaL_loadbufferx(L, detail::kPrelude, std::strlen(detail::kPrelude), "=quill", "t") != LUA_OK ||
      lua_pcall(L, 0, 1, 0) != LUA_OK) {
    std::string message = lua_tostring(L, -1);
    lua_close(L);
    m_state = nullptr;
    throw std::runtime_error("quillrun prelude failed: " + message);
  }
  lua_getfield(L, -1, "quill");
  lua_setglobal(L, "quill");
  m_bindings = std::make_unique<detail::Bindings>(*this);
  m_bindings->Install(L, lua_gettop(L));
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kInternalKey);
}

void* AppDomain::Allocate(void* ptr, size_t oldSize, size_t newSize) {
  if (ptr == nullptr) oldSize = 0;
  if (newSize == 0) {
    m_allocated -= oldSize;
    std::free(ptr);
    return nullptr;
  }
  if (newSize > oldSize && newSize - oldSize > m_settings.MemoryLimit - std::min(m_allocated, m_settings.MemoryLimit))
    return nullptr;
  void* grown = std::realloc(ptr, newSize);
  if (grown != nullptr) m_allocated = m_allocated - oldSize + newSize;
  return grown;
}

// ---- loading -----------------------------------------------------------------

void AppDomain::LoadAssembly(Stream& assembly, Stream* symbols) {
  if (m_loaded) throw LoadError("an assembly is already loaded into this domain");
  lua_State* L = m_state;
  const int top = lua_gettop(L);
  try {
    ReadAssembly(assembly, symbols);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  lua_settop(L, top);
}

void AppDomain::ReadAssembly(Stream& assembly, Stream* symbols) {
  lua_State* L = m_state;
  m_life->DrainPending();
  detail::Sha256 hash;
  FieldReader fields(assembly, "script assembly");

  std::byte prefix[detail::kAssemblyPrefixSize];
  fields.Exact(prefix, sizeof prefix, &hash);
  if (std::memcmp(prefix, detail::kAssemblyMagic, 4) != 0)
    throw LoadError("not a script assembly (bad magic)");
  if (detail::GetU16(prefix + 4) != detail::kFormatVersion)
    throw LoadError("script assembly format " + std::to_string(detail::GetU16(prefix + 4)) + " is not supported");
  if (detail::GetU16(prefix + 6) != detail::kInterpreterVersion)
    throw LoadError("script assembly was built for interpreter version " + std::to_string(detail::GetU16(prefix + 6)) +
                    ", this host runs " + std::to_string(detail::kInterpreterVersion));
  const uint32_t moduleCount = detail::GetU32(prefix + 8);
  if (moduleCount > detail::kMaxModules) throw LoadError("script assembly has too many modules");
  detail::Digest symbolsDigest;
  std::memcpy(symbolsDigest.data(), prefix + 12, 32);
  VerifiedArea area(fields, m_settings.ReadPieceSize);
  area.ReadTable(hash);

  detail::Digest claimed;
  uint8_t kind = 0;
  detail::Signature signature;
  fields.Exact(claimed.data(), claimed.size(), nullptr);
  fields.Exact(&kind, 1, nullptr);
  fields.Exact(signature.data(), signature.size(), nullptr);

  // The signature covers the claimed hash, the hash covers the block table,
  // and each block is held to its digest as it is read: a forged assembly
  // is refused before the interpreter sees any byte of its chunks.
  if (!m_settings.VerificationKeyPem.empty()) {
    detail::Pkey key;
    try {
      key = detail::ReadPublicKeyPem(m_settings.VerificationKeyPem);
    } catch (const std::exception& e) {
      throw LoadError(e.what());
    }
    if (kind != detail::kEd25519) throw LoadError("script assembly is not signed");
    std::vector<uint8_t> message(detail::kSignaturePrefix.begin(), detail::kSignaturePrefix.end());
    message.insert(message.end(), claimed.begin(), claimed.end());
    if (!detail::Verify(key, message, signature)) throw LoadError("script assembly signature is not valid");
  } else if (m_settings.AllowUnsigned) {
    engine::Debug::LogWarning("quillrun: loading a script assembly without signature verification (development setting)");
  } else {
    throw LoadError("no verification key is configured: refusing an unverified script assembly");
  }
  if (hash.Finish() != claimed) throw LoadError("script assembly content hash does not match (corrupt or altered)");

  lua_createtable(L, static_cast<int>(std::min<uint32_t>(moduleCount, 64)), 0);
  const int functions = lua_gettop(L);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < moduleCount; ++i) {
    names.push_back(ReadModule(L, area, "script assembly"));
    lua_rawseti(L, functions, static_cast<lua_Integer>(i) + 1);
  }
  if (!area.Finished() || !fields.AtEnd()) throw LoadError("script assembly has data after its last module");

  if (symbols != nullptr) {
    if (symbolsDigest == detail::Digest{}) throw LoadError("script assembly was packed without symbols");
    FieldReader pdb(*symbols, "symbol file");
    std::byte head[detail::kSymbolsPrefixSize];
    pdb.Exact(head, sizeof head, nullptr);
    if (std::memcmp(head, detail::kSymbolsMagic, 4) != 0) throw LoadError("not a symbol file (bad magic)");
    if (detail::GetU16(head + 4) != detail::kFormatVersion || detail::GetU16(head + 6) != detail::kInterpreterVersion)
      throw LoadError("symbol file format is not supported");
    if (std::memcmp(head + 8, claimed.data(), 32) != 0) throw LoadError("symbol file belongs to another assembly");
    detail::Sha256 digest;
    if (pdb.U32(&digest) != moduleCount) throw LoadError("symbol file does not match the assembly");
    VerifiedArea symbolArea(pdb, m_settings.ReadPieceSize);
    symbolArea.ReadTable(digest);
    if (digest.Finish() != symbolsDigest) throw LoadError("symbol file does not match the assembly");
    for (uint32_t i = 0; i < moduleCount; ++i) {
      if (ReadModule(L, symbolArea, "symbol file") != names[i]) throw LoadError("symbol file does not match the assembly");
      lua_rawseti(L, functions, static_cast<lua_Integer>(i) + 1);
    }
    if (!symbolArea.Finished() || !pdb.AtEnd()) throw LoadError("symbol file does not match the assembly");
    m_hasSymbols = true;
  }

  m_loaded = true;
  for (uint32_t i = 0; i < moduleCount; ++i) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
    lua_rawgeti(L, functions, static_cast<lua_Integer>(i) + 1);
    lua_pushstring(L, names[i].c_str());
    if (lua_pcall(L, 1, 0, -3) != LUA_OK) {
      std::string message = lua_tostring(L, -1);
      throw LoadError("module '" + names[i] + "' failed: " + message + "\n" + m_lastTrace);
    }
    lua_pop(L, 1);
  }

  lua_rawgetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kInternalKey);
  lua_getfield(L, -1, "link");
  if (lua_pcall(L, 0, 0, -3) != LUA_OK) throw LoadError(std::string("script types: ") + lua_tostring(L, -1));
  lua_pop(L, 2);
  CollectTypes();
}

void AppDomain::CollectTypes() {
  lua_State* L = m_state;
  StackGuard guard{L, 0};
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kInternalKey);
  lua_getfield(L, -1, "types");
  const lua_Integer count = luaL_len(L, -1);
  std::map<const void*, ScriptType*> byMeta;
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, -1, i);
    const int meta = lua_gettop(L);
    auto type = std::unique_ptr<ScriptType>(new ScriptType(*this));
    lua_getfield(L, meta, "fullName");
    type->m_fullName = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, meta, "hostBase");
    if (lua_isstring(L, -1)) type->m_hostBaseName = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, meta, "fields");
    for (lua_Integer f = 1, n = luaL_len(L, -1); f <= n; ++f) {
      lua_rawgeti(L, -1, f);
      ScriptField field;
      lua_getfield(L, -1, "name");
      field.Name = lua_tostring(L, -1);
      lua_getfield(L, -2, "type");
      field.TypeName = lua_isstring(L, -1) ? lua_tostring(L, -1) : "object";
      lua_getfield(L, -3, "public");
      field.IsPublic = lua_toboolean(L, -1);
      field.DeclaringType = type.get();
      lua_pop(L, 4);
      type->m_fields.push_back(std::move(field));
    }
    lua_pop(L, 1);
    lua_getfield(L, meta, "cls");
    const int cls = lua_gettop(L);
    lua_getfield(L, meta, "methods");
    for (lua_Integer m = 1, n = luaL_len(L, -1); m <= n; ++m) {
      lua_rawgeti(L, -1, m);
      const std::string name = lua_tostring(L, -1);
      lua_pop(L, 1);
      lua_getfield(L, cls, name.c_str());
      if (!lua_isfunction(L, -1) || lua_iscfunction(L, -1)) {
        lua_pop(L, 1);
        continue;
      }
      auto method = std::make_unique<ScriptMethod>();
      method->m_name = name;
      method->m_declaring = type.get();
      lua_Debug ar;
      lua_pushvalue(L, -1);
      lua_getinfo(L, ">u", &ar);
      const char* first = ar.nparams > 0 ? lua_getlocal(L, nullptr, 1) : nullptr;
      method->m_isStatic = !(first != nullptr && std::strcmp(first, "self") == 0);
      method->m_parameterCount = ar.nparams - (method->m_isStatic ? 0 : 1);
      detail::NameFunction(L, lua_gettop(L), type->m_fullName + "." + name);
      method->m_function = Ref::Pop(L);
      type->m_methods.push_back(std::move(method));
    }
    lua_pop(L, 1);
    m_byClassTable[lua_topointer(L, -1)] = type.get();
    type->m_class = Ref::Pop(L);
    lua_getfield(L, meta, "inst");
    m_byInstanceMeta[lua_topointer(L, -1)] = type.get();
    lua_pop(L, 1);
    byMeta[lua_topointer(L, meta)] = type.get();
    m_byName[type->m_fullName] = type.get();
    m_typeList.push_back(type.get());
    m_types.push_back(std::move(type));
    lua_pop(L, 1);
  }
  // Script bases, now that every type exists.
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, -1, i);
    lua_getfield(L, -1, "baseMeta");
    if (lua_istable(L, -1)) byMeta[lua_topointer(L, -2)]->m_base = byMeta[lua_topointer(L, -1)];
    lua_pop(L, 2);
  }
  lua_pop(L, 2);
}

// ---- types -------------------------------------------------------------------

const ScriptType* AppDomain::GetType(std::string_view fullName) const {
  auto it = m_byName.find(fullName);
  return it == m_byName.end() ? nullptr : it->second;
}

const ScriptType* AppDomain::TypeOfValue(lua_State* L, int index) const {
  if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return nullptr;
  auto it = m_byInstanceMeta.find(lua_topointer(L, -1));
  lua_pop(L, 1);
  return it == m_byInstanceMeta.end() ? nullptr : it->second;
}

const ScriptType* AppDomain::TypeOfClass(lua_State* L, int index) const {
  if (lua_type(L, index) != LUA_TTABLE) return nullptr;
  auto it = m_byClassTable.find(lua_topointer(L, index));
  return it == m_byClassTable.end() ? nullptr : it->second;
}

ScriptObject AppDomain::ObjectAt(lua_State* L, int index) const {
  ScriptObject object;
  const ScriptType* type = TypeOfValue(L, index);
  if (type == nullptr) return object;
  object.m_data = std::make_shared<ScriptObject::Data>();
  object.m_data->Type = type;
  object.m_data->Identity = lua_topointer(L, index);
  object.m_data->Table = Ref::Copy(L, index);
  return object;
}

// ---- calls -------------------------------------------------------------------

void AppDomain::ThrowCallError(int status) { ThrowCallError(m_state, status); }

void AppDomain::ThrowCallError(lua_State* L, int status) {
  std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error object is not a string";
  lua_pop(L, 1);
  std::string trace = status == LUA_ERRRUN ? std::move(m_lastTrace) : std::string();
  m_lastTrace.clear();
  throw ScriptError(std::move(message), std::move(trace));
}

ScriptObject AppDomain::CreateInstance(const ScriptType& type, bool runConstructor,
                                       std::span<const reflect::Value> args) {
  lua_State* L = m_state;
  StackGuard guard{L, 0};
  m_life->DrainPending();
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
  const int handler = lua_gettop(L);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kInternalKey);
  lua_getfield(L, -1, "alloc");
  lua_remove(L, -2);
  type.Push(L);
  if (const int status = lua_pcall(L, 1, 1, handler); status != LUA_OK) {
    lua_remove(L, handler);
    ThrowCallError(status);
  }
  ScriptObject object = ObjectAt(L, -1);
  lua_pop(L, 1);
  if (const ScriptMethod* ctor = runConstructor ? type.Constructor() : nullptr) {
    ctor->Push(L);
    object.Push(L);
    for (const reflect::Value& arg : args) PushValue(L, arg);
    if (const int status = lua_pcall(L, static_cast<int>(args.size()) + 1, 0, handler); status != LUA_OK) {
      lua_remove(L, handler);
      ThrowCallError(status);
    }
  }
  lua_pop(L, 1);
  return object;
}

InvocationContext AppDomain::BeginInvoke(const ScriptMethod& method) {
  return InvocationContext(*this, m_state, method);
}

PreparedCall AppDomain::PrepareStaticCall(const ScriptMethod& method) { return PreparedCall(*this, method); }

reflect::Value AppDomain::Invoke(const ScriptMethod& method, const ScriptObject* instance,
                                 std::span<const reflect::Value> args) {
  InvocationContext context = BeginInvoke(method);
  if (!method.IsStatic()) {
    if (instance == nullptr || !*instance)
      throw std::invalid_argument("instance method " + method.FullName() + " needs an instance");
    context.PushObject(*instance);
  }
  for (const reflect::Value& arg : args) context.PushValue(arg);
  context.Invoke();
  return context.ResultCount() > 0 ? context.ReadValue(0) : reflect::Value();
}

std::string AppDomain::CurrentStackTrace() const { return detail::FormatTrace(m_state, 0); }

// ---- registrations -----------------------------------------------------------

void AppDomain::RegisterCrossBindingAdaptor(CrossBindingAdaptor adaptor) {
  if (adaptor.BaseTypeName.empty() || !adaptor.CreateInstance)
    throw std::invalid_argument("a cross-binding adaptor needs a base type and a factory");
  for (CrossBindingAdaptor& existing : m_adaptors) {
    if (existing.BaseTypeName == adaptor.BaseTypeName) {
      existing = std::move(adaptor);
      return;
    }
  }
  m_adaptors.push_back(std::move(adaptor));
}

const CrossBindingAdaptor* AppDomain::FindAdaptor(std::string_view baseTypeName) const {
  for (const CrossBindingAdaptor& adaptor : m_adaptors)
    if (adaptor.BaseTypeName == baseTypeName) return &adaptor;
  return nullptr;
}

void AppDomain::RegisterMethodRedirection(std::string_view typeName, std::string_view methodName, int genericArgCount,
                                          int paramCount, RedirectionHandler handler) {
  m_redirections[RedirectionKey{std::string(typeName), std::string(methodName), genericArgCount, paramCount}] =
      std::move(handler);
}

void AppDomain::RegisterMethodRedirection(const reflect::MethodInfo& method, RedirectionHandler handler) {
  RegisterMethodRedirection(method.DeclaringType().FullName(), method.Name(), 0,
                            static_cast<int>(method.ParamCount()), std::move(handler));
}

const RedirectionHandler* AppDomain::FindRedirection(std::string_view type, std::string_view method, int generic,
                                                     int params) const {
  auto it = m_redirections.find(RedirectionKey{std::string(type), std::string(method), generic, params});
  return it == m_redirections.end() ? nullptr : &it->second;
}

void AppDomain::RegisterValueTypeBinder(std::unique_ptr<ValueTypeBinder> binder) {
  ValueTypeBinder& registered = *(m_binders[binder->Type().Cpp()] = std::move(binder));
  registered.Register(*this, m_state);
}

void AppDomain::RemoveValueTypeBinder(const reflect::TypeRef& type) {
  m_binders.erase(type.Cpp());
  m_bindings->ForgetStatics(type);
}

ValueTypeBinder* AppDomain::BinderFor(const reflect::TypeRef& type) const {
  if (m_binders.empty()) return nullptr;
  auto it = m_binders.find(type.Cpp());
  return it == m_binders.end() ? nullptr : it->second.get();
}

bool AppDomain::InitializeGeneratedBindings() {
  const reflect::TypeInfo* type = reflect::FindType(kGeneratedBindingsType);
  if (type == nullptr) return false;
  const reflect::MethodInfo* initialize = type->FindMethod("Initialize", 1, reflect::Binding::Static | reflect::Binding::Public);
  if (initialize == nullptr) return false;
  initialize->Invoke({}, {reflect::Value::Object(std::shared_ptr<AppDomain>(std::shared_ptr<AppDomain>{}, this))});
  return true;
}

// ---- values ------------------------------------------------------------------

void AppDomain::PushValue(lua_State* L, const reflect::Value& value) { m_bindings->Push(L, value); }
reflect::Value AppDomain::ToValue(lua_State* L, int index) { return m_bindings->ToValue(L, index); }

// ---- script instances -----------------------------------------------------

reflect::Value ScriptObject::HostObject() const {
  AppDomain& domain = m_data->Type->Domain();
  lua_State* L = domain.State();
  StackGuard guard{L, 0};
  Push(L);
  bool present = false;
  reflect::Value host = domain.m_bindings->HostObjectOf(L, -1, &present);
  lua_pop(L, 1);
  if (present) return host;
  const std::string base = m_data->Type->FirstHostBaseName();
  if (base.empty()) return host;
  const CrossBindingAdaptor* adaptor = domain.FindAdaptor(base);
  if (adaptor == nullptr) return host;
  host = adaptor->CreateInstance(domain, *this);
  SetHostObject(host);
  return host;
}

reflect::Value ScriptObject::GetField(std::string_view name) const {
  AppDomain& domain = m_data->Type->Domain();
  lua_State* L = domain.State();
  StackGuard guard{L, 0};
  Push(L);
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, -2);
  reflect::Value value = domain.ToValue(L, -1);
  lua_pop(L, 2);
  return value;
}

void ScriptObject::SetField(std::string_view name, const reflect::Value& value) const {
  AppDomain& domain = m_data->Type->Domain();
  lua_State* L = domain.State();
  StackGuard guard{L, 0};
  Push(L);
  lua_pushlstring(L, name.data(), name.size());
  domain.PushValue(L, value);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void ScriptObject::SetHostObject(reflect::Value object) const {
  AppDomain& domain = m_data->Type->Domain();
  lua_State* L = domain.State();
  StackGuard guard{L, 0};
  Push(L);
  domain.m_bindings->SetHostObjectOf(L, -1, object);
  lua_pop(L, 1);
}

}  // namespace quillrun
