// Parsing a 10 MiB text table: the host's parser with deciphering, the same
// on text already deciphered, and a plain parser that does nothing but read
// the same rows, which is the floor for the second. Bytes per second.
#include <benchmark/benchmark.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/txt_data.h"
#include "host/encryption.h"
#include "platform/engine/log.h"
#include "platform/engine/vector3.h"
#include "platform/reflect/builder.h"

namespace txt_bench {
// Fields stand in column order: PlainTable writes the cells, the registration lists the fields and
// DirectParse reads the cells in this same order. The text has no header row, so a new column goes
// in the same place in all of them.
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

// Rows of every cell kind but colour: id, text, float, vector, int.
const std::string& PlainTable() {
  // A function-local static: the text is built once, on the first call, and all three benchmarks
  // read the same bytes.
  static const std::string plain = [] {
    std::string text;
    // The size is tested before a row is added, so the last row is whole. Row 4242 reads 4242|Item
    // number 4242|71.25|1.5,4,-2|42.
    for (int id = 0; text.size() < 10u * 1024u * 1024u; ++id) {
      text += std::to_string(id) + "|Item number " + std::to_string(id) + "|" + std::to_string(id % 97) +
              ".25|1.5," + std::to_string(id % 13) + ",-2|" + std::to_string(id % 60) + "\r\n";
    }
    return text;
  }();
  return plain;
}

void BM_ParseTable(benchmark::State& state) {
  const std::string& plain = PlainTable();
  // The host's cipher with the rules switched on, as shipped tables are.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quill_txt_bench";
  std::filesystem::create_directories(folder);
  // The stream is a temporary that closes at the end of this statement, so the rules are on disk
  // before the cipher is pointed at the folder.
  std::ofstream(folder / "EncryptionRules.json") << R"({"type": "EncryptionScriptObject", "Encryption": true})";
  EncryptionScriptObject::SetResourceFolder(folder);
  EncryptionScriptObject::Forget();
  const std::string cipher = Encryption::Encrypt(plain);
  // This hook is a global that the next benchmark's parser would also see, hence the reset after
  // the loop.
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
  Main::TXTData::TxtSettings::Decrypt = nullptr;
  // Counts plain bytes, not ciphered ones, so that the three benchmarks' rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(plain.size()) * state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
  // 1 shows that Encrypt changed the text; at 0 the run would have had nothing to decipher.
  state.counters["ciphered"] = cipher != plain ? 1 : 0;
}
BENCHMARK(BM_ParseTable)->Unit(benchmark::kMillisecond);

void BM_ParseDecipheredTable(benchmark::State& state) {
  const std::string& plain = PlainTable();
  Main::TXTData::TxtSettings::Decrypt = nullptr;
  engine::Debug::RemoveSink(engine::Debug::Console());
  auto asset = engine::TextAsset::FromText(plain);
  Main::TXTData::TXTDataTools<txt_bench::Row> tools;
  tools.path = "Assets/HotUpdateResources/TextAsset/Txts/Bench.txt";
  size_t rows = 0;
  for (auto _ : state) {
    auto table = tools.ReadTextAssset(*asset);
    rows = table->Count();
    benchmark::DoNotOptimize(rows);
    // Guards against timing a parser that misreads: 4242 % 13 is 4, the y written for that row.
    if (table->Find(4242)->offset.y != 4242 % 13) state.SkipWithError("row 4242 misread");
  }
  state.SetBytesProcessed(static_cast<int64_t>(plain.size()) * state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ParseDecipheredTable)->Unit(benchmark::kMillisecond);

// A parser written for this one row type and nothing else: no checks, no
// log lines, no type registry.
struct DirectTable {
  std::vector<txt_bench::Row> Rows;
  // Holds indexes into Rows rather than pointers, which would dangle when the vector grows.
  std::unordered_map<int, size_t> Ids;
};

// from_chars leaves the value alone when it finds no number or one out of range, so such a cell
// reads as 0. It stops at the first character that does not fit: 71.25 read as an int gives 71.
template <class N>
N Number(std::string_view text) {
  N value{};
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

DirectTable DirectParse(std::string_view text) {
  DirectTable table;
  // Views into the input, so cutting a line copies nothing. They are not cleared between lines, so
  // each line must bring its five cells.
  std::string_view cells[5];
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = text.substr(start, end - start);
    // Steps over one line-end character. After "\r\n" the next line starts at the '\n' and comes
    // out empty, which the check below drops.
    start = end + 1;
    if (line.empty()) continue;
    size_t count = 0;
    for (size_t from = 0; count < 5;) {
      const size_t bar = line.find('|', from);
      cells[count++] = line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
      if (bar == std::string_view::npos) break;
      from = bar + 1;
    }
    txt_bench::Row row;
    row.id = Number<int>(cells[0]);
    row.name = std::string(cells[1]);
    row.weight = Number<float>(cells[2]);
    const std::string_view v = cells[3];
    // For 1.5,4,-2 the commas are at 3 and 5, giving substr(0, 3), substr(4, 1) and substr(6).
    // Both commas must be there.
    const size_t c1 = v.find(','), c2 = v.find(',', c1 + 1);
    row.offset = engine::Vector3(Number<float>(v.substr(0, c1)), Number<float>(v.substr(c1 + 1, c2 - c1 - 1)),
                                 Number<float>(v.substr(c2 + 1)));
    row.level = cells[4].empty() ? -1 : Number<int>(cells[4]);
    // The index is taken before the push, so it is the new row's place. For a repeated id emplace
    // inserts nothing and the first row stays.
    if (table.Ids.emplace(row.id, table.Rows.size()).second) table.Rows.push_back(std::move(row));
  }
  return table;
}

void BM_DirectParse(benchmark::State& state) {
  const std::string& plain = PlainTable();
  size_t rows = 0;
  for (auto _ : state) {
    // Declared inside the loop, so freeing the table is timed along with building it, as in the
    // two benchmarks above.
    const DirectTable table = DirectParse(plain);
    rows = table.Rows.size();
    benchmark::DoNotOptimize(rows);
    if (table.Rows[table.Ids.at(4242)].offset.y != 4242 % 13) state.SkipWithError("row 4242 misread");
  }
  state.SetBytesProcessed(static_cast<int64_t>(plain.size()) * state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DirectParse)->Unit(benchmark::kMillisecond);


}  // namespace

BENCHMARK_MAIN();
