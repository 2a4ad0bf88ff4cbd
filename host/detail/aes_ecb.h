// AES in ECB mode over one reusable cipher context. Internal to host/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace HotDll::Core::detail {

/// One cipher context keyed once. The UTF-8 bytes of the key are the AES key,
/// so the key must be 16, 24 or 32 bytes long (AES-128/192/256).
class AesEcb {
 public:
  static constexpr size_t kBlock = 16;

  /// Throws CryptoError for a key of another length.
  AesEcb(std::string_view key, bool encrypt, bool padding);
  ~AesEcb();
  AesEcb(const AesEcb&) = delete;
  AesEcb& operator=(const AesEcb&) = delete;

  /// Transforms a whole message (with PKCS#7 when padding is on). Throws
  /// CryptoError on bad length or bad padding.
  std::vector<uint8_t> Run(std::span<const uint8_t> in);

  /// Transforms whole blocks into `out` (in.size() bytes, a multiple of 16).
  /// No padding context is kept between calls, so any blocks may follow any
  /// others: ECB encrypts each block on its own.
  void Blocks(std::span<const uint8_t> in, uint8_t* out);

 private:
  struct Context;
  std::unique_ptr<Context> m_ctx;
  bool m_encrypt;
  bool m_padding;
};

/// Throws CryptoError unless the key's UTF-8 form is 16, 24 or 32 bytes.
void CheckAesKey(std::string_view key);

}  // namespace HotDll::Core::detail
