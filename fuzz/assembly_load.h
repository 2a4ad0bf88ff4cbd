// Shared by the two script assembly targets: loading a container into a
// fresh domain, and resealing fuzzed bytes.
#pragma once

#include <lua.hpp>

#include <cstring>
#include <vector>

#include "platform/engine/log.h"
#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/container.h"
#include "platform/quillrun/detail/crypto.h"
#include "platform/quillrun/pack.h"

namespace quillfuzz {

using quillrun::Bytes;
namespace qd = quillrun::detail;

inline void Quiet() {
  static const bool once = [] {
    engine::Debug::RemoveSink(engine::Debug::Console());
    return true;
  }();
  (void)once;
}

// Script code in a fuzzed module may loop forever; a count hook ends it.
inline void Budget(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget spent"); }

inline void Load(const Bytes& container, quillrun::DomainSettings settings) {
  Quiet();
  settings.MemoryLimit = size_t{256} << 20;
  quillrun::AppDomain domain(std::move(settings));
  lua_sethook(domain.State(), &Budget, LUA_MASKCOUNT, 1'000'000);
  quillrun::MemoryStream stream = quillrun::MemoryStream::View(container);
  try {
    domain.LoadAssembly(stream);
  } catch (const quillrun::LoadError&) {
  }
}

// Anyone can compute the digests and the content hash; only the signature
// needs a key. Rebuilding them from the bytes the fuzzer wrote gets its
// module records past the block checks to the chunk loader.
inline Bytes Reseal(std::span<const uint8_t> input) {
  const size_t tableHead = qd::kAssemblyPrefixSize + 8;
  const size_t trailer = 32 + 1 + 64;
  Bytes in(reinterpret_cast<const std::byte*>(input.data()), reinterpret_cast<const std::byte*>(input.data()) + input.size());
  if (in.size() < tableHead) return in;
  uint32_t blockSize = qd::GetU32(in.data() + qd::kAssemblyPrefixSize);
  const uint32_t claimedArea = qd::GetU32(in.data() + qd::kAssemblyPrefixSize + 4);
  if (blockSize < qd::kMinBlockSize || blockSize > qd::kMaxBlockSize) blockSize = qd::kBlockSize;
  const size_t claimedBlocks = (size_t{claimedArea} + blockSize - 1) / blockSize;
  size_t areaStart = tableHead + claimedBlocks * 32 + trailer;
  if (claimedBlocks > qd::kMaxBlocks || areaStart > in.size()) areaStart = std::min(in.size(), tableHead + trailer);
  const std::span<const std::byte> area(in.data() + areaStart, in.size() - areaStart);

  Bytes out(in.begin(), in.begin() + qd::kAssemblyPrefixSize);
  qd::PutU32(out, blockSize);
  qd::PutU32(out, static_cast<uint32_t>(area.size()));
  for (size_t at = 0; at < area.size(); at += blockSize) {
    qd::Sha256 block;
    block.Update(area.data() + at, std::min<size_t>(blockSize, area.size() - at));
    const qd::Digest d = block.Finish();
    for (uint8_t b : d) out.push_back(std::byte{b});
  }
  qd::Sha256 hash;
  hash.Update(out.data(), out.size());
  const qd::Digest h = hash.Finish();
  for (uint8_t b : h) out.push_back(std::byte{b});
  out.push_back(std::byte{qd::kUnsigned});
  out.resize(out.size() + 64);
  out.insert(out.end(), area.begin(), area.end());
  return out;
}

}  // namespace quillfuzz

