// SHA-256 and Ed25519 over OpenSSL's EVP interface, for the assembly format.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;
struct evp_pkey_st;

namespace quillrun::detail {

using Digest = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;

/// Incremental SHA-256; one context reused for the whole input.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* data, size_t size);
  Digest Finish();

 private:
  evp_md_ctx_st* m_ctx = nullptr;
};

struct PkeyDeleter {
  void operator()(evp_pkey_st* key) const;
};
using Pkey = std::unique_ptr<evp_pkey_st, PkeyDeleter>;

/// Keys in PEM text. Throw std::runtime_error naming what is wrong.
Pkey ReadPrivateKeyPem(std::string_view pem);
Pkey ReadPublicKeyPem(std::string_view pem);
Pkey GenerateEd25519();
std::string PrivateKeyPem(const Pkey& key);
std::string PublicKeyPem(const Pkey& key);

Signature Sign(const Pkey& key, std::span<const uint8_t> message);
bool Verify(const Pkey& key, std::span<const uint8_t> message, const Signature& signature);

}  // namespace quillrun::detail
