// One fuzz target: a function from bytes to nothing that must never crash,
// leak or hang, whatever the bytes.
//
// Built with clang and QUILL_FUZZ, each target file becomes a libFuzzer
// program of its own. Otherwise every target registers by name, and the
// replay test feeds it each input kept under fuzz/regress/<name>/, so an
// input that once broke a reader is run by every `./dev test`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillfuzz {

using Entry = void (*)(std::span<const uint8_t> input);

struct Target {
  std::string_view Name;
  Entry Run;
};

/// Registers a target for the replay test; returns true.
bool Register(std::string_view name, Entry run);
/// Every registered target, in registration order.
std::span<const Target> Targets();

}  // namespace quillfuzz

#ifdef QUILL_LIBFUZZER
#define QUILL_FUZZ_TARGET(name)                                                  \
  static void name##_Fuzz(std::span<const uint8_t> input);                       \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {      \
    name##_Fuzz(std::span<const uint8_t>(data, size));                           \
    return 0;                                                                    \
  }                                                                              \
  static void name##_Fuzz(std::span<const uint8_t> input)
#else
#define QUILL_FUZZ_TARGET(name)                                                  \
  static void name##_Fuzz(std::span<const uint8_t> input);                       \
  [[maybe_unused]] static const bool name##_kRegistered =                        \
      ::quillfuzz::Register(#name, &name##_Fuzz);                                \
  static void name##_Fuzz(std::span<const uint8_t> input)
#endif
