/*
 * Wraps an OpenSSL cipher context for AES in ECB mode. The constructor fixes key, direction and
 * padding for the object's life. Run then transforms a whole message and starts afresh on each
 * call, while Blocks feeds whole blocks through an unpadded context without finishing it. Failures
 * leave as CryptoError, with OpenSSL's own reason added when there is one.
 */
#include "host/detail/aes_ecb.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <string>

#include "host/errors.h"

namespace HotDll::Core::detail {
namespace {

// Null for any other length, which CheckAesKey uses as its validity test.
const EVP_CIPHER* CipherFor(size_t keyBytes) {
  switch (keyBytes) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

// Reports the oldest queued OpenSSL error and then empties the queue, so that a later failure does
// not pick up a stale reason.
[[noreturn]] void Fail(const char* what) {
  unsigned long code = ERR_get_error();
  std::string text = std::string("AES ") + what;
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  ERR_clear_error();
  throw CryptoError(text);
}

}  // namespace

struct AesEcb::Context {
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  // Freeing a null context does nothing, so a failed allocation needs no special case.
  ~Context() { EVP_CIPHER_CTX_free(Ctx); }
};

void CheckAesKey(std::string_view key) {
  if (CipherFor(key.size()) == nullptr) {
    throw CryptoError("Specified key is not a valid size for this algorithm: " +
                      std::to_string(key.size()) + " bytes (16, 24 or 32 expected)");
  }
}

AesEcb::AesEcb(std::string_view key, bool encrypt, bool padding)
    : m_ctx(std::make_unique<Context>()), m_encrypt(encrypt), m_padding(padding) {
  // Checked first, so that CipherFor cannot return null below. If this throws, the m_ctx member is
  // already built and frees the context.
  CheckAesKey(key);
  if (m_ctx->Ctx == nullptr) Fail("context allocation failed");
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_CipherInit_ex(m_ctx->Ctx, CipherFor(key.size()), nullptr, keyBytes, nullptr,
                        encrypt ? 1 : 0) != 1) {
    Fail("initialisation failed");
  }
  // OpenSSL pads by default, so the unpadded mode has to be set explicitly.
  EVP_CIPHER_CTX_set_padding(m_ctx->Ctx, padding ? 1 : 0);
}

// Defined here because unique_ptr needs the complete Context type to delete it.
AesEcb::~AesEcb() = default;

std::vector<uint8_t> AesEcb::Run(std::span<const uint8_t> in) {
  // OpenSSL takes lengths as int; the margin also keeps the output with its extra block within
  // that range.
  if (in.size() > static_cast<size_t>(INT_MAX - 2 * kBlock)) throw CryptoError("AES input too long");
  if (!m_padding && in.size() % kBlock != 0) {
    throw CryptoError("The input data is not a complete block (" + std::to_string(in.size()) +
                      " bytes)");
  }
  // Reset the context's buffered state; the key schedule stays.
  if (EVP_CipherInit_ex(m_ctx->Ctx, nullptr, nullptr, nullptr, nullptr, m_encrypt ? 1 : 0) != 1) {
    Fail("reset failed");
  }
  // Padding can add a whole block: 16 bytes in give 32 out.
  std::vector<uint8_t> out(in.size() + kBlock);
  int produced = 0;
  int tail = 0;
  if (EVP_CipherUpdate(m_ctx->Ctx, out.data(), &produced, in.data(), static_cast<int>(in.size())) != 1) {
    Fail("update failed");
  }
  // When decrypting with padding, the last block is held back until here, where its padding is
  // checked and removed.
  if (EVP_CipherFinal_ex(m_ctx->Ctx, out.data() + produced, &tail) != 1) {
    Fail(m_encrypt ? "finalisation failed" : "padding is invalid and cannot be removed");
  }
  // Decrypting 32 bytes that hold 16 of text starts with 48 bytes of room and ends with 16.
  out.resize(static_cast<size_t>(produced + tail));
  return out;
}

// `out` must have room for in.size() bytes, as the output is exactly as long as the input.
void AesEcb::Blocks(std::span<const uint8_t> in, uint8_t* out) {
  if (in.size() % kBlock != 0) {
    throw CryptoError("The input data is not a complete block (" + std::to_string(in.size()) +
                      " bytes)");
  }
  // A padded context may hold a block back when decrypting, which would break that equal length.
  if (m_padding) throw CryptoError("AES block transform needs a context without padding");
  if (in.empty()) return;
  if (in.size() > static_cast<size_t>(INT_MAX)) throw CryptoError("AES input too long");
  int produced = 0;
  // With padding off and whole blocks in, the context buffers nothing, so no
  // finalisation is needed between calls.
  if (EVP_CipherUpdate(m_ctx->Ctx, out, &produced, in.data(), static_cast<int>(in.size())) != 1 ||
      static_cast<size_t>(produced) != in.size()) {
    Fail("update failed");
  }
}

}  // namespace HotDll::Core::detail
