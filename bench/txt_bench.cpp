// Parsing a 10 MiB text table, deciphering included: bytes per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/txt_data.h"
#include "host/encryption.h"
#include "platform/engine/log.h"
#include "platform/engine/vector3.h"
#include "platform/reflect/builder.h"

namespace txt_bench {
struct Row {
  int id = 0;
  std::string name;
  float weight = 0.0f;
  engine::Vector3 offset;
  int level = 0;
};
}  // namespace txt_bench

QUILL_REFLECT(txt_bench::Row, "Bench.TxtRow") {
  t.Field("id", &txt_bench::Row::id);
  t.Field("name", &txt_bench::Row::name);
  t.Field("weight", &txt_bench::Row::weight);
  t.Field("offset", &txt_bench::Row::offset);
  t.Field("level", &txt_bench::Row::level);
}

namespace {

void BM_ParseTable(benchmark::State& state) {
  std::string plain;
  for (int id = 0; plain.size() < 10u * 1024u * 1024u; ++id) {
    plain += std::to_string(id) + "|Item number " + std::to_string(id) + "|" + std::to_string(id % 97) +
             ".25|1.5," + std::to_string(id % 13) + ",-2|" + std::to_string(id % 60) + "\r\n";
  }
  // The host's cipher with the rules switched on, as shipped tables are.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quill_txt_bench";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "EncryptionRules.json") << R"({"type": "EncryptionScriptObject", "Encryption": true})";
  EncryptionScriptObject::SetResourceFolder(folder);
  EncryptionScriptObject::Forget();
  const std::string cipher = Encryption::Encrypt(plain);
  Main::TXTData::TxtSettings::Decrypt = [](std::string_view text) { return Encryption::Decrypt(text); };
  engine::Debug::RemoveSink(engine::Debug::Console());
  auto asset = engine::TextAsset::FromText(cipher);
  Main::TXTData::TXTDataTools<txt_bench::Row> tools;
  tools.path = "Assets/HotUpdateResources/TextAsset/Txts/Bench.txt";
  size_t rows = 0;
  for (auto _ : state) {
    rows = tools.ReadTextAssset(*asset)->Count();
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(plain.size()) * state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["ciphered"] = cipher != plain ? 1 : 0;
}
BENCHMARK(BM_ParseTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
