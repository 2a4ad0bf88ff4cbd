/*
 * Measures how long a curve set runs and keeps the look-up map in step with the two stored lists.
 * Set writes lists and map together, while OnAfterDeserialize derives the map from the lists
 * alone, so a direct edit of the lists stays invisible to Find until it runs.
 */
#include "hud/hud_curve.h"

#include <algorithm>

namespace {

float LastKeyTime(const engine::AnimationCurve& curve) {
  return curve.Length() == 0 ? 0.0f : curve.Keys().back().time;
}

}  // namespace

float HudCurve::MaxTime() const {
  return std::max({LastKeyTime(CurveX), LastKeyTime(CurveY), LastKeyTime(CurveZ), LastKeyTime(CurveAlpha),
                   LastKeyTime(CurveScale)});
}

void HudCurveDictionary::OnAfterDeserialize() {
  m_map.clear();
  const std::size_t n = std::min(_keys.size(), _values.size());
  // try_emplace leaves an existing entry alone, so the first of two equal keys wins, which is also
  // the position Set finds.
  for (std::size_t i = 0; i < n; ++i) m_map.try_emplace(_keys[i], std::make_shared<const HudCurve>(_values[i]));
}

std::shared_ptr<const HudCurve> HudCurveDictionary::Find(EHudType type) const {
  auto it = m_map.find(type);
  return it == m_map.end() ? nullptr : it->second;
}

void HudCurveDictionary::Set(EHudType type, const HudCurve& curve) {
  // Entries past the shorter list have no partner and never reach the map;
  // they go, so that the new pair lines up.
  const std::size_t n = std::min(_keys.size(), _values.size());
  _keys.resize(n);
  _values.resize(n);
  auto it = std::find(_keys.begin(), _keys.end(), type);
  if (it == _keys.end()) {
    _keys.push_back(type);
    _values.push_back(curve);
  } else {
    _values[static_cast<std::size_t>(it - _keys.begin())] = curve;
  }
  m_map[type] = std::make_shared<const HudCurve>(curve);
}
