// The script assembly container as the development setting (no
// verification key) reads it.
#include "fuzz/assembly_load.h"
#include "fuzz/fuzz_target.h"

using namespace quillfuzz;

// The development setting: the first byte chooses between the bytes as they
// are and the bytes resealed with correct digests and hash.
QUILL_FUZZ_TARGET(assembly_dev) {
  if (input.empty()) return;
  quillrun::DomainSettings settings;
  settings.AllowUnsigned = true;
  const std::span<const uint8_t> rest = input.subspan(1);
  Load((input[0] & 1) ? Bytes(reinterpret_cast<const std::byte*>(rest.data()), reinterpret_cast<const std::byte*>(rest.data()) + rest.size())
                      : Reseal(rest),
       std::move(settings));
}
