/*
 * Finds, reads and keeps resources by type and name. A load first looks among the kept objects,
 * then picks the loader registered for the type, tries that loader's extensions under the root
 * folder and keeps what the loader returns. The root, loaders and kept objects live in one state
 * object shared by all the functions, without locking.
 */
#include "platform/engine/resources.h"

#include <map>
#include <optional>
#include <unordered_map>

#include "platform/engine/application.h"
#include "platform/engine/detail/json_read.h"
#include "platform/engine/log.h"
#include "platform/engine/template.h"
#include "platform/engine/text_asset.h"

namespace engine {
namespace {

struct LoaderEntry {
  std::vector<std::string> Extensions;
  Resources::Loader Load;
};

struct ResourceState {
  std::optional<std::filesystem::path> Root;
  std::unordered_map<std::type_index, LoaderEntry> Loaders;
  // Keyed by type as well as name, so a text asset and a template may share a name. The shared
  // pointers keep each object alive until the map is cleared.
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Object>, std::less<>> Kept;

  ResourceState() {
    // The empty extension comes last: "data.json" is tried as "data.json.txt", "data.json.json"
    // and so on before the exact name.
    Loaders.emplace(std::type_index(typeid(TextAsset)),
                    LoaderEntry{{".txt", ".json", ".bytes", ".asset", ".xml", ".csv", ""},
                                [](const std::filesystem::path& file, std::string_view name) {
                                  std::string bytes = detail::ReadFile(file);
                                  return TextAsset::FromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                                              std::string(name));
                                }});
    Loaders.emplace(std::type_index(typeid(Template)),
                    LoaderEntry{{".prefab"}, [](const std::filesystem::path& file, std::string_view) {
                                  return Template::Load(file);
                                }});
  }
};

// Built on first use, so the two standard loaders are present before any lookup or registration.
ResourceState& State() {
  static ResourceState state;
  return state;
}

// The last part of a name ("scenes/Start" → "Start"), which names the asset.
std::string_view LeafName(std::string_view name) {
  auto slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::optional<std::filesystem::path> FindFile(std::string_view name, const std::vector<std::string>& extensions) {
  if (name.empty()) return std::nullopt;
  std::filesystem::path base = Resources::Root() / std::filesystem::path(std::string(name));
  std::error_code ec;
  for (const std::string& ext : extensions) {
    std::filesystem::path file = base;
    // Appends instead of replacing an extension, so "level.1" becomes "level.1.txt", not
    // "level.txt".
    file += ext;
    // With the error code, a path that cannot be examined counts as no match instead of throwing.
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path Resources::Root() {
  const auto& root = State().Root;
  return root ? *root : ExecutableDirectory() / "resources" / "builtin";
}

void Resources::SetRoot(std::filesystem::path root) {
  State().Root = std::move(root);
  // Kept keys hold no root, so without this a name would still give the object from the old
  // folder.
  State().Kept.clear();
}

std::optional<std::filesystem::path> Resources::Find(std::string_view name,
                                                     std::initializer_list<std::string_view> extensions) {
  std::vector<std::string> list(extensions.begin(), extensions.end());
  return FindFile(name, list);
}

void Resources::RegisterLoader(std::type_index type, std::vector<std::string> extensions, Loader loader) {
  auto& loaders = State().Loaders;
  loaders.insert_or_assign(type, LoaderEntry{std::move(extensions), std::move(loader)});
}

std::shared_ptr<Object> Resources::Load(std::string_view name, std::type_index type) {
  auto& state = State();
  auto key = std::make_pair(type, std::string(name));
  // A kept object is returned without looking at the disk, so later changes to its file go unseen
  // until the map is cleared.
  if (auto kept = state.Kept.find(key); kept != state.Kept.end()) return kept->second;
  auto loader = state.Loaders.find(type);
  if (loader == state.Loaders.end()) return nullptr;
  std::optional<std::filesystem::path> file = FindFile(name, loader->second.Extensions);
  if (!file) return nullptr;
  std::shared_ptr<Object> loaded;
  try {
    loaded = loader->second.Load(*file, LeafName(name));
  } catch (const std::exception& e) {
    Debug::LogError("cannot load the resource \"" + std::string(name) + "\": " + e.what());
    return nullptr;
  }
  // Only successes are kept; after a missing file, an exception or a null result, the next call
  // tries again.
  if (loaded) state.Kept.emplace(std::move(key), loaded);
  return loaded;
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
  auto asset = Load<TextAsset>(name);
  if (!asset) return std::nullopt;
  return asset->Text();
}

void Resources::UnloadUnusedAssets() { State().Kept.clear(); }

}  // namespace engine
