/*
 * Hashes bytes and files with SHA-256 and creates, uses and checks Ed25519 keys through OpenSSL.
 * Digests and signatures leave as lower-case hex by way of ToHex, and VerifyHex turns a signature
 * back into bytes with FromHex. OpenSSL objects are held in unique_ptrs with the deleters below,
 * so early returns and exceptions free them. Key generation, signing and file access report
 * failure by throwing, while VerifyHex answers false.
 */
#include "platform/content/signing.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace content {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Two digits per byte, high half first: 0xAF gives 10 and 15, hence "af".
std::string ToHex(const unsigned char* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

// Takes both letter cases; "4F" becomes 4 * 16 + 15 = 79. An odd length or a foreign character
// gives false, and out may then hold the bytes decoded so far, so use it only after true.
bool FromHex(std::string_view hex, std::vector<unsigned char>& out) {
  if (hex.size() % 2) return false;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

void WritePem(const std::filesystem::path& file, EVP_PKEY* key, bool isPrivate) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write key file " + file.string());
  int ok = isPrivate ? PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr)
                     : PEM_write_PUBKEY(f, key);
  // Closed before ok is tested, so the throw below doesn't leak the file.
  std::fclose(f);
  if (!ok) throw std::runtime_error("cannot write key file " + file.string());
}

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  // n is 32 for SHA-256, so the text has 64 digits.
  return ToHex(digest, n);
}

std::string Sha256Hex(std::string_view bytes) {
  return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Sha256File(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  MdCtx ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  // Reads in blocks of 65536 bytes, so memory use doesn't depend on the file's size.
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // still count. A file of 70000 bytes gives 65536, then 4464, and the loop ends after that
    // second block.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end sets eof and fail but not bad, so this catches real read errors only and no
  // digest of a partial file is returned.
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &n);
  return ToHex(digest, n);
}

std::string ReadFileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  // The stream is opened as binary and copied byte for byte, so line endings and a trailing
  // newline stay in the text.
  return {std::istreambuf_iterator<char>(in), {}};
}

void GenerateSigningKeyPair(const std::filesystem::path& privatePem,
                            const std::filesystem::path& publicPem) {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw std::runtime_error("cannot generate an Ed25519 key");
  WritePem(privatePem, key.get(), true);
  WritePem(publicPem, key.get(), false);
}

std::string SignHex(const std::filesystem::path& privatePem, std::string_view message) {
  std::FILE* f = std::fopen(privatePem.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read signing key " + privatePem.string());
  Pkey key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  // PEM can hold other key types, such as RSA, which would load without error; the type check
  // refuses them before signing.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    throw std::runtime_error("signing key " + privatePem.string() +
                             " is not an Ed25519 private key in PEM form");
  }
  MdCtx ctx(EVP_MD_CTX_new());
  // An Ed25519 signature is always 64 bytes, which makes 128 hex digits.
  unsigned char sig[64];
  size_t len = sizeof sig;
  // The digest argument is null because Ed25519 does its own hashing. It also has no update steps,
  // so the whole message goes in with one call.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    throw std::runtime_error("signing with " + privatePem.string() + " failed");
  }
  return ToHex(sig, len);
}

bool VerifyHex(std::string_view publicPem, std::string_view message, std::string_view signatureHex) {
  // The BIO reads publicPem in place without copying it, so the text has to outlive the BIO, as a
  // parameter does here.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size())));
  if (!bio) return false;
  Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return false;
  std::vector<unsigned char> sig;
  // Lets a signature read from a text file keep its final newline. Only the end is trimmed; a
  // space at the front or in the middle makes FromHex fail.
  while (!signatureHex.empty() && (signatureHex.back() == '\n' || signatureHex.back() == '\r' ||
                                   signatureHex.back() == ' ')) {
    signatureHex.remove_suffix(1);
  }
  if (!FromHex(signatureHex, sig) || sig.size() != 64) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  // Compared with 1 because OpenSSL reports a mismatch as 0 and may report other errors as
  // negative values, which would count as true in a plain test.
  return EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), sig.data(), sig.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace content
