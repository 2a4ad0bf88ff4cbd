/*
 * Converts catalogs and runtime settings to and from JSON, and indexes a catalog so that a key
 * leads to its assets and bundles. Parsing goes through ParseJson, then the field helpers, then
 * checks between fields; a refused text throws a CatalogError naming its source, so no half-read
 * catalog is returned. ResourceLocator::FromCatalog takes the parsed result, passes load paths
 * through an optional transform and files entries under address, labels and bundle name.
 */
#include "platform/content/catalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace content {

using nlohmann::json;

namespace {

struct TypeName {
  AssetType Type;
  std::string_view Name;
};
// Serves both directions of the name lookup, so a type added here can be written and parsed alike.
// A type left out would be written as "TextAsset" by the fallback in AssetTypeName.
constexpr TypeName kTypeNames[] = {
    {AssetType::TextAsset, "TextAsset"}, {AssetType::Texture2D, "Texture2D"},
    {AssetType::Sprite, "Sprite"},       {AssetType::Template, "Template"},
    {AssetType::Scene, "Scene"},         {AssetType::Material, "Material"},
    {AssetType::AudioClip, "AudioClip"}, {AssetType::Font, "Font"},
};

// Reads a required field, naming the file and the place when it is missing
// or of the wrong kind.
template <class T>
T Field(const json& object, const char* name, std::string_view where, std::string_view place) {
  auto it = object.find(name);
  if (it == object.end()) {
    throw CatalogError(std::string(where) + ": " + std::string(place) + " has no \"" + name + "\"");
  }
  try {
    return it->get<T>();
  } catch (const json::exception&) {
    throw CatalogError(std::string(where) + ": " + std::string(place) + " field \"" + name +
                       "\" has the wrong kind");
  }
}

// Reads a required integer field. Only an integer literal in [min, max]
// is one: a fraction or an exponent ("1.5", "1e10") is refused rather than
// cut, and a value outside the range is refused rather than converted.
int64_t IntegerField(const json& object, const char* name, std::string_view where, std::string_view place,
                     int64_t min, int64_t max) {
  auto it = object.find(name);
  if (it == object.end()) {
    throw CatalogError(std::string(where) + ": " + std::string(place) + " has no \"" + name + "\"");
  }
  const std::string field = std::string(where) + ": " + std::string(place) + " field \"" + name + "\"";
  if (!it->is_number_integer()) throw CatalogError(field + " must be an integer");
  // The JSON library keeps non-negative literals as unsigned and negative ones as signed. An
  // unsigned value is compared before any cast, so 9223372036854775808 is refused instead of
  // turning negative. That branch does not test min, so min must be 0 or less, as it is for the
  // callers here.
  const bool inRange = it->is_number_unsigned()
                           ? it->get<uint64_t>() <= static_cast<uint64_t>(max)
                           : it->get<int64_t>() >= min && it->get<int64_t>() <= max;
  if (!inRange) {
    throw CatalogError(field + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
  }
  return it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : it->get<int64_t>();
}

// Lower-case hex of a SHA-256: the only text a downloaded catalog may use to
// name a cache file.
bool IsSha256Hex(std::string_view text) {
  // Upper-case digits are refused too, so one hash has one spelling and one file name. Separators
  // and dots cannot pass, which keeps the name inside its cache directory.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

json ParseJson(std::string_view text, std::string_view where) {
  try {
    json j = json::parse(text);
    if (!j.is_object()) throw CatalogError(std::string(where) + ": not a JSON object");
    return j;
  } catch (const json::exception& e) {
    // Syntax errors, and numbers too large for a double ("1e400"), which
    // the library reports as a range error of its own.
    throw CatalogError(std::string(where) + ": malformed JSON (" + e.what() + ")");
  }
}

}  // namespace

std::string_view AssetTypeName(AssetType type) {
  for (const auto& t : kTypeNames) {
    if (t.Type == type) return t.Name;
  }
  return "TextAsset";
}

std::optional<AssetType> AssetTypeFromName(std::string_view name) {
  for (const auto& t : kTypeNames) {
    if (t.Name == name) return t.Type;
  }
  return std::nullopt;
}

std::optional<AssetType> AssetTypeForFile(std::string_view fileName) {
  // The last dot decides: "a.b.PNG" gives ".PNG", which is lowered to ".png" below. A name without
  // a dot has no type.
  auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(fileName.substr(dot));
  // The parameter is unsigned because tolower is undefined for negative values, which bytes of
  // non-ASCII names can be where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".prefab") return AssetType::Template;
  if (ext == ".scene") return AssetType::Scene;
  if (ext == ".txt" || ext == ".bytes" || ext == ".json" || ext == ".csv") return AssetType::TextAsset;
  // Images are typed as textures, never as sprites; MakeAsset makes a sprite from a stored texture
  // when one is requested.
  if (ext == ".png") return AssetType::Texture2D;
  if (ext == ".mat") return AssetType::Material;
  if (ext == ".wav" || ext == ".ogg") return AssetType::AudioClip;
  if (ext == ".ttf" || ext == ".otf" || ext == ".fontsettings") return AssetType::Font;
  return std::nullopt;
}

// Writes the form that Parse reads back. The library sorts object keys, so equal catalogs give
// equal text; a string that is not valid UTF-8 makes dump throw.
std::string Catalog::ToJson() const {
  json j;
  j["formatVersion"] = 1;
  j["catalogId"] = Id;
  j["bundles"] = json::array();
  for (const auto& b : Bundles) {
    j["bundles"].push_back({{"name", b.Name}, {"size", b.Size}, {"sha256", b.Sha256}, {"loadPath", b.LoadPath}});
  }
  j["entries"] = json::array();
  for (const auto& e : Entries) {
    j["entries"].push_back({{"address", e.Address},
                            {"labels", e.Labels},
                            {"bundle", e.Bundle},
                            {"entry", e.Entry},
                            {"type", std::string(AssetTypeName(e.Type))}});
  }
  return j.dump(1) + "\n";
}

Catalog Catalog::Parse(std::string_view text, std::string_view where) {
  json j = ParseJson(text, where);
  Catalog c;
  // Checked ahead of the other fields, so a catalog of another format is reported as such and not
  // as one with a missing field.
  if (IntegerField(j, "formatVersion", where, "the catalog", 0, INT32_MAX) != 1) {
    throw CatalogError(std::string(where) + ": unsupported catalog format version");
  }
  c.Id = Field<std::string>(j, "catalogId", where, "the catalog");
  auto bundles = Field<json>(j, "bundles", where, "the catalog");
  auto entries = Field<json>(j, "entries", where, "the catalog");
  // Field<json> accepts a value of whatever kind, so the array check has to be made separately.
  if (!bundles.is_array() || !entries.is_array()) {
    throw CatalogError(std::string(where) + ": \"bundles\" and \"entries\" must be arrays");
  }
  // Collects the bundle names while bundles are read, which is why they come before the entries:
  // each entry is checked against the finished set.
  std::set<std::string, std::less<>> names;
  for (size_t i = 0; i < bundles.size(); ++i) {
    std::string place = "bundle #" + std::to_string(i);
    if (!bundles[i].is_object()) throw CatalogError(std::string(where) + ": " + place + " is not an object");
    BundleInfo b;
    b.Name = Field<std::string>(bundles[i], "name", where, place);
    b.Size = IntegerField(bundles[i], "size", where, place, 0, kMaxBundleSize);
    b.Sha256 = Field<std::string>(bundles[i], "sha256", where, place);
    b.LoadPath = Field<std::string>(bundles[i], "loadPath", where, place);
    // A cached bundle's file is named by its hash, and sizes are summed into
    // download totals: both come from the network and are checked here.
    if (b.Name.empty() || b.Name.find_first_of("/\\") != std::string::npos || b.Name[0] == '.' ||
        !IsSha256Hex(b.Sha256)) {
      throw CatalogError(std::string(where) + ": " + place + " (\"" + b.Name + "\") is invalid");
    }
    names.insert(b.Name);
    c.Bundles.push_back(std::move(b));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string place = "entry #" + std::to_string(i);
    if (!entries[i].is_object()) throw CatalogError(std::string(where) + ": " + place + " is not an object");
    CatalogEntry e;
    e.Address = Field<std::string>(entries[i], "address", where, place);
    // Labels may be left out, which gives an empty list, but labels of the wrong kind are refused.
    if (entries[i].contains("labels")) e.Labels = Field<std::vector<std::string>>(entries[i], "labels", where, place);
    e.Bundle = Field<std::string>(entries[i], "bundle", where, place);
    e.Entry = Field<std::string>(entries[i], "entry", where, place);
    auto type = AssetTypeFromName(Field<std::string>(entries[i], "type", where, place));
    // One unknown type refuses the whole catalog; the entry is not skipped.
    if (!type) throw CatalogError(std::string(where) + ": " + place + " has an unknown asset type");
    e.Type = *type;
    if (!names.contains(e.Bundle)) {
      throw CatalogError(std::string(where) + ": " + place + " (\"" + e.Address +
                         "\") names the unlisted bundle \"" + e.Bundle + "\"");
    }
    c.Entries.push_back(std::move(e));
  }
  return c;
}

// Returns the first bundle of that name, or null. The pointer leads into Bundles and is valid
// until that vector changes.
const BundleInfo* Catalog::FindBundle(std::string_view name) const {
  for (const auto& b : Bundles) {
    if (b.Name == name) return &b;
  }
  return nullptr;
}

std::string RuntimeSettings::ToJson() const {
  json j;
  j["catalogLocations"] = json::array();
  for (const auto& l : CatalogLocations) {
    j["catalogLocations"].push_back({{"id", l.Id}, {"internalId", l.InternalId}});
  }
  j["maxConcurrentDownloads"] = MaxConcurrentDownloads;
  return j.dump(1) + "\n";
}

RuntimeSettings RuntimeSettings::Parse(std::string_view text, std::string_view where) {
  json j = ParseJson(text, where);
  RuntimeSettings s;
  auto locations = Field<json>(j, "catalogLocations", where, "the settings");
  if (!locations.is_array() || locations.empty()) {
    throw CatalogError(std::string(where) + ": \"catalogLocations\" must be a non-empty array");
  }
  for (size_t i = 0; i < locations.size(); ++i) {
    std::string place = "catalog location #" + std::to_string(i);
    s.CatalogLocations.push_back({Field<std::string>(locations[i], "id", where, place),
                                  Field<std::string>(locations[i], "internalId", where, place)});
  }
  // Without the field the struct keeps its own default. Values of 0 or -5 become 1, and the range
  // check makes the cast to int lossless.
  if (j.contains("maxConcurrentDownloads")) {
    // Values below 1 have always meant one at a time.
    s.MaxConcurrentDownloads = static_cast<int>(
        std::max<int64_t>(1, IntegerField(j, "maxConcurrentDownloads", where, "the settings", INT32_MIN, INT32_MAX)));
  }
  return s;
}

// Builds the index in catalog order. An entry "a" with label "x" in bundle "b" is filed under all
// three keys, and a key shared by several entries collects them all.
ResourceLocator ResourceLocator::FromCatalog(const Catalog& catalog, const IdTransform& transform) {
  ResourceLocator r;
  r.m_id = catalog.Id;
  for (const auto& b : catalog.Bundles) {
    // The transform runs once per bundle, here; an empty one leaves the load path as it is.
    r.m_bundles.push_back({b.Name, transform ? transform(b.LoadPath) : b.LoadPath, b.Size, b.Sha256});
  }
  std::vector<std::string> labels;
  for (const auto& e : catalog.Entries) {
    // An index is stored instead of a pointer, because m_assets may move its elements as it grows.
    size_t index = r.m_assets.size();
    r.m_assets.push_back({e.Address, e.Entry, e.Type, e.Bundle});
    auto add = [&](const std::string& key) { r.m_byKey[key].push_back(index); };
    // Must come before add, which creates the map entry: tested afterwards, the address would
    // always be found and never listed. It also lists an address shared by two entries once.
    if (!r.m_byKey.contains(e.Address)) r.m_keys.push_back(e.Address);
    add(e.Address);
    for (const auto& l : e.Labels) {
      if (std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(l);
      add(l);
    }
    add(e.Bundle);
  }
  // Labels and then bundle names follow the addresses. A bundle without entries is listed too,
  // though Locate finds nothing under its name.
  for (const auto& l : labels) r.m_keys.push_back(l);
  for (const auto& b : catalog.Bundles) r.m_keys.push_back(b.Name);
  return r;
}

// An unknown key gives an empty result. The pointers lead into m_assets, so they must not outlive
// the locator.
std::vector<const AssetLocation*> ResourceLocator::Locate(std::string_view key) const {
  std::vector<const AssetLocation*> out;
  auto it = m_byKey.find(key);
  if (it == m_byKey.end()) return out;
  for (size_t i : it->second) out.push_back(&m_assets[i]);
  return out;
}

const BundleLocation* ResourceLocator::Bundle(std::string_view name) const {
  for (const auto& b : m_bundles) {
    if (b.Name == name) return &b;
  }
  return nullptr;
}

std::string ReplacePlaceholder(std::string id, std::string_view base) {
  std::string_view placeholder = kRemotePathPlaceholder;
  // The search resumes behind the inserted text, so a base that itself contains the placeholder is
  // not expanded again and the loop ends.
  for (size_t pos = id.find(placeholder); pos != std::string::npos;
       pos = id.find(placeholder, pos + base.size())) {
    id.replace(pos, placeholder.size(), base);
  }
  return id;
}

}  // namespace content
