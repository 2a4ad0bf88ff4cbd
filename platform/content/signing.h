// Content digests and catalog signatures: SHA-256 and Ed25519 on OpenSSL.
// Keys are PEM files: PKCS#8 "PRIVATE KEY" for signing, "PUBLIC KEY" for
// verifying.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace content {

/// Lower-case hex of the SHA-256 of the bytes.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::string_view bytes);
/// Throws std::runtime_error naming the file when it cannot be read.
std::string Sha256File(const std::filesystem::path& file);

/// Writes a fresh key pair; throws std::runtime_error on failure.
void GenerateSigningKeyPair(const std::filesystem::path& privatePem,
                            const std::filesystem::path& publicPem);

/// The Ed25519 signature of `message` as lower-case hex. Throws
/// std::runtime_error when the key cannot be read or is not Ed25519.
std::string SignHex(const std::filesystem::path& privatePem, std::string_view message);

/// Whether `signatureHex` is a valid signature of `message` under the PEM
/// public key text. A malformed key or signature is simply not valid.
bool VerifyHex(std::string_view publicPem, std::string_view message, std::string_view signatureHex);

std::string ReadFileText(const std::filesystem::path& file);  // throws std::runtime_error

}  // namespace content
