// Sequential 4 KiB reads of a 4 MiB encrypted assembly through JStream, next
// to plain AES-ECB decryption of the same bytes with one reused context.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <vector>

#include "host/host.h"

namespace {

constexpr size_t kAssembly = 4u << 20;
// A multiple of the 16-byte AES block, so the raw loop's full chunks decrypt to exactly as many
// bytes as `out` holds.
constexpr size_t kRead = 4u << 10;
// Must be 16 characters: EVP_aes_128_ecb takes its key from this pointer without a length.
constexpr const char* kKey = "0123456789abcdef";

// Encrypted once, on the first call; the fixed seed gives both benchmarks the same bytes in every
// run.
const std::vector<uint8_t>& EncryptedAssembly() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> plain(kAssembly);
    std::mt19937 random(7);
    for (auto& b : plain) b = static_cast<uint8_t>(random());
    return *HotDll::Core::CryptoHelper::AesEncrypt(plain, kKey);
  }();
  return bytes;
}

void BM_JStreamSequentialRead(benchmark::State& state) {
  auto buffer = std::make_shared<std::vector<uint8_t>>(EncryptedAssembly());
  HotDll::Core::JStream stream(buffer, kKey);
  std::vector<uint8_t> out(kRead);
  for (auto _ : state) {
    // Without the rewind, later iterations would start at the end and read nothing.
    stream.Seek(0, HotDll::Core::SeekOrigin::Begin);
    while (stream.Read(out, 0, static_cast<int32_t>(kRead)) > 0) {
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(buffer->size()));
}
BENCHMARK(BM_JStreamSequentialRead)->Unit(benchmark::kMillisecond);

void BM_RawAesEcbDecrypt(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = EncryptedAssembly();
  // Set up outside the loop, so key expansion is not timed.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                     reinterpret_cast<const unsigned char*>(kKey), nullptr);
  // With padding on, EVP would hold back the last block for a final call that is not made here.
  // ECB chains nothing between blocks, so each pass can restart at offset 0 with the same context.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<uint8_t> out(kRead);
  for (auto _ : state) {
    for (size_t at = 0; at < buffer.size(); at += kRead) {
      int n = 0;
      // A ciphertext of 4 MiB plus 16 bytes would give 1,024 full chunks, then one of 16.
      int size = static_cast<int>(std::min(kRead, buffer.size() - at));
      EVP_DecryptUpdate(ctx, out.data(), &n, buffer.data() + at, size);
      benchmark::DoNotOptimize(out.data());
    }
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_RawAesEcbDecrypt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
