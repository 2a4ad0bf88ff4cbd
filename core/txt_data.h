// Text tables: game data kept as text assets, one row type per table, read
// into maps from an integer row id to a row object whose public fields are
// filled from the row's cells. Main thread only.
//
// A table text has a row per line (CR, LF and blank lines all just separate
// rows) and cells cut at '|'; cell k goes to the row type's k-th public
// field, cell 0 being the id.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/detail/txt_parse.h"
#include "core/detail/txt_quick.h"
#include "core/singleton.h"
#include "platform/engine/log.h"
#include "platform/engine/text_asset.h"
#include "platform/reflect/type_info.h"

namespace Main::TXTData {

template <class T>
class TXTDataTools;

/// Rows by id, in file order.
template <class T>
class TxtDic {
 public:
  void Add(int id, std::shared_ptr<T> row) {
    if (m_index.emplace(id, m_order.size()).second) m_order.emplace_back(id, std::move(row));
  }
  /// The row of that id, or null.
  std::shared_ptr<T> Find(int id) const {
    auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : m_order[it->second].second;
  }
  bool ContainsKey(int id) const { return m_index.count(id) != 0; }
  void Reserve(size_t count) {
    m_order.reserve(count);
    m_index.reserve(count);
  }
  size_t Count() const { return m_order.size(); }
  /// (id, row) in file order.
  const std::vector<std::pair<int, std::shared_ptr<T>>>& Entries() const { return m_order; }
  std::vector<std::shared_ptr<T>> Values() const {
    std::vector<std::shared_ptr<T>> values;
    values.reserve(m_order.size());
    for (const auto& entry : m_order) values.push_back(entry.second);
    return values;
  }

 private:
  // The parser fills m_index while it reads the ids and adds the rows in
  // the same order afterwards.
  friend class TXTDataTools<T>;
  std::vector<std::pair<int, std::shared_ptr<T>>> m_order;
  std::unordered_map<int, size_t> m_index;  // id -> position in m_order
};

template <class T>
using CsvReadDicCallBack = std::function<void(std::shared_ptr<TxtDic<T>>)>;
template <class T>
using CsvReadArrayCallBack = std::function<void(std::vector<std::shared_ptr<T>>)>;
/// Receives the row, or null.
template <class T>
using CsvReadSingleCallBack = std::function<void(std::shared_ptr<T>)>;
using ReadIntSuccess = std::function<void(int)>;
using ReadStringSuccess = std::function<void(int)>;

/// One public field of a row type, as the parser fills it.
template <class T>
struct RowField {
  using Setter = std::function<void(const std::shared_ptr<T>& row, const reflect::Value& value)>;
  RowField() = default;
  RowField(std::string typeName, std::string name, detail::CellKind kind, Setter set)
      : TypeName(std::move(typeName)), Name(std::move(name)), Kind(kind), Set(std::move(set)) {}

  std::string TypeName;  // shown in the bad-cell line
  std::string Name;
  detail::CellKind Kind = detail::CellKind::Text;
  /// Stores a converted cell; throws when the value does not fit the field.
  Setter Set;
  /// For a field written in place: its C++ type, and where it lies in a
  /// row. The parser asks once per table, and then writes each cell that
  /// reads the quick way straight into the row; Set takes the rest.
  detail::FieldStore Store = detail::FieldStore::None;
  std::function<void*(T& row)> Address;
};

/// What the parser knows of a row type: its name and public fields in
/// declaration order. The default reads a C++ type from the type registry;
/// a row type from elsewhere (a script type) sets Describe for its T.
template <class T>
struct RowType {
  struct Description {
    std::string Name;
    std::vector<RowField<T>> Fields;
  };
  static inline std::function<Description()> Describe;

  static Description Get() {
    if (Describe) return Describe();
    Description d;
    const reflect::TypeInfo* info = reflect::FindType<T>();
    if (!info) return d;
    d.Name = std::string(info->ShortName());
    for (const reflect::FieldInfo* field : info->Fields(reflect::Binding::Instance | reflect::Binding::Public)) {
      // A field of T itself is set on the row's address; wrapping the row
      // as a Value, only to find that address again, cost as much as the
      // conversion. An inherited field needs the cast to its base.
      const bool own = &field->DeclaringType() == info;
      RowField<T>& f = d.Fields.emplace_back();
      f.TypeName = std::string(field->Type().Name());
      f.Name = field->Name();
      f.Kind = detail::KindOf(field->Type());
      f.Set = [field, own](const std::shared_ptr<T>& row, const reflect::Value& value) {
        if (own) {
          field->SetAt(row.get(), value);
        } else {
          field->Set(reflect::Value::Object(row), value);
        }
      };
      if (own && !field->IsReadOnly()) {
        f.Store = detail::StoreOf(field->Type());
        if (f.Store != detail::FieldStore::None) f.Address = [field](T& row) { return field->AddressAt(&row); };
      }
    }
    return d;
  }
};

/// How tables are fetched and deciphered; set by the host at start-up.
struct TxtSettings {
  /// Loads the text asset at an address and calls `done` with it, or with
  /// null when there is none, now or in a later frame. The default goes
  /// through the current content::AssetSystem (null without one).
  using Loader = std::function<void(const std::string& address,
                                    std::function<void(std::shared_ptr<engine::TextAsset>)> done)>;
  static Loader& LoadTextAsset();
  /// The text form of the host's decryption. Unset, texts are used as
  /// they are (the encryption rules switched off).
  static inline std::function<std::string(std::string_view)> Decrypt;
};

/// One table read: the address, the callbacks registered for it, and the
/// wanted row of a single-row read.
template <class T>
class TXTDataTools : public std::enable_shared_from_this<TXTDataTools<T>> {
 public:
  std::string path;
  std::vector<Main::TXTData::CsvReadDicCallBack<T>> CsvReadDicCallBack;
  std::vector<CsvReadArrayCallBack<T>> CsvReadArrayCB;
  std::vector<CsvReadSingleCallBack<T>> CsvReadSingleCB;
  bool Single = false;
  int singleID = -1;

  void ReadTxtData(std::string _path, Main::TXTData::CsvReadDicCallBack<T> readCallBack,
                   CsvReadArrayCallBack<T> _csvReadArrayCB) {
    if (readCallBack) CsvReadDicCallBack.push_back(std::move(readCallBack));
    if (_csvReadArrayCB) CsvReadArrayCB.push_back(std::move(_csvReadArrayCB));
    path = std::move(_path);
    Single = false;
  }

  void ReadTxtSingleData(std::string _path, Main::TXTData::CsvReadDicCallBack<T> readCallBack,
                         CsvReadSingleCallBack<T> _csvReadSingleCB, int _id) {
    if (readCallBack) CsvReadDicCallBack.push_back(std::move(readCallBack));
    if (_csvReadSingleCB) CsvReadSingleCB.push_back(std::move(_csvReadSingleCB));
    path = std::move(_path);
    singleID = _id;
    Single = true;
  }

  /// The fetch step after either request: loads the text asset at `path`,
  /// parses it and completes. A missing asset logs one error line naming
  /// the address and completes with an empty table, so no caller waits for
  /// ever. The load keeps this object alive until it completes.
  void Fetch() {
    Fetch([](TXTDataTools& tools, const engine::TextAsset& asset) { return tools.ReadTextAssset(asset); });
  }
  /// The same with another parse step `parse(tools, asset) -> table` (a row
  /// type described around the parse, for instance).
  template <class Parse>
  void Fetch(Parse parse) {
    auto self = this->shared_from_this();
    TxtSettings::LoadTextAsset()(path, [self, parse = std::move(parse)](std::shared_ptr<engine::TextAsset> asset) {
      if (!asset) {
        engine::Debug::LogError("文本表加载失败，找不到资源: " + self->path);
        self->CallBack(std::make_shared<TxtDic<T>>());
        return;
      }
      self->CallBack(parse(*self, *asset));
    });
  }

  static constexpr size_t kRowsPerBlock = 64;

  /// The parser.
  std::shared_ptr<TxtDic<T>> ReadTextAssset(const engine::TextAsset& asset) {
    auto result = std::make_shared<TxtDic<T>>();
    std::string deciphered;
    std::string_view text = asset.TextView();
    if (TxtSettings::Decrypt) {
      try {
        deciphered = TxtSettings::Decrypt(text);
      } catch (const std::exception& e) {
        // A text that does not decipher has no readable row at all.
        engine::Debug::LogError(path + ":" + e.what());
        return result;
      }
      text = deciphered;
    }
    // The rows and their cells view `text`, which outlives them.
    const std::vector<detail::RawRow> rows = detail::ReadRows(text, path, result->m_index);
    const typename RowType<T>::Description type = RowType<T>::Get();
    result->m_order.reserve(rows.size());
    // Where each field written in place lies in a row: the same in every
    // row, as every row is a T made here.
    std::vector<std::ptrdiff_t> offsets(type.Fields.size(), -1);
    std::vector<std::string_view> cells;
    // Rows are made kRowsPerBlock at a time, each row sharing its block:
    // one allocation for many rows, while a row kept on its own keeps only
    // a few others alive with it.
    std::shared_ptr<T[]> block;
    size_t inBlock = kRowsPerBlock;
    for (const detail::RawRow& row : rows) {
      detail::SplitCells(row.Line, cells);
      if (inBlock == kRowsPerBlock) {
        block = std::make_shared<T[]>(std::min(kRowsPerBlock, rows.size() - result->m_order.size()));
        inBlock = 0;
      }
      std::shared_ptr<T> object(block, &block[inBlock++]);
      if (result->m_order.empty()) {
        for (size_t k = 0; k < type.Fields.size(); ++k) {
          if (type.Fields[k].Store == detail::FieldStore::None) continue;
          if (void* at = type.Fields[k].Address(*object))
            offsets[k] = static_cast<char*>(at) - reinterpret_cast<char*>(object.get());
        }
      }
      char* const base = reinterpret_cast<char*>(object.get());
      for (size_t k = 0; k < type.Fields.size(); ++k) {
        const RowField<T>& field = type.Fields[k];
        if (k >= cells.size()) {
          // The row's text form is the line as the file has it.
          engine::Debug::Log(path + "  " + std::to_string(row.Id) + "  " + std::string(row.Line));
          continue;
        }
        if (offsets[k] >= 0 && detail::StoreQuick(cells[k], field.Store, base + offsets[k])) continue;
        try {
          field.Set(object, detail::ConvertCell(cells[k], field.Kind));
        } catch (const std::exception& e) {
          engine::Debug::LogError(detail::BadCellLine(e.what(), type.Name, field.TypeName, field.Name, cells[k]));
        }
      }
      result->m_order.emplace_back(row.Id, std::move(object));
    }
    return result;
  }

  /// The completion: map callbacks (then cleared), array callbacks (then
  /// cleared), then the single-row callbacks when one row is wanted.
  void CallBack(std::shared_ptr<TxtDic<T>> getdic) {
    auto dicCallbacks = std::move(CsvReadDicCallBack);
    CsvReadDicCallBack.clear();
    for (auto& callback : dicCallbacks) callback(getdic);
    auto arrayCallbacks = std::move(CsvReadArrayCB);
    CsvReadArrayCB.clear();
    for (auto& callback : arrayCallbacks) callback(getdic->Values());
    if (Single) {
      std::shared_ptr<T> row = getdic->Find(singleID);
      for (auto& callback : CsvReadSingleCB) callback(row);
    }
  }
};

/// One table's parsed rows, filled by the first read that completes into it.
template <class T>
class TXTDataCache : public std::enable_shared_from_this<TXTDataCache<T>> {
 public:
  /// Null until a read has completed into it.
  std::shared_ptr<TxtDic<T>> Datas;

  void GetData(const std::string& _filePath, CsvReadArrayCallBack<T> _csvReadCB) {
    if (!Datas) {
      auto tools = std::make_shared<TXTDataTools<T>>();
      tools->ReadTxtData(_filePath, StoreCallBack(), std::move(_csvReadCB));
      tools->Fetch();
    } else if (_csvReadCB) {
      _csvReadCB(Datas->Values());
    }
  }

  void GetSingleData(const std::string& _filePath, int _id, CsvReadSingleCallBack<T> _Singledata) {
    if (!Datas) {
      auto tools = std::make_shared<TXTDataTools<T>>();
      tools->ReadTxtSingleData(_filePath, StoreCallBack(), std::move(_Singledata), _id);
      tools->Fetch();
    } else if (_Singledata) {
      _Singledata(Datas->Find(_id));
    }
  }

  void ReadDicCallBack(std::shared_ptr<TxtDic<T>> dic) { Datas = std::move(dic); }

 private:
  // The read holds the cache alive until it completes into it.
  Main::TXTData::CsvReadDicCallBack<T> StoreCallBack() {
    return [self = this->shared_from_this()](std::shared_ptr<TxtDic<T>> dic) { self->ReadDicCallBack(std::move(dic)); };
  }
};

/// The per-row-type entry points; `_filePath` is the table's name.
template <class T>
class TXTReadManager : public Singleton<TXTReadManager<T>> {
 public:
  std::string m_FilePath = "Assets/HotUpdateResources/TextAsset/Txts/{0}.txt";

  static std::string AddressOf(const std::string& name) {
    std::string address = TXTReadManager::Instance().m_FilePath;
    const size_t slot = address.find("{0}");
    if (slot != std::string::npos) address.replace(slot, 3, name);
    return address;
  }

  /// Every request builds its own cache; nothing is kept between requests.
  static void GetData(const std::string& _filePath, CsvReadArrayCallBack<T> _csvReadCB) {
    std::make_shared<TXTDataCache<T>>()->GetData(AddressOf(_filePath), std::move(_csvReadCB));
  }
  static void GetSingleData(const std::string& _filePath, int _id, CsvReadSingleCallBack<T> _Singledata) {
    std::make_shared<TXTDataCache<T>>()->GetSingleData(AddressOf(_filePath), _id, std::move(_Singledata));
  }
};

}  // namespace Main::TXTData
