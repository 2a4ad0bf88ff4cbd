// The script assembly container as a release domain reads it.
#include "fuzz/assembly_load.h"
#include "fuzz/fuzz_target.h"

using namespace quillfuzz;

// A release domain: only a signature made with its key lets a byte through,
// and the fuzzer has no key. only a signature made with its key lets a byte through,
// and the fuzzer has no key.
QUILL_FUZZ_TARGET(assembly_signed) {
  static const quillrun::KeyPair keys = quillrun::GenerateKeyPair();
  quillrun::DomainSettings settings;
  settings.VerificationKeyPem = keys.PublicPem;
  Load(Bytes(reinterpret_cast<const std::byte*>(input.data()), reinterpret_cast<const std::byte*>(input.data()) + input.size()),
       std::move(settings));
}

