// The animation of one floating text: five keyed curves of time, and the
// curve sets per kind of text that a world text picks from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/engine/animation_curve.h"

/// The kinds of floating text. The numbers are seen by script code.
enum class EHudType : int32_t {
  EHT_Default = 0,
  EHT_PlayerBehurt = 1,
  EHT_MonsterBehurt_Normal = 2,
  EHT_MonsterBehurt_Critical = 3,
  EHT_MonsterBehurt_Normal_Skill = 4,
  EHT_MonsterBehurt_Critical_SKill = 5,
  EHT_DropGold = 6,
};

/// Offsets, opacity and scale over seconds since the text was shown. A new
/// set rises 150 units on each axis over one second, holds its opacity for
/// half a second and then fades out, and grows to 0.6 at a quarter second
/// before settling at 0.3.
struct HudCurve {
  engine::AnimationCurve CurveX{{0, 0}, {1, 150}};
  engine::AnimationCurve CurveY{{0, 0}, {1, 150}};
  engine::AnimationCurve CurveZ{{0, 0}, {1, 150}};
  engine::AnimationCurve CurveAlpha{{0.5f, 1}, {1, 0}};
  engine::AnimationCurve CurveScale{{0, 0}, {0.25f, 0.6f}, {1, 0.3f}};

  /// The latest last-key time of the five curves (0 when none has keys).
  float MaxTime() const;
};

/// Curve sets by kind, stored as two parallel lists. The map that look-ups
/// read is rebuilt from the lists after loading (OnAfterDeserialize); until
/// then it answers what it held before.
class HudCurveDictionary {
 public:
  std::vector<EHudType> _keys;
  std::vector<HudCurve> _values;

  /// Clears the map, then fills it with the pairs at positions up to the
  /// shorter list's length; a repeated key keeps its first set.
  void OnAfterDeserialize();
  /// Nothing to do: the lists are what is saved.
  void OnBeforeSerialize() {}

  /// The set of `type`, shared with the map; null when it has none.
  std::shared_ptr<const HudCurve> Find(EHudType type) const;
  int Count() const { return static_cast<int>(m_map.size()); }

  /// Adds or replaces a set in the lists and the map. Unpaired entries at
  /// the end of the longer list are dropped first.
  void Set(EHudType type, const HudCurve& curve);

 private:
  // Shared so that a text animating with a set keeps it when the map is
  // rebuilt under it.
  std::map<EHudType, std::shared_ptr<const HudCurve>> m_map;
};
