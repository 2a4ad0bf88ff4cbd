// A text table as it comes out of a bundle: enciphered text, deciphered and
// cut into rows and typed cells.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/txt_data.h"
#include "fuzz/fuzz_target.h"
#include "host/encryption.h"
#include "platform/engine/color.h"
#include "platform/engine/log.h"
#include "platform/engine/text_asset.h"
#include "platform/engine/vector3.h"
#include "platform/reflect/builder.h"

namespace quillfuzz {

struct TableRow {
  int id = 0;
  std::string name;
  float weight = 0;
  engine::Vector3 offset;
  engine::Color tint;
  int level = 0;
  int64_t big = 0;
};

}  // namespace quillfuzz

QUILL_REFLECT(quillfuzz::TableRow, "Fuzz.TableRow") {
  t.Field("id", &quillfuzz::TableRow::id);
  t.Field("name", &quillfuzz::TableRow::name);
  t.Field("weight", &quillfuzz::TableRow::weight);
  t.Field("offset", &quillfuzz::TableRow::offset);
  t.Field("tint", &quillfuzz::TableRow::tint);
  t.Field("level", &quillfuzz::TableRow::level);
  t.Field("big", &quillfuzz::TableRow::big);
}

namespace {

void SetUpOnce() {
  static const bool done = [] {
    engine::Debug::RemoveSink(engine::Debug::Console());
    const auto folder = std::filesystem::temp_directory_path() / ("quill-fuzz-rules-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "EncryptionRules.json") << R"({"type": "EncryptionScriptObject", "Encryption": true})";
    EncryptionScriptObject::SetResourceFolder(folder);
    Main::TXTData::TxtSettings::Decrypt = [](std::string_view text) { return Encryption::Decrypt(text); };
    return true;
  }();
  (void)done;
}

}  // namespace

// The first byte chooses: the rest deciphered as it is (bad Base64, bad
// padding, a wrong key), or enciphered first so that the rows reach the
// parser.
QUILL_FUZZ_TARGET(text_table) {
  if (input.empty()) return;
  SetUpOnce();
  std::string text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  if (input[0] & 1) text = Encryption::Encrypt(text);
  Main::TXTData::TXTDataTools<quillfuzz::TableRow> tools;
  tools.path = "Assets/HotUpdateResources/TextAsset/Txts/Fuzz.txt";
  (void)tools.ReadTextAssset(*engine::TextAsset::FromText(text));
}
