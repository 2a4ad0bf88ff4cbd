/*
 * Hashes bytes with SHA-256, moves Ed25519 keys between PEM text and OpenSSL key objects, and
 * signs and verifies messages with them. Both key readers return an Ed25519 key or throw, so Sign
 * and Verify do not check the algorithm again. Failures to read, write or generate a key, or to
 * sign, become std::runtime_error with OpenSSL's own reason attached, while Verify answers false.
 * OpenSSL's per-thread error queue is shared by all of these, so it is emptied after an error is
 * reported and after each verification.
 */
#include "platform/quillrun/detail/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace quillrun::detail {
namespace {

// Takes the oldest queued error as the reason and drops the rest, so a later failure cannot report
// a stale one. With an empty queue the text is just `what`.
std::string OpenSslError(std::string_view what) {
  std::string text(what);
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

// The pointer refers to the BIO's own buffer, which has no terminating zero, so the text is copied
// by size while the BIO is still alive.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

// PEM parsing accepts other algorithms too, such as RSA, so a key that parsed still needs this
// check.
void RequireEd25519(const Pkey& key, std::string_view what) {
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    throw std::runtime_error(std::string(what) + " is not an Ed25519 key");
}

}  // namespace

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
  if (m_ctx == nullptr || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context is released here;
    // freeing null does nothing.
    EVP_MD_CTX_free(m_ctx);
    throw std::runtime_error(OpenSslError("SHA-256 set-up failed"));
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_ctx); }

void Sha256::Update(const void* data, size_t size) {
  // An empty chunk does not change the digest, so `data` may be null when `size` is 0.
  if (size > 0) EVP_DigestUpdate(m_ctx, data, size);
}

Digest Sha256::Finish() {
  Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(m_ctx, digest.data(), &length);
  // A finalized context takes no more data; starting it again lets the same object hash another
  // input.
  EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr);
  return digest;
}

void PkeyDeleter::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

Pkey ReadPrivateKeyPem(std::string_view pem) {
  // The BIO reads the caller's bytes in place, so `pem` must stay valid until the key is parsed.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw std::runtime_error(OpenSslError("cannot read the signing key (PEM private key expected)"));
  RequireEd25519(key, "the signing key");
  return key;
}

namespace {

// An Ed25519 public key in PEM is a fixed 12-byte SubjectPublicKeyInfo
// prefix and the 32 key bytes. Reading that directly skips OpenSSL's general
// decoder, which tries every key format it knows and costs about a
// millisecond, most of the time a small assembly takes to load. Anything
// else falls back to the decoder (and its error messages).
Pkey ReadEd25519PublicKey(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----", kEnd = "-----END PUBLIC KEY-----";
  constexpr unsigned char kPrefix[12] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
  const size_t begin = pem.find(kBegin);
  const size_t end = pem.find(kEnd);
  // Null here means "not this exact form", not an error: the caller then tries the general
  // decoder.
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) return nullptr;
  std::string body;
  for (char c : pem.substr(begin + kBegin.size(), end - begin - kBegin.size()))
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') body += c;
  if (body.size() != 60) return nullptr;  // 44 bytes in base64
  unsigned char der[48];
  // EVP_DecodeBlock counts padding as decoded bytes: 60 characters give 60 / 4 * 3 = 45, although
  // the key data is 12 + 32 = 44. The buffer must therefore hold at least 45.
  if (EVP_DecodeBlock(der, reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size())) != 45)
    return nullptr;
  if (std::memcmp(der, kPrefix, sizeof kPrefix) != 0) return nullptr;
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, der + sizeof kPrefix, 32));
}

}  // namespace

Pkey ReadPublicKeyPem(std::string_view pem) {
  if (Pkey key = ReadEd25519PublicKey(pem)) return key;
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw std::runtime_error(OpenSslError("cannot read the verification key (PEM public key expected)"));
  // Only the decoder's result needs the check; the direct path has already matched the Ed25519
  // prefix.
  RequireEd25519(key, "the verification key");
  return key;
}

Pkey GenerateEd25519() {
  EVP_PKEY* raw = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  // Each step runs only if the one before succeeded, and the context is freed on both outcomes
  // before anything can throw.
  const bool ok = ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &raw) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) throw std::runtime_error(OpenSslError("Ed25519 key generation failed"));
  return Pkey(raw);
}

std::string PrivateKeyPem(const Pkey& key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the text holds the key unencrypted.
  if (PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error(OpenSslError("cannot write the private key"));
  return BioText(bio.get());
}

std::string PublicKeyPem(const Pkey& key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
    throw std::runtime_error(OpenSslError("cannot write the public key"));
  return BioText(bio.get());
}

Signature Sign(const Pkey& key, std::span<const uint8_t> message) {
  Signature signature{};
  size_t length = signature.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so the digest argument is null and the message goes through in
  // one call, not in pieces. `length` enters as the room available (64) and returns as the bytes
  // written.
  const bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
                  EVP_DigestSign(ctx, signature.data(), &length, message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok || length != signature.size()) throw std::runtime_error(OpenSslError("signing failed"));
  return signature;
}

bool Verify(const Pkey& key, std::span<const uint8_t> message, const Signature& signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
                  EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  // A rejected signature can leave entries in the queue, which OpenSslError would otherwise attach
  // to a later, unrelated failure.
  ERR_clear_error();
  return ok;
}

}  // namespace quillrun::detail
