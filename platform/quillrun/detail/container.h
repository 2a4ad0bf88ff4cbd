// The on-disk layout of assemblies and symbol files (little-endian).
//
// Assembly:
//   "QASM" u16 format u16 interpreter-version u32 module-count
//   u8[32] symbols-digest (zeros when packed without symbols)   } hashed
//   block table                                                 } hashed
//   u8[32] content-hash  u8 signature-kind  u8[64] signature
//   area: per module u32 name-length, name, u32 chunk-length, chunk
// The content hash is SHA-256 over the hashed parts in file order. The
// signature (kind 1, Ed25519) covers kSignaturePrefix followed by the hash,
// so the symbols digest, and with it the symbol file, are signed too.
//
// Block table: u32 block-size u32 area-length, then one SHA-256 digest per
// block of the area (the last block may be short). A reader checks each
// block against its digest before it uses any byte of it, so the
// interpreter's chunk loader never sees a byte the signature does not cover
// (it trusts the shape of what it loads: nesting depth, sizes).
//
// Symbol file:
//   "QPDB" u16 format u16 interpreter-version u8[32] assembly-content-hash
//   u32 module-count, block table, then the area as above with full debug
//   information. The symbols digest is SHA-256 over module-count and the
//   block table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillrun::detail {

inline constexpr char kAssemblyMagic[4] = {'Q', 'A', 'S', 'M'};
inline constexpr char kSymbolsMagic[4] = {'Q', 'P', 'D', 'B'};
inline constexpr uint16_t kFormatVersion = 2;
inline constexpr uint16_t kInterpreterVersion = 504;
inline constexpr uint8_t kUnsigned = 0, kEd25519 = 1;
inline constexpr std::string_view kSignaturePrefix{"quillrun assembly signature v1\n"};
inline constexpr size_t kAssemblyPrefixSize = 4 + 2 + 2 + 4 + 32;
inline constexpr size_t kSymbolsPrefixSize = 4 + 2 + 2 + 32;

// Limits a reader enforces before it allocates anything.
inline constexpr uint32_t kMaxModules = 1u << 16;
inline constexpr uint32_t kMaxNameLength = 1024;
inline constexpr uint32_t kMaxChunkLength = 64u << 20;
inline constexpr uint32_t kBlockSize = 4096;  // what the packer writes
inline constexpr uint32_t kMinBlockSize = 256, kMaxBlockSize = 1u << 20;
inline constexpr uint32_t kMaxBlocks = 1u << 16;

inline void PutU16(std::vector<std::byte>& out, uint16_t v) {
  out.push_back(std::byte(v & 0xff));
  out.push_back(std::byte(v >> 8));
}
inline void PutU32(std::vector<std::byte>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xff));
}
inline uint16_t GetU16(const std::byte* p) { return uint16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }
inline uint32_t GetU32(const std::byte* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace quillrun::detail
