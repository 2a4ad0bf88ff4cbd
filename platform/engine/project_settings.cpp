/*
 * Reads project settings from JSON, keeps one set for the whole process and answers layer, sorting
 * layer and tag lookups from it. Parse starts from the built-in defaults, overlays the sections
 * that the document has and reports a bad value through detail::Fail with its JSON pointer.
 * Current fills the slot on first use, while Load and Set replace what it holds. The lookups go
 * through Current on each call and so follow a replacement, but a reference obtained before it
 * ends with the old settings object.
 */
#include "platform/engine/project_settings.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/engine/application.h"
#include "platform/engine/detail/json_read.h"
#include "platform/engine/log.h"

namespace engine {
namespace {

using nlohmann::json;

// A function-local static is built on first use, so it does not depend on the order in which other
// files' statics are set up. Returning the pointer by reference lets callers both test and replace
// it.
std::unique_ptr<ProjectSettings>& Slot() {
  static std::unique_ptr<ProjectSettings> settings;
  return settings;
}

// Small typed readers: each names the JSON pointer of a value that does not
// have the kind it must have.
struct Reader {
  // A view, so the text behind it must outlive the reader.
  std::string_view Source;

  // Asking for number_float accepts any number, because the JSON library stores a value such as 9
  // as an integer. The value is returned so that calls can be chained.
  const json& Expect(const json& value, json::value_t kind, const std::string& at,
                     const char* kindName) const {
    bool ok = value.type() == kind ||
              (kind == json::value_t::number_float && value.is_number());
    // Callers convert or index the value straight away, so they rely on Fail not returning.
    if (!ok)
      detail::Fail(Source, at, std::string("expected ") + kindName + ", got " + detail::KindName(value));
    return value;
  }
  std::string String(const json& value, const std::string& at) const {
    return Expect(value, json::value_t::string, at, "string").get<std::string>();
  }
  float Number(const json& value, const std::string& at) const {
    return Expect(value, json::value_t::number_float, at, "number").get<float>();
  }
  bool Bool(const json& value, const std::string& at) const {
    return Expect(value, json::value_t::boolean, at, "bool").get<bool>();
  }
  int Int(const json& value, const std::string& at) const {
    // Stricter than Number: 2 passes, but 2.0 is refused because it is stored as a float.
    if (!value.is_number_integer())
      detail::Fail(Source, at, "expected integer, got " + detail::KindName(value));
    return value.get<int>();
  }
  template <size_t N>
  std::array<float, N> Floats(const json& value, const std::string& at) const {
    Expect(value, json::value_t::array, at, "array");
    // The count must match exactly, so a short array fails instead of leaving zeros at the end.
    if (value.size() != N)
      detail::Fail(Source, at, "expected " + std::to_string(N) + " numbers, got " + std::to_string(value.size()));
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = Number(value[i], at + "/" + std::to_string(i));
    return out;
  }
};

}  // namespace

ProjectSettings ProjectSettings::BuiltInDefaults() {
  ProjectSettings s;
  s.Layers[0] = "Default";
  s.Layers[1] = "TransparentFX";
  s.Layers[2] = "Ignore Raycast";
  s.Layers[4] = "Water";
  s.Layers[5] = "UI";
  s.SortingLayers = {{"Default", 0}};
  // Parse puts the same two names ahead of a file's tags; the two lists have to be kept in step.
  s.Tags = {"Untagged", "MainCamera"};
  s.QualityLevels = {"Default"};
  return s;
}

ProjectSettings ProjectSettings::Parse(std::string_view jsonText, std::string_view source) {
  json doc = detail::ParseJson(jsonText, source);
  Reader r{source};
  r.Expect(doc, json::value_t::object, "/", "object");

  // Start from the engine's own names so that a project file only has to add
  // its own; a file may still rename or clear them.
  ProjectSettings s = BuiltInDefaults();
  // Copied, because the view may refer to a temporary string, as it does when called from Load and
  // Current.
  s.Source = std::string(source);

  if (auto it = doc.find("application"); it != doc.end()) {
    r.Expect(*it, json::value_t::object, "/application", "object");
    // A missing key leaves `out` at the value it already has.
    auto text = [&](const char* key, std::string& out) {
      if (auto f = it->find(key); f != it->end()) out = r.String(*f, std::string("/application/") + key);
    };
    text("productName", s.ProductName);
    text("companyName", s.CompanyName);
    text("identifier", s.Identifier);
    text("version", s.Version);
  }

  if (auto it = doc.find("layers"); it != doc.end()) {
    r.Expect(*it, json::value_t::object, "/layers", "object");
    // Marks the numbers set by the file, so that the duplicate check can tell them from leftover
    // defaults.
    std::array<bool, kLayerCount> fromFile{};
    for (auto& [key, value] : it->items()) {
      std::string at = "/layers/" + key;
      int number = -1;
      // Two digits at most keep stoi within range, and the digit test refuses signs and spaces.
      // "+5" and "007" leave number at -1, while "32" converts but fails the range test below.
      if (!key.empty() && key.size() <= 2 && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        number = std::stoi(key);
      if (number < 0 || number >= kLayerCount) detail::Fail(source, at, "layer numbers run from 0 to 31");
      s.Layers[number] = r.String(value, at);
      fromFile[number] = true;
    }
    // A name belongs to one layer. The file may move an engine name to another
    // number (the default placement is dropped) but not name two layers alike.
    for (int a = 0; a < kLayerCount; ++a) {
      for (int b = a + 1; b < kLayerCount; ++b) {
        // Unnamed layers are all empty and must not count as duplicates of one another.
        if (s.Layers[a].empty() || s.Layers[a] != s.Layers[b]) continue;
        if (fromFile[a] && fromFile[b])
          detail::Fail(source, "/layers/" + std::to_string(b), "layer name \"" + s.Layers[b] + "\" is used twice");
        // The default gives way to the file. If the file names layer 8 "Water", a is 4 and b is 8,
        // and layer 4 is cleared; if it names layer 3 "UI", a is 3 and b is 5, and layer 5 is
        // cleared.
        s.Layers[fromFile[a] ? b : a].clear();
      }
    }
  }

  if (auto it = doc.find("sortingLayers"); it != doc.end()) {
    r.Expect(*it, json::value_t::array, "/sortingLayers", "array");
    // The file's list replaces the default one, which is why "Default" with id 0 is required again
    // below. Its order matters too, as GetLayerValueFromName counts positions.
    s.SortingLayers.clear();
    for (size_t i = 0; i < it->size(); ++i) {
      std::string at = "/sortingLayers/" + std::to_string(i);
      const json& entry = r.Expect((*it)[i], json::value_t::object, at, "object");
      if (!entry.contains("name")) detail::Fail(source, at, "sorting layer without \"name\"");
      if (!entry.contains("id")) detail::Fail(source, at, "sorting layer without \"id\"");
      SortingLayerInfo info{r.String(entry["name"], at + "/name"), r.Int(entry["id"], at + "/id")};
      for (const auto& known : s.SortingLayers)
        if (known.Name == info.Name || known.Id == info.Id)
          detail::Fail(source, at, "sorting layer \"" + info.Name + "\" repeats a name or an id");
      s.SortingLayers.push_back(std::move(info));
    }
    if (std::none_of(s.SortingLayers.begin(), s.SortingLayers.end(),
                     [](const SortingLayerInfo& l) { return l.Name == "Default" && l.Id == 0; }))
      detail::Fail(source, "/sortingLayers", "the \"Default\" sorting layer with id 0 is required");
  }

  if (auto it = doc.find("tags"); it != doc.end()) {
    r.Expect(*it, json::value_t::array, "/tags", "array");
    // The engine's tags come first, and repeats are dropped without an error, unlike layer names:
    // "Enemy", "Untagged", "Enemy" gives Untagged, MainCamera, Enemy.
    std::vector<std::string> tags = {"Untagged", "MainCamera"};
    for (size_t i = 0; i < it->size(); ++i) {
      std::string tag = r.String((*it)[i], "/tags/" + std::to_string(i));
      if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
    }
    s.Tags = std::move(tags);
  }

  if (auto it = doc.find("quality"); it != doc.end()) {
    r.Expect(*it, json::value_t::object, "/quality", "object");
    // Has to be read before "current", whose index is checked against the final list. With two
    // levels 0 and 1 are valid; without a "levels" entry only 0 is, for the one built-in level.
    if (auto levels = it->find("levels"); levels != it->end()) {
      r.Expect(*levels, json::value_t::array, "/quality/levels", "array");
      s.QualityLevels.clear();
      for (size_t i = 0; i < levels->size(); ++i)
        s.QualityLevels.push_back(r.String((*levels)[i], "/quality/levels/" + std::to_string(i)));
      if (s.QualityLevels.empty()) detail::Fail(source, "/quality/levels", "at least one quality level is required");
    }
    if (auto current = it->find("current"); current != it->end()) {
      s.QualityLevel = r.Int(*current, "/quality/current");
      if (s.QualityLevel < 0 || s.QualityLevel >= static_cast<int>(s.QualityLevels.size()))
        detail::Fail(source, "/quality/current", "no quality level has this index");
    }
  }

  // Serves both physics sections: the type of `gravity` decides how many numbers the file must
  // give.
  auto physics = [&](const char* key, auto& gravity, bool& autoSimulation) {
    auto it = doc.find(key);
    if (it == doc.end()) return;
    std::string at = std::string("/") + key;
    r.Expect(*it, json::value_t::object, at, "object");
    if (auto g = it->find("gravity"); g != it->end())
      gravity = r.Floats<std::tuple_size_v<std::decay_t<decltype(gravity)>>>(*g, at + "/gravity");
    if (auto a = it->find("autoSimulation"); a != it->end()) autoSimulation = r.Bool(*a, at + "/autoSimulation");
  };
  physics("physics", s.Gravity, s.AutoSimulation);
  physics("physics2D", s.Gravity2D, s.AutoSimulation2D);
  return s;
}

std::filesystem::path ProjectSettings::DefaultPath() {
  return ExecutableDirectory() / "resources" / "project.json";
}

// The file is read on the first call only; later edits to it are not seen until Load is called.
const ProjectSettings& ProjectSettings::Current() {
  auto& slot = Slot();
  if (!slot) {
    std::filesystem::path path = DefaultPath();
    std::error_code ec;
    // With the error_code overload, a failed check counts as "not found" and leads to the defaults
    // instead of an exception.
    if (std::filesystem::exists(path, ec)) {
      // The slot is assigned after Parse returns, so if reading or parsing throws it stays empty
      // and the next call tries again.
      slot = std::make_unique<ProjectSettings>(Parse(detail::ReadFile(path), path.string()));
    } else {
      Debug::LogWarning("project settings not found at " + path.string() + "; using the built-in defaults");
      slot = std::make_unique<ProjectSettings>(BuiltInDefaults());
    }
  }
  return *slot;
}

void ProjectSettings::Load(const std::filesystem::path& path) {
  // Parsing is finished before Set runs, so an exception from it leaves the settings in use
  // untouched.
  Set(Parse(detail::ReadFile(path), path.string()));
}

void ProjectSettings::Set(ProjectSettings settings) {
  // Frees the previous settings, and with them whatever Current, Layers or All returned by
  // reference.
  Slot() = std::make_unique<ProjectSettings>(std::move(settings));
}

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so the search would otherwise return the first of them.
  if (name.empty()) return -1;
  const auto& layers = ProjectSettings::Current().Layers;
  for (int i = 0; i < ProjectSettings::kLayerCount; ++i)
    if (layers[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  // A number out of range gives the same empty string as a layer without a name.
  if (layer < 0 || layer >= ProjectSettings::kLayerCount) return {};
  return ProjectSettings::Current().Layers[layer];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  unsigned mask = 0;
  for (std::string_view name : names) {
    int layer = NameToLayer(name);
    // Unknown names add nothing. The shift is done on an unsigned value so that layer 31 is well
    // defined too. With the default layers, "Water" (4) and "UI" (5) give 16 + 32 = 48.
    if (layer >= 0) mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}

int SortingLayer::NameToID(std::string_view name) {
  for (const auto& layer : Layers())
    if (layer.Name == name) return layer.Id;
  // An unknown name gives the id of the "Default" layer, so the result alone does not tell the two
  // apart.
  return 0;
}

// The value is the position relative to the layer with id 0, not the id. In the order Back,
// Default, Front, Back gives -1 and Front gives 1; an unknown name gives 0, like Default itself.
int SortingLayer::GetLayerValueFromName(std::string_view name) {
  const auto& layers = Layers();
  int defaultIndex = 0, index = -1;
  for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
    if (layers[i].Id == 0) defaultIndex = i;
    if (layers[i].Name == name) index = i;
  }
  return index < 0 ? 0 : index - defaultIndex;
}

std::string SortingLayer::IDToName(int id) {
  for (const auto& layer : Layers())
    if (layer.Id == id) return layer.Name;
  return {};
}

bool SortingLayer::IsValid(int id) { return !IDToName(id).empty(); }

const std::vector<SortingLayerInfo>& SortingLayer::Layers() { return ProjectSettings::Current().SortingLayers; }

bool Tags::Exists(std::string_view tag) {
  const auto& tags = All();
  // Compares whole names exactly, including upper and lower case.
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

const std::vector<std::string>& Tags::All() { return ProjectSettings::Current().Tags; }

}  // namespace engine
