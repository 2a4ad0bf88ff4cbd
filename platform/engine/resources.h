// Resources built into the application: files in one folder, found by name
// without extension ("MessageBox", "scenes/Start"). Loaded resources are
// kept, so a second load of the same name and type gives the same object.
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/engine/object.h"

namespace engine {

class TextAsset;
class Template;

struct Resources {
  /// "<executable dir>/resources/builtin" unless set.
  static std::filesystem::path Root();
  /// Also forgets every kept resource.
  static void SetRoot(std::filesystem::path root);

  /// The file of a resource: "<root>/<name><ext>" for the first extension
  /// that exists, in the order given ("" means the name exactly).
  static std::optional<std::filesystem::path> Find(std::string_view name,
                                                   std::initializer_list<std::string_view> extensions);

  /// Makes a resource of one type from its file.
  using Loader = std::function<std::shared_ptr<Object>(const std::filesystem::path& file, std::string_view name)>;
  /// Teaches Load<T> a type: the extensions its files may have, in order of
  /// preference, and how to read one. A second loader for a type replaces
  /// the first. Text assets (.txt .json .bytes .asset .xml .csv) and
  /// templates (.prefab) are known from the start.
  static void RegisterLoader(std::type_index type, std::vector<std::string> extensions, Loader loader);

  /// Null when there is no such resource of that type. A file that exists
  /// but cannot be read is logged as an error and gives null too.
  static std::shared_ptr<Object> Load(std::string_view name, std::type_index type);
  template <class T>
    requires std::is_base_of_v<Object, T>
  static std::shared_ptr<T> Load(std::string_view name) {
    return std::static_pointer_cast<T>(Load(name, typeid(T)));
  }

  /// The text of a text resource; empty optional when there is none.
  static std::optional<std::string> LoadText(std::string_view name);

  /// Forgets every kept resource (holders keep theirs).
  static void UnloadUnusedAssets();
};

}  // namespace engine
