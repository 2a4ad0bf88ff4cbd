/*
 * Runs table texts through the reader and checks the rows, the callbacks and the log lines that
 * come out. The fixture swaps in a loader that answers from a map inside the request itself, so a
 * test puts a text in the map, asks for the table and can look at the result on the next line.
 * Loader and decryption are static settings shared by the whole program, which is why the fixture
 * restores them after each test. Further tests convert single cells without a table, and the last
 * one covers the two-key dictionary.
 */
#include "core/txt_data.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "core/multi_key_dictionary.h"
#include "platform/engine/color.h"
#include "platform/engine/vector3.h"
#include "platform/reflect/builder.h"
#include "platform/reflect/convert.h"

namespace txt_test {

// Cells are matched to fields by position, so the order here, in the registration below and in the
// table texts has to stay the same. The default level of 0 matters: an empty cell reads as -1, so
// the tests can tell an empty cell from a missing one.
struct ItemRow {
  int id = 0;
  std::string name;
  float weight = 0.0f;
  engine::Vector3 offset;
  int level = 0;
};

// The defaults are deliberately not zero, so a cell that is rejected shows up as a field still
// holding 9, 7 or "keep".
struct TintRow {
  int id = 0;
  engine::Color tint{9, 9, 9, 9};
  int64_t big = 7;
  std::string note = "keep";
};

}  // namespace txt_test

QUILL_REFLECT(txt_test::ItemRow, "Tests.ItemRow") {
  t.Field("id", &txt_test::ItemRow::id);
  t.Field("name", &txt_test::ItemRow::name);
  t.Field("weight", &txt_test::ItemRow::weight);
  t.Field("offset", &txt_test::ItemRow::offset);
  t.Field("level", &txt_test::ItemRow::level);
}

QUILL_REFLECT(txt_test::TintRow, "Tests.TintRow") {
  t.Field("id", &txt_test::TintRow::id);
  t.Field("tint", &txt_test::TintRow::tint);
  t.Field("big", &txt_test::TintRow::big);
  t.Field("note", &txt_test::TintRow::note);
}

namespace {

using namespace Main::TXTData;
using txt_test::ItemRow;
using txt_test::TintRow;

// What the manager builds from the name "Items" by putting it in place of {0} in its path pattern.
// Both the map key and the expected log lines use it, so it must change together with that
// pattern.
const std::string kItems = "Assets/HotUpdateResources/TextAsset/Txts/Items.txt";

// Text assets by address, served at once; the log captured.
class TxtDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the next statement overwrites it, as TearDown has nothing else to restore from.
    m_savedLoader = TxtSettings::LoadTextAsset();
    // The lambda holds this fixture by pointer, so it must not stay installed after the fixture is
    // gone; TearDown takes it out.
    TxtSettings::LoadTextAsset() = [this](const std::string& address,
                                          std::function<void(std::shared_ptr<engine::TextAsset>)> done) {
      m_requested.push_back(address);
      auto it = m_files.find(address);
      // Calling done before returning makes the whole read synchronous. The tests depend on that
      // when their callbacks capture locals by reference. An unknown address gives null, which is
      // how a missing asset is played.
      done(it == m_files.end() ? nullptr : engine::TextAsset::FromText(it->second));
    };
    engine::Debug::RemoveSink(engine::Debug::Console());
  }
  void TearDown() override {
    TxtSettings::LoadTextAsset() = m_savedLoader;
    // The hook is static, so a cipher set by one test would otherwise be applied to the plain
    // texts of the next.
    TxtSettings::Decrypt = nullptr;
    engine::Debug::AddSink(engine::Debug::Console());
  }

  // Replaces the Items text and reads it through the public entry point. That entry point makes a
  // new cache per request, so a second call in the same test parses the new text rather than
  // returning earlier rows.
  std::vector<std::shared_ptr<ItemRow>> ReadItems(const std::string& text) {
    m_files[kItems] = text;
    std::vector<std::shared_ptr<ItemRow>> rows;
    bool called = false;
    TXTReadManager<ItemRow>::GetData("Items", [&](std::vector<std::shared_ptr<ItemRow>> r) {
      rows = std::move(r);
      called = true;
    });
    EXPECT_TRUE(called);
    return rows;
  }

  TxtSettings::Loader m_savedLoader;
  std::map<std::string, std::string> m_files;
  std::vector<std::string> m_requested;
  engine::CaptureSink m_log;
};

TEST_F(TxtDataTest, FiveCellRowFillsTheFieldsByType) {
  auto rows = ReadItems("12|Sword|3.5|1,2,0|");
  EXPECT_EQ(m_requested, std::vector<std::string>{kItems});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->id, 12);
  EXPECT_EQ(rows[0]->name, "Sword");
  EXPECT_EQ(rows[0]->weight, 3.5f);
  EXPECT_EQ(rows[0]->offset, engine::Vector3(1, 2, 0));
  // The bar at the end of the row opens a fifth, empty cell. It counts as present, so nothing is
  // logged, and it reads as -1 instead of leaving the default 0.
  EXPECT_EQ(rows[0]->level, -1);
  EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(TxtDataTest, LineBreaksOfAnyKindOnlySeparateRows) {
  const char* kTexts[] = {
      "1|a|1|0,0,0|1\n2|b|2|0,0,0|2\n",
      "1|a|1|0,0,0|1\r\n\r\n\n2|b|2|0,0,0|2",
      "\n\n1|a|1|0,0,0|1\r2|b|2|0,0,0|2\r\n\r\n",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    auto rows = ReadItems(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->id, 1);
    EXPECT_EQ(rows[1]->id, 2);
    EXPECT_EQ(rows[1]->name, "b");
    EXPECT_EQ(rows[1]->level, 2);
  }
  EXPECT_TRUE(m_log.Lines().empty());
}

// An id that does not read ends the table at that point: rows before it are kept and rows after it
// are lost. In the second case 2147483648 is one above the largest 32-bit id, so row 1 stays and
// the well-formed row 3 is dropped.
TEST_F(TxtDataTest, UnreadableIdsStopTheReadWithOneErrorLine) {
  struct Case {
    const char* text;
    size_t kept;
  };
  const Case kCases[] = {
      {"ID|Name|Weight|Offset|Level\n1|a|1|0,0,0|1\n", 0},  // a header row
      {"1|a|1|0,0,0|1\n2147483648|b|1|0,0,0|1\n3|c|1|0,0,0|1\n", 1},  // beyond 32 bits
      {"1|a\n|b\n3|c\n", 1},  // an empty id cell
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    m_log.Clear();
    auto rows = ReadItems(c.text);
    EXPECT_EQ(rows.size(), c.kept);
    const auto errors = m_log.Lines();
    // Errors are counted apart from the other lines because the third case keeps the short row
    // "1|a", whose three missing cells each log an info line.
    ASSERT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const engine::LogLine& l) { return l.Level == engine::LogLevel::Error; }),
              1);
    const auto error = std::find_if(errors.begin(), errors.end(),
                                    [](const engine::LogLine& l) { return l.Level == engine::LogLevel::Error; });
    EXPECT_TRUE(error->Text.starts_with(kItems + ":")) << error->Text;
  }
}

// The id " 5 " is read without its spaces and so collides with the first row. Unlike an unreadable
// id, a repeated one skips just its own row, and row 7 after it is still read.
TEST_F(TxtDataTest, ARepeatedIdKeepsTheFirstRow) {
  auto rows = ReadItems("5|first|1|0,0,0|1\n6|other|1|0,0,0|1\n 5 |second|1|0,0,0|1\n7|last|1|0,0,0|1");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->name, "first");
  EXPECT_EQ(rows[2]->id, 7);
  EXPECT_EQ(m_log.Lines(), (std::vector<engine::LogLine>{
                               {engine::LogLevel::Error, "表 " + kItems + "第一列数据（ID）重复"}}));
}

TEST_F(TxtDataTest, ShortRowsLogEachMissingCellAndKeepDefaults) {
  auto rows = ReadItems("8|  Axe  \n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->name, "Axe");
  EXPECT_EQ(rows[0]->weight, 0.0f);
  EXPECT_EQ(rows[0]->level, 0);
  // Two cells for five fields leave three missing, hence three equal lines. Each quotes the raw
  // line with its spaces, although the stored name is trimmed.
  const std::string info = kItems + "  8  8|  Axe  ";
  EXPECT_EQ(m_log.Lines(), (std::vector<engine::LogLine>{{engine::LogLevel::Info, info},
                                                         {engine::LogLevel::Info, info},
                                                         {engine::LogLevel::Info, info}}));
}

TEST_F(TxtDataTest, BadCellsLogTheMismatchAndKeepTheFieldsDefault) {
  const std::string address = "Assets/HotUpdateResources/TextAsset/Txts/Tints.txt";
  // Row 1 has five cells for four fields, and the extra one is ignored without a log line. Row 2
  // has five colour parts, of which the first four are used, and ends before the note cell.
  m_files[address] = "1|0.5,0.5,1|12|  note  |extra\n2|1,0,0,1,9|x\n";
  std::vector<std::shared_ptr<TintRow>> rows;
  TXTReadManager<TintRow>::GetData("Tints", [&](std::vector<std::shared_ptr<TintRow>> r) { rows = std::move(r); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->tint, (engine::Color{9, 9, 9, 9}));  // three parts: the default stays
  EXPECT_EQ(rows[0]->big, 7);                             // not a text field: rejected
  EXPECT_EQ(rows[0]->note, "note");
  EXPECT_EQ(rows[1]->tint, (engine::Color{1, 0, 0, 1}));
  const auto lines = m_log.Lines();
  ASSERT_EQ(lines.size(), 4u);  // two bad cells of row 1, one of row 2, row 2's missing note
  EXPECT_EQ(lines[0].Level, engine::LogLevel::Error);
  EXPECT_TRUE(lines[0].Text.starts_with("报错信息: ")) << lines[0].Text;
  EXPECT_TRUE(lines[0].Text.ends_with("  --》 \r\n  TintRow  里的字段 ：Engine.Color tint类型  对应不上值 0.5,0.5,1"))
      << lines[0].Text;
  EXPECT_TRUE(lines[1].Text.ends_with("  里的字段 ：int64 big类型  对应不上值 12")) << lines[1].Text;
  EXPECT_TRUE(lines[2].Text.ends_with("big类型  对应不上值 x")) << lines[2].Text;
  EXPECT_EQ(lines[3], (engine::LogLine{engine::LogLevel::Info, address + "  2  2|1,0,0,1,9|x"}));
}

TEST_F(TxtDataTest, SingleRowRequests) {
  m_files[kItems] = "1|a|1|0,0,0|1\n2|b|2|0,0,0|2\n";
  std::vector<std::shared_ptr<ItemRow>> got;
  auto keep = [&](std::shared_ptr<ItemRow> row) { got.push_back(std::move(row)); };
  TXTReadManager<ItemRow>::GetSingleData("Items", 2, keep);
  // An id that is not in the table still calls back, with null, so a caller can tell that the read
  // has finished.
  TXTReadManager<ItemRow>::GetSingleData("Items", 99, keep);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0]->name, "b");
  EXPECT_EQ(got[1], nullptr);
}

TEST_F(TxtDataTest, AMissingAssetCompletesEmptyWithOneErrorLine) {
  const std::string address = "Assets/HotUpdateResources/TextAsset/Txts/Nope.txt";
  bool arrayCalled = false, singleCalled = false;
  TXTReadManager<ItemRow>::GetData("Nope", [&](std::vector<std::shared_ptr<ItemRow>> rows) {
    arrayCalled = true;
    EXPECT_TRUE(rows.empty());
  });
  TXTReadManager<ItemRow>::GetSingleData("Nope", 1, [&](std::shared_ptr<ItemRow> row) {
    singleCalled = true;
    EXPECT_EQ(row, nullptr);
  });
  EXPECT_TRUE(arrayCalled);
  EXPECT_TRUE(singleCalled);
  // Two lines because there were two requests: each one loads for itself, and a failed load is not
  // remembered.
  EXPECT_EQ(m_log.Texts(), (std::vector<std::string>{"文本表加载失败，找不到资源: " + address,
                                                     "文本表加载失败，找不到资源: " + address}));
}

TEST_F(TxtDataTest, TextsAreDecipheredFirstAndABadCipherGivesAnEmptyTable) {
  TxtSettings::Decrypt = [](std::string_view text) -> std::string {
    // The parser catches std::exception around the decryption, so the thrown type has to derive
    // from it for the read to end in an empty table.
    if (!text.starts_with("enc:")) throw std::invalid_argument("bad padding");
    return std::string(text.substr(4));
  };
  auto rows = ReadItems("enc:3|c|1|0,0,0|1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->id, 3);
  rows = ReadItems("truncated");
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(m_log.Texts(), std::vector<std::string>{kItems + ":bad padding"});
}

// Rows and cells of every length, so that breaks and bars fall everywhere
// within and across the blocks of text that are searched at once, and more
// rows than are made in one allocation.
TEST_F(TxtDataTest, LongAndManyRowsReadLikeShortOnes) {
  const char* kBreaks[] = {"\n", "\r\n", "\r", "\n\n\r"};
  std::string text;
  for (int id = 0; id < 150; ++id) {
    // For id 43 this gives "43|rr|43.5|1, -1.25,3|43000" followed by the fourth break. Multiples
    // of 41 get an empty name, and multiples of 5 an empty last cell, which must read as -1.
    text += std::to_string(id) + "|" + std::string(static_cast<size_t>(id % 41), 'a' + id % 26) + "|" +
            std::to_string(id) + ".5|" + std::to_string(id % 7) + ", -1.25,3|" +
            (id % 5 == 0 ? "" : std::to_string(id * 1000)) + kBreaks[id % 4];
  }
  auto rows = ReadItems(text);
  // With 64 rows to a block, 150 rows take blocks of 64, 64 and 22, so both block changes and a
  // part-filled last block are covered.
  ASSERT_EQ(rows.size(), 150u);
  for (int id = 0; id < 150; ++id) {
    SCOPED_TRACE(id);
    const ItemRow& row = *rows[static_cast<size_t>(id)];
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.name, std::string(static_cast<size_t>(id % 41), 'a' + id % 26));
    // Halves and quarters of this size are exact in a float, so plain equality is enough here and
    // for the offset.
    EXPECT_EQ(row.weight, static_cast<float>(id) + 0.5f);
    EXPECT_EQ(row.offset, engine::Vector3(static_cast<float>(id % 7), -1.25f, 3));
    EXPECT_EQ(row.level, id % 5 == 0 ? -1 : id * 1000);
  }
  EXPECT_TRUE(m_log.Lines().empty());

  // A row kept on its own outlives the table and every other row.
  std::shared_ptr<ItemRow> kept = rows[70];
  // Drops every other reference to the rows. Row 70 lies in the second block, and its pointer
  // shares ownership of that block, so the row stays valid.
  rows.clear();
  EXPECT_EQ(kept->name, std::string(70 % 41, 'a' + 70 % 26));
}

TEST_F(TxtDataTest, CacheAnswersFromItsDatasOnceFilled) {
  m_files[kItems] = "1|a|1|0,0,0|1\n";
  // Has to be owned by a shared_ptr, since the cache hands out a shared reference to itself to
  // stay alive during a read.
  auto cache = std::make_shared<TXTDataCache<ItemRow>>();
  EXPECT_EQ(cache->Datas, nullptr);
  // An empty callback is skipped, but the cache's own callback still stores the table.
  cache->GetData(kItems, {});
  ASSERT_NE(cache->Datas, nullptr);
  // If the next call loaded again it would find no rows, so the count of 1 below proves the answer
  // came from the stored table.
  m_files[kItems] = "";
  size_t count = 0;
  cache->GetData(kItems, [&](std::vector<std::shared_ptr<ItemRow>> rows) { count = rows.size(); });
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(m_requested.size(), 1u);
}

TEST_F(TxtDataTest, RowTypesFromAnotherSourceDescribeTheirOwnFields) {
  struct Loose {
    int key = 0;
    std::string label;
  };
  // Takes the place of the type registry for this row type, which is not registered. The fields
  // name no in-place store, so every cell goes through the setter given here.
  RowType<Loose>::Describe = [] {
    RowType<Loose>::Description d{"Loose", {}};
    d.Fields.push_back({"int32", "key", detail::CellKind::Int32,
                        [](const std::shared_ptr<Loose>& row, const reflect::Value& v) { row->key = static_cast<int>(v.AsInt()); }});
    d.Fields.push_back({"string", "label", detail::CellKind::Text,
                        [](const std::shared_ptr<Loose>& row, const reflect::Value& v) { row->label = v.AsString(); }});
    return d;
  };
  // A plain local object will do because the parse step is called directly; Fetch would need the
  // object to be owned by a shared_ptr.
  TXTDataTools<Loose> tools;
  tools.path = "loose";
  auto dic = tools.ReadTextAssset(*engine::TextAsset::FromText("4| four \n"));
  ASSERT_EQ(dic->Count(), 1u);
  EXPECT_EQ(dic->Find(4)->label, "four");
  // The hook is static for the row type and would outlive the test.
  RowType<Loose>::Describe = nullptr;
}

// Number cells take a quicker road than the general conversion; the value
// and the error text they give must still be its own.
TEST(TxtCells, NumbersReadAsTheGeneralConversionReadsThem) {
  // Chosen around the edges: signs, inner and outer white space, both 32-bit limits and one step
  // past them, leading zeros, many digits, and 16777217, the first whole number a float cannot
  // hold.
  const char* kCells[] = {"12",          " 12 ",        "+7",          "-0",     "007",   "2147483647",
                          "-2147483648", "2147483648",  "-2147483649", "00000000012", "99999999999",
                          "1.5",         "-.5",         "1e3",         "+-1",    "--1",   "+",
                          " ",           "\v5",         "5\f",         "0x10",   "inf",   "nan",
                          "1.5f",        "1 2",         "3.5e38",      "1e-50",  "\t-4\r\n",
                          "0.1",         "-12.25",      "3.14159265358979", "123456789012345",
                          "1234567890123456", "0.000000000000001", "16777217", "5.",  ".5",
                          "1.2.3",       "-",           "-.",          "0.30000000000000004"};
  const std::pair<detail::CellKind, const reflect::TypeRef*> kKinds[] = {
      {detail::CellKind::Int32, &reflect::TypeOf<int32_t>()},
      {detail::CellKind::Float, &reflect::TypeOf<float>()},
  };
  // Turns either outcome into one string, so values and error messages are compared the same way.
  // The value's description is included so that more than its text has to match.
  auto read = [](auto convert) {
    try {
      const reflect::Value value = convert();
      return reflect::ToText(value) + " (" + value.Describe() + ")";
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  };
  for (const char* cell : kCells) {
    for (const auto& entry : kKinds) {
      const auto kind = entry.first;
      const auto* type = entry.second;
      SCOPED_TRACE(std::string(type->Name()) + " '" + cell + "'");
      // The expected result is computed by the general conversion and not written down, so the two
      // roads are held to each other even where the cell is an error.
      const std::string expected = read([&] { return reflect::ConvertSimple(reflect::Value::String(cell), *type); });
      EXPECT_EQ(read([&] { return detail::ConvertCell(cell, kind); }), expected);
    }
  }
}

TEST(TxtCells, VectorCellsReadTheirFirstPartsOrNameTheFault) {
  struct Case {
    const char* cell;
    const char* text;  // the vector's text form, or the error
  };
  // An empty part still counts as a part: "1,,3" has its three and fails on converting the empty
  // one, while "1,2" fails on the count.
  const Case kCases[] = {
      {"1, 2 ,3", "(1, 2, 3)"},
      {"1,2,3,x", "(1, 2, 3)"},  // parts past the third are not read
      {"1,2", "error: '1,2' has 2 parts, 3 wanted"},
      {"1,,3", "error: cannot convert '' to float"},
      {"1,2,3e", "error: cannot convert '3e' to float"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cell);
    std::string got;
    try {
      const auto v = *detail::ConvertCell(c.cell, detail::CellKind::Vector3).AsStruct<engine::Vector3>();
      got = "(" + reflect::ToText(reflect::Value::Double(v.x)) + ", " + reflect::ToText(reflect::Value::Double(v.y)) +
            ", " + reflect::ToText(reflect::Value::Double(v.z)) + ")";
    } catch (const std::exception& e) {
      got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c.text);
  }
}

TEST(MultiKeyDictionary, IndexingAddsAndContainsKeyDoesNot) {
  MultiKeyDictionary<int, std::string, int> map;
  EXPECT_FALSE(map.ContainsKey(1, "a"));
  EXPECT_TRUE(map.empty());
  map[1]["a"] = 5;
  EXPECT_TRUE(map.ContainsKey(1, "a"));
  EXPECT_FALSE(map.ContainsKey(1, "b"));
  // Indexing with 2 inserts that key with an empty inner map, which is why the size below is 2
  // although one value was stored.
  EXPECT_TRUE(map[2].empty());
  EXPECT_EQ(map.size(), 2u);
}

}  // namespace
