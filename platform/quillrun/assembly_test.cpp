#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/log.h"
#include <lua.hpp>

#include "platform/quillrun/detail/container.h"
#include "platform/quillrun/test_support.h"

namespace quillrun {
namespace {

using namespace quillrun::testing;
using ::testing::HasSubstr;

const auto kGreeter = Modules({{"Demo.Greeter", R"(
  local Greeter = quill.class("Demo.Greeter")
  function Greeter.Hello(name) return "hello " .. name end
)"}});

// Where the claimed content hash and the module records start in a packed
// assembly: after the prefix and the block table.
size_t HashOffset(const Bytes& assembly) {
  const size_t table = detail::kAssemblyPrefixSize;
  const uint32_t blockSize = detail::GetU32(assembly.data() + table);
  const uint32_t area = detail::GetU32(assembly.data() + table + 4);
  return table + 8 + 32 * ((area + blockSize - 1) / blockSize);
}
size_t AreaOffset(const Bytes& assembly) { return HashOffset(assembly) + 32 + 1 + 64; }

// Loads `assembly` into a verifying domain and returns the error text, or
// "" when it loaded.
std::string LoadError(const Bytes& assembly, const Bytes* symbols = nullptr, DomainSettings settings = VerifyingSettings()) {
  AppDomain domain(std::move(settings));
  MemoryStream stream(assembly);
  MemoryStream pdb(symbols ? *symbols : Bytes{});
  try {
    domain.LoadAssembly(stream, symbols ? &pdb : nullptr);
  } catch (const quillrun::LoadError& e) {
    return e.what();
  }
  return "";
}

TEST(Assembly, SignedAssemblyLoadsThroughSmallPieces) {
  const PackedAssembly packed = PackSigned(kGreeter);
  AppDomain domain(VerifyingSettings());
  TrickleStream stream(packed.Assembly, 7);
  domain.LoadAssembly(stream);
  ASSERT_NE(domain.GetType("Demo.Greeter"), nullptr);
  // Reads go in pieces no larger than the configured size: the domain never
  // asks for the whole assembly at once.
  EXPECT_LE(stream.LargestRequest(), domain.Settings().ReadPieceSize);
}

TEST(Assembly, RefusesWhatVerificationCannotAccept) {
  const PackedAssembly signedPack = PackSigned(kGreeter);
  const PackedAssembly unsignedPack = PackAssembly(kGreeter);
  PackOptions otherKey;
  otherKey.SignKeyPem = GenerateKeyPair().PrivatePem;
  const PackedAssembly wrongKey = PackAssembly(kGreeter, otherKey);

  Bytes chunkFlipped = signedPack.Assembly;
  chunkFlipped[chunkFlipped.size() - 10] ^= std::byte{0x01};
  Bytes hashFlipped = signedPack.Assembly;
  hashFlipped[HashOffset(hashFlipped) + 3] ^= std::byte{0x01};
  Bytes tableFlipped = signedPack.Assembly;
  tableFlipped[HashOffset(tableFlipped) - 1] ^= std::byte{0x01};

  EXPECT_THAT(LoadError(unsignedPack.Assembly), HasSubstr("not signed"));
  EXPECT_THAT(LoadError(wrongKey.Assembly), HasSubstr("signature is not valid"));
  EXPECT_THAT(LoadError(hashFlipped), HasSubstr("signature is not valid"));
  EXPECT_THAT(LoadError(chunkFlipped), HasSubstr("content hash does not match"));
  EXPECT_THAT(LoadError(tableFlipped), HasSubstr("content hash does not match"));
  EXPECT_THAT(LoadError(signedPack.Assembly, nullptr, DomainSettings{}), HasSubstr("no verification key"));
  DomainSettings badKey;
  badKey.VerificationKeyPem = "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n";
  EXPECT_THAT(LoadError(signedPack.Assembly, nullptr, badKey), HasSubstr("cannot read the verification key"));
}

TEST(Assembly, TamperedAssemblyRunsNoCode) {
  // The top level would set a global; a refused assembly must not get there.
  const auto modules = Modules({{"Evil", "quill.ran = true"}});
  Bytes tampered = PackSigned(modules).Assembly;
  tampered.back() ^= std::byte{0x20};
  AppDomain domain(VerifyingSettings());
  MemoryStream stream(tampered);
  EXPECT_THROW(domain.LoadAssembly(stream), quillrun::LoadError);
  lua_State* L = domain.State();
  lua_getglobal(L, "quill");
  lua_getfield(L, -1, "ran");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 2);
}

TEST(Assembly, UnsignedAllowedOnlyByDevelopmentSettingWithWarning) {
  engine::CaptureSink capture;
  DomainSettings settings;
  settings.AllowUnsigned = true;
  EXPECT_EQ(LoadError(PackAssembly(kGreeter).Assembly, nullptr, settings), "");
  EXPECT_THAT(capture.Texts(), ::testing::Contains(HasSubstr("without signature verification")));
}

// Digests and a content hash are no proof of origin: without a signature
// the domain loads source text, and a binary chunk, which could corrupt the
// interpreter's memory, never reaches its loader.
TEST(Assembly, UnsignedAssembliesLoadSourceTextOnly) {
  DomainSettings development;
  development.AllowUnsigned = true;
  EXPECT_EQ(LoadError(PackAssembly(kGreeter).Assembly, nullptr, development), "");

  std::vector<CompiledModule> compiled = CompileModules(kGreeter);
  for (CompiledModule& module : compiled) module.Source.clear();  // binary chunks only
  const PackedAssembly binary = WriteContainers(compiled);
  EXPECT_THAT(LoadError(binary.Assembly, nullptr, development), HasSubstr("attempt to load a binary chunk"));
  // Signed, the same chunks load.
  PackOptions signing;
  signing.SignKeyPem = TestKeys().PrivatePem;
  EXPECT_EQ(LoadError(WriteContainers(compiled, signing).Assembly), "");
}

TEST(Assembly, BadInputIsALoadErrorNeverACrash) {
  const Bytes good = PackSigned(kGreeter).Assembly;
  auto truncated = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)); };
  Bytes badMagic = good;
  badMagic[0] = std::byte{'X'};
  Bytes garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = std::byte(static_cast<uint8_t>(i * 37 + 11));

  // Containers whose chunks the interpreter must refuse, hashed and signed
  // correctly so that the chunk itself is what fails.
  auto withChunk = [](Bytes chunk) {
    CompiledModule module{"Odd", std::move(chunk), {}, {}};
    PackOptions options;
    options.SignKeyPem = TestKeys().PrivatePem;
    return WriteContainers(std::span(&module, 1), options).Assembly;
  };
  std::vector<CompiledModule> compiled = CompileModules(kGreeter);
  Bytes otherVersion = compiled[0].Chunk;
  otherVersion[4] = std::byte{0x53};
  const std::string source = "return 1";
  Bytes sourceChunk(reinterpret_cast<const std::byte*>(source.data()),
                    reinterpret_cast<const std::byte*>(source.data() + source.size()));
  Bytes cutChunk(compiled[0].Chunk.begin(), compiled[0].Chunk.begin() + 40);
  // Functions nested far deeper than the compiler ever writes them (each
  // level an empty function holding the next) would overflow the loader's
  // stack; spliced behind a genuine signed header they never reach it.
  Bytes deepChunk(compiled[0].Chunk.begin(), compiled[0].Chunk.begin() + 32);
  constexpr int kDepth = 1 << 20;
  for (int i = 0; i < kDepth; ++i)
    for (uint8_t b : {0x80, 0x80, 0x80, 0x00, 0x00, 0x02, 0x80, 0x80, 0x80, i + 1 < kDepth ? 0x81 : 0x80})
      deepChunk.push_back(std::byte{b});
  for (int i = 0; i < kDepth; ++i)
    for (int k = 0; k < 4; ++k) deepChunk.push_back(std::byte{0x80});
  Bytes spliced(good.begin(), good.begin() + static_cast<ptrdiff_t>(AreaOffset(good)));
  const Bytes deepRecord = withChunk(deepChunk);
  spliced.insert(spliced.end(), deepRecord.begin() + static_cast<ptrdiff_t>(AreaOffset(deepRecord)), deepRecord.end());
  Bytes hugeCount = good;  // claims more modules than its records hold
  hugeCount[8] = std::byte{0xff};
  Bytes hugeBlocks = good;  // a block table far longer than the stream
  hugeBlocks[detail::kAssemblyPrefixSize + 7] = std::byte{0x7f};

  struct Case {
    const char* Name;
    Bytes Input;
    const char* Message;
  };
  const Case cases[] = {
      {"empty", {}, "truncated"},
      {"cut in header", truncated(20), "truncated"},
      {"cut in module", truncated(good.size() - 5), "truncated"},
      {"wrong magic", badMagic, "bad magic"},
      {"garbage", garbage, "bad magic"},
      {"other interpreter version", withChunk(otherVersion), "version mismatch"},
      {"source chunk", withChunk(sourceChunk), "attempt to load a text chunk"},
      {"chunk cut short", withChunk(cutChunk), "truncated"},
      {"hostile chunk behind a signed header", spliced, "content hash does not match"},
      {"module count beyond the records", hugeCount, "content hash does not match"},
      {"block table beyond the stream", hugeBlocks, "too large"},
  };
  for (const Case& c : cases) EXPECT_THAT(LoadError(c.Input), HasSubstr(c.Message)) << c.Name;
}

TEST(Assembly, WrongDecryptionKeyGarbageIsRefused) {
  // A stream decrypting with the wrong key yields noise of the right length.
  Bytes noise = PackSigned(kGreeter).Assembly;
  uint32_t state = 12345;
  for (std::byte& b : noise) {
    state = state * 1103515245u + 12345u;
    b ^= std::byte(static_cast<uint8_t>(state >> 16) | 1);
  }
  EXPECT_THAT(LoadError(noise), HasSubstr("bad magic"));
}

TEST(Assembly, SymbolsMustBelongToTheAssembly) {
  const PackedAssembly mine = PackSigned(kGreeter, true);
  const PackedAssembly other = PackSigned(Modules({{"Demo.Greeter", "local x = 1"}}), true);
  const PackedAssembly noSymbols = PackSigned(kGreeter);

  EXPECT_EQ(LoadError(mine.Assembly, &mine.Symbols), "");
  EXPECT_THAT(LoadError(mine.Assembly, &other.Symbols), HasSubstr("belongs to another assembly"));
  EXPECT_THAT(LoadError(noSymbols.Assembly, &mine.Symbols), HasSubstr("packed without symbols"));
  // Symbols are covered by the signed assembly: swapping their code is noticed.
  Bytes forged = mine.Symbols;
  forged[forged.size() - 6] ^= std::byte{0x01};
  EXPECT_THAT(LoadError(mine.Assembly, &forged), ::testing::AnyOf(HasSubstr("does not match"), HasSubstr("cannot be loaded")));
}

TEST(Assembly, FailingTopLevelIsALoadErrorNamingTheModule) {
  const auto modules = Modules({{"Broken", "local t = nil\nreturn t.x"}});
  EXPECT_THAT(LoadError(PackSigned(modules).Assembly), HasSubstr("module 'Broken' failed"));
}

TEST(Pack, DirectoryModulesKeysAndErrors) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quillrun_pack_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "src/Frame/Time");
  std::ofstream(dir / "src/Frame/Time/Clock.lua") << "quill.class('Frame.Time.Clock')\n";
  std::ofstream(dir / "src/Main.lua") << "quill.class('Main')\n";
  std::ofstream(dir / "src/notes.txt") << "not a module";

  GenerateKeyPair(dir / "keys");
  EXPECT_TRUE(fs::exists(dir / "keys/assembly_sign.pem"));
  EXPECT_THROW(GenerateKeyPair(dir / "keys"), PackError);  // never overwrites a key

  PackOptions options;
  options.SignKeyFile = dir / "keys/assembly_sign.pem";
  options.WithSymbols = true;
  const PackedAssembly packed = PackAssembly(dir / "src", options);
  WritePackedAssembly(packed, dir / "out.qasm", dir / "out.pdb");

  std::ifstream verifyKey(dir / "keys/assembly_verify.pem");
  DomainSettings settings;
  settings.VerificationKeyPem.assign(std::istreambuf_iterator<char>(verifyKey), {});
  AppDomain domain(settings);
  MemoryStream assembly(packed.Assembly);
  domain.LoadAssembly(assembly);
  ASSERT_EQ(domain.LoadedTypes().size(), 2u);
  EXPECT_EQ(domain.LoadedTypes()[0]->FullName(), "Frame.Time.Clock");  // relative-path order

  std::ofstream(dir / "src/Bad.lua") << "local = 1";
  try {
    PackAssembly(dir / "src", options);
    ADD_FAILURE() << "syntax error not reported";
  } catch (const PackError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Bad.lua:1:"));
  }
  EXPECT_THROW(PackAssembly(dir / "missing", options), PackError);
  options.SignKeyFile = dir / "keys/assembly_verify.pem";  // a public key cannot sign
  EXPECT_THROW(PackAssembly(kGreeter, options), PackError);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quillrun
