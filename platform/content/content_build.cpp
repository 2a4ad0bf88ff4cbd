/*
 * Turns a source folder into one zip per group, a catalog, its hash, an optional signature and the
 * settings. BuildContent checks its input and walks the tree first, then groups the sorted sources
 * by GroupName, writes each group with WriteZip under a temporary name and renames it once its
 * hash is known. Bundles and entries gather in one BuildResult, whose catalog JSON is then hashed,
 * signed and written. The errors it checks for go through Fail, so their text starts with "content
 * build: ".
 */
#include "platform/content/content_build.h"

#include <zip.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

#include "platform/content/signing.h"

namespace content {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kContentRoot = "Assets/HotUpdateResources/";
// A fixed time stamp (2020-01-01) keeps bundle bytes a function of their
// content alone.
constexpr time_t kFixedMtime = 1577836800;

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error("content build: " + text); }

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes beside the target, so the rename stays within one folder and a reader of `file` meets the
// old or the new content, not half of it. The inner block closes the stream before the rename.
void WriteAtomically(const fs::path& file, std::string_view bytes) {
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) Fail("cannot write " + file.string() + ": " + ec.message());
}

// Looks at each part of the path, not just the last: "Assets/Old~/a.txt" is skipped because of
// "Old~".
bool Skipped(const fs::path& relative) {
  // Dot files and folders ending in '~' (development-only copies) stay out.
  for (const auto& part : relative) {
    std::string s = part.string();
    if (s.empty()) continue;
    if (s[0] == '.' || s.back() == '~') return true;
  }
  return false;
}

// Folds the folder below kContentRoot to lower case, with '_' for other characters:
// "Assets/HotUpdateResources/TextAsset/Txts/Hello.txt" gives "textasset_txts", and
// "Assets/HotUpdateResources/Scene/Demo.scene" gives "scene_demo". An address elsewhere keeps its
// whole folder, and one with no folder lands in "root". Folders that fold alike, such as "A/B" and
// "a_b", share a group.
std::string GroupName(const std::string& address, AssetType type) {
  std::string_view rest = address;
  if (rest.starts_with(kContentRoot)) rest.remove_prefix(kContentRoot.size());
  std::string base;
  if (type == AssetType::Scene) {
    // Each scene is a bundle of its own: scenes are large and change alone.
    base = "scene_" + fs::path(std::string(rest)).stem().string();
  } else {
    std::string dir = fs::path(std::string(rest)).parent_path().generic_string();
    base = dir.empty() ? "root" : dir;
  }
  std::string out;
  for (char c : base) {
    unsigned char u = static_cast<unsigned char>(c);
    out.push_back(std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_');
  }
  return out;
}

struct Source {
  std::string Address;
  fs::path File;
  AssetType Type;
  std::vector<std::string> Labels;
};

// labels.json at the root: { "address or folder prefix": ["label", ...] }.
std::map<std::string, std::vector<std::string>> ReadLabels(const fs::path& src) {
  std::map<std::string, std::vector<std::string>> labels;
  fs::path file = src / "labels.json";
  if (!fs::exists(file)) return labels;
  try {
    auto j = nlohmann::json::parse(ReadBytes(file));
    // A value that is not a list of strings throws here and not in parse: "[1,2]" is valid JSON,
    // but its element 1 is no list.
    for (auto& [prefix, list] : j.items()) labels[prefix] = list.get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    Fail(file.string() + " is not a map of address prefixes to label lists (" + e.what() + ")");
  }
  return labels;
}

void WriteZip(const fs::path& file, const std::vector<const Source*>& members, const BuildOptions& options) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    Fail("cannot create " + file.string() + ": " + text);
  }
  // libzip reads the buffers only in zip_close, so they live until then.
  std::vector<std::string> buffers;
  // Keeps the strings from moving: zip_source_buffer holds data() pointers, and a growing vector
  // would move short strings, whose bytes lie inside the object.
  buffers.reserve(members.size());
  for (const Source* m : members) {
    buffers.push_back(ReadBytes(m->File));
    if (options.TransformTextTable && IsTextTable(m->Address)) {
      try {
        buffers.back() = options.TransformTextTable(m->Address, buffers.back());
      } catch (const std::exception& e) {
        zip_discard(zip);
        Fail("cannot transform the text table " + m->Address + ": " + e.what());
      }
    }
    const std::string& data = buffers.back();
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    // A successful add hands the source to the archive; after a failed one it is still ours to
    // free.
    zip_int64_t index = source ? zip_file_add(zip, m->Address.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      std::string text = zip_strerror(zip);
      zip_discard(zip);
      Fail("cannot add " + m->Address + " to " + file.string() + ": " + text);
    }
    auto idx = static_cast<zip_uint64_t>(index);
    // Textures go in uncompressed, the rest deflated. Time and mode are set to constants so that
    // the source file's own time and permissions stay out of the bundle's bytes.
    zip_set_file_compression(zip, idx, m->Type == AssetType::Texture2D ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    zip_file_set_mtime(zip, idx, kFixedMtime, 0);
    zip_file_set_external_attributes(zip, idx, 0, ZIP_OPSYS_UNIX, 0100644u << 16);
  }
  if (zip_close(zip) != 0) {
    std::string text = zip_strerror(zip);
    zip_discard(zip);
    Fail("cannot write " + file.string() + ": " + text);
  }
}

}  // namespace

bool IsTextTable(std::string_view address) {
  // The size test asks for at least one character between the folder and ".txt", so an address
  // with an empty table name is refused.
  return address.starts_with(kTextTableFolder) && address.size() > kTextTableFolder.size() + 4 &&
         address.ends_with(".txt");
}

BuildResult BuildContent(const fs::path& src, const fs::path& out, const BuildOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(src, ec)) Fail("source folder " + src.string() + " does not exist");
  if (options.CatalogName.empty() || options.CatalogName.find('/') != std::string::npos) {
    Fail("invalid catalog name \"" + options.CatalogName + "\"");
  }
  if (!options.SignKey.empty() && !fs::is_regular_file(options.SignKey, ec)) {
    Fail("signing key " + options.SignKey.string() + " does not exist");
  }
  auto labelRules = ReadLabels(src);

  std::vector<Source> sources;
  for (auto it = fs::recursive_directory_iterator(src, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::path relative = fs::relative(it->path(), src);
    if (Skipped(relative)) {
      // Saves the walk only: Skipped would refuse the files below this folder as well.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string address = relative.generic_string();
    if (address == "labels.json") continue;
    auto type = AssetTypeForFile(address);
    if (!type) continue;
    Source s{address, it->path(), *type, {}};
    // Prefixes come in the map's sorted order and a label is added once. With "Assets/":
    // ["default"] and "Assets/A": ["default", "x"], "Assets/A/b.txt" gets default, x. The match is
    // on plain text, so "Assets/Ab.txt" gets them too.
    for (const auto& [prefix, list] : labelRules) {
      if (!address.starts_with(prefix)) continue;
      for (const auto& l : list) {
        if (std::find(s.Labels.begin(), s.Labels.end(), l) == s.Labels.end()) s.Labels.push_back(l);
      }
    }
    sources.push_back(std::move(s));
  }
  if (ec) Fail("cannot list " + src.string() + ": " + ec.message());
  if (sources.empty()) Fail(src.string() + " holds no content files");
  // Directory order is unspecified; sorting settles the order of the members in each zip, and with
  // it the bundle's hash. The groups below point into this vector, so it must not change from here
  // on.
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.Address < b.Address; });

  std::map<std::string, std::vector<const Source*>> groups;
  for (const auto& s : sources) groups[GroupName(s.Address, s.Type)].push_back(&s);

  fs::create_directories(out, ec);
  if (ec) Fail("cannot create " + out.string() + ": " + ec.message());

  BuildResult result;
  result.Catalog.Id = options.CatalogName;
  // With the trailing slashes gone, prefix + "/" + name has a single '/' before the name.
  std::string prefix = options.RemoteLoadPrefix;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  for (const auto& [group, members] : groups) {
    // The final name needs the hash of the finished file, hence the temporary one. The name takes
    // the first 16 of the 64 hex digits; the catalog keeps them all.
    fs::path tmp = out / (group + ".bundle.tmp");
    WriteZip(tmp, members, options);
    std::string sha = Sha256File(tmp);
    std::string name = group + "_" + sha.substr(0, 16) + ".bundle";
    fs::path file = out / name;
    fs::rename(tmp, file, ec);
    if (ec) Fail("cannot write " + file.string() + ": " + ec.message());
    auto size = static_cast<int64_t>(fs::file_size(file));
    result.Catalog.Bundles.push_back({name, size, sha, prefix + "/" + name});
    result.BundleFiles.push_back(file);
    for (const Source* m : members) {
      result.Catalog.Entries.push_back({m->Address, m->Labels, name, m->Address, m->Type});
    }
  }
  // Entries were added group by group, which is not address order.
  std::sort(result.Catalog.Entries.begin(), result.Catalog.Entries.end(),
            [](const CatalogEntry& a, const CatalogEntry& b) { return a.Address < b.Address; });

  // Bundles of earlier builds would otherwise be served forever.
  for (const auto& entry : fs::directory_iterator(out, ec)) {
    if (entry.path().extension() != ".bundle") continue;
    if (std::find(result.BundleFiles.begin(), result.BundleFiles.end(), entry.path()) ==
        result.BundleFiles.end()) {
      fs::remove(entry.path(), ec);
    }
  }

  std::string json = result.Catalog.ToJson();
  result.CatalogHash = Sha256Hex(json);
  const std::string& base = options.CatalogName;
  fs::path sig = out / (base + ".sig");
  if (!options.SignKey.empty()) {
    std::string signature;
    try {
      signature = SignHex(options.SignKey, json);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    WriteAtomically(sig, signature + "\n");
  } else {
    // A signature left by an earlier signed build would not belong to this catalog.
    fs::remove(sig, ec);
  }
  WriteAtomically(out / (base + ".json"), json);
  // The hash goes last: a server that sees it sees a complete catalog.
  WriteAtomically(out / (base + ".hash"), result.CatalogHash);

  RuntimeSettings settings;
  settings.CatalogLocations.push_back({"RemoteCatalogHash", prefix + "/" + base + ".hash"});
  settings.CatalogLocations.push_back({"BuiltInCatalog", base + ".json"});
  WriteAtomically(out / "settings.json", settings.ToJson());
  return result;
}

}  // namespace content
