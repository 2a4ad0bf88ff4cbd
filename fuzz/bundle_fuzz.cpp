// A cached bundle file: a zip archive whose entries become engine objects.
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/content/catalog.h"
#include "platform/content/detail/bundle_reader.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"

namespace {

namespace fs = std::filesystem;

// The reader opens bundles by path, as the cache holds them; one file per
// process, rewritten for every input.
const fs::path& BundleFile() {
  // Runs once per process. The process id in the name keeps parallel fuzzers off each other's
  // file.
  static const fs::path file = [] {
    engine::Debug::RemoveSink(engine::Debug::Console());
    return fs::temp_directory_path() / ("quill-fuzz-bundle-" + std::to_string(::getpid()) + ".zip");
  }();
  return file;
}

// Gives no names for bytes that libzip can't open as an archive, and at most 16 otherwise, which
// bounds the work of one input.
std::vector<std::string> EntryNames(const fs::path& file) {
  std::vector<std::string> names;
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) return names;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count && i < 16; ++i) {
    // libzip owns the name, so it is copied before the archive is discarded; a null name is
    // skipped.
    if (const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS)) names.emplace_back(name);
  }
  zip_discard(zip);
  return names;
}

}  // namespace

QUILL_FUZZ_TARGET(bundle) {
  const fs::path& file = BundleFile();
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the file is opened for reading.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  std::vector<std::string> names = EntryNames(file);
  // Makes sure the reader is asked at least once, even for bytes that list no entries.
  names.push_back("missing.txt");
  content::detail::BundleReader reader;
  for (const std::string& name : names) {
    try {
      std::vector<std::uint8_t> bytes = reader.Read(file, name);
      reader.Unref(file);
      const content::AssetType type = content::AssetTypeForFile(name).value_or(content::AssetType::TextAsset);
      (void)content::detail::MakeAsset(type, type, name, std::move(bytes));
    } catch (const std::runtime_error&) {
    }
  }
  reader.CloseAll();
}
