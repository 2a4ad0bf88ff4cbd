// The project's settings file: layers, sorting layers, tags, application
// identity, quality levels and physics defaults. Main thread only.
#pragma once

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct SortingLayerInfo {
  std::string Name;
  int Id = 0;
};

struct ProjectSettings {
  static constexpr int kLayerCount = 32;

  /// Where the settings came from: a file path, a caller's source name, or
  /// "<built-in defaults>".
  std::string Source = "<built-in defaults>";
  /// Layer names by number; an empty name is an unused layer.
  std::array<std::string, kLayerCount> Layers;
  /// In drawing order: later layers draw over earlier ones.
  std::vector<SortingLayerInfo> SortingLayers;
  std::vector<std::string> Tags;
  std::string ProductName = "quillhost";
  std::string CompanyName = "quillhost";
  std::string Identifier = "org.quillhost.game";
  std::string Version = "1.0.0";
  std::vector<std::string> QualityLevels;
  int QualityLevel = 0;
  std::array<float, 3> Gravity{0.0f, -9.81f, 0.0f};
  bool AutoSimulation = true;
  std::array<float, 2> Gravity2D{0.0f, -9.81f};
  bool AutoSimulation2D = true;

  /// The engine's own names only: layers Default, TransparentFX, Ignore
  /// Raycast, Water and UI, the Default sorting layer, tags Untagged and
  /// MainCamera, one quality level.
  static ProjectSettings BuiltInDefaults();
  /// Parses a settings document; a SerializationError names `source` and the
  /// place of the fault.
  static ProjectSettings Parse(std::string_view jsonText, std::string_view source);

  /// The settings in use. On first use they are read from DefaultPath(); if
  /// that file does not exist the built-in defaults apply (with a warning).
  static const ProjectSettings& Current();
  /// Replaces the settings in use with those of a file; on error the previous
  /// settings stay in use.
  static void Load(const std::filesystem::path& path);
  static void Set(ProjectSettings settings);
  /// "<executable dir>/resources/project.json".
  static std::filesystem::path DefaultPath();
};

/// Layer numbers and masks by layer name.
struct LayerMask {
  /// -1 for a name that is no layer.
  static int NameToLayer(std::string_view name);
  /// Empty for an unused or out-of-range number.
  static std::string LayerToName(int layer);
  /// The mask with the bit of each named layer set; unknown names add nothing.
  static int GetMask(std::initializer_list<std::string_view> names);
  template <typename... Names>
  static int GetMask(const Names&... names) {
    return GetMask({std::string_view(names)...});
  }
};

struct SortingLayer {
  /// The layer's unique id; 0 (the Default layer's id) for an unknown name.
  static int NameToID(std::string_view name);
  /// The layer's place in drawing order relative to Default, which is 0:
  /// layers listed after Default are positive, before it negative. 0 for an
  /// unknown name.
  static int GetLayerValueFromName(std::string_view name);
  /// Empty for an unknown id.
  static std::string IDToName(int id);
  static bool IsValid(int id);
  static const std::vector<SortingLayerInfo>& Layers();
};

struct Tags {
  static bool Exists(std::string_view tag);
  static const std::vector<std::string>& All();
};

}  // namespace engine
