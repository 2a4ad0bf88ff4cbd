// Keyed curves of one float over time, evaluated by cubic Hermite
// interpolation between neighbouring keys.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace engine {

/// One key: tangents are slopes (value units per time unit) arriving at and
/// leaving the key.
struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;

  constexpr Keyframe() = default;
  constexpr Keyframe(float t, float v) : time(t), value(v) {}
  constexpr Keyframe(float t, float v, float in, float out)
      : time(t), value(v), inTangent(in), outTangent(out) {}
};

/// How a curve continues before its first and after its last key.
enum class WrapMode {
  Clamp = 0,     // hold the first / last key's value
  Loop = 1,      // repeat the keyed span
  PingPong = 2,  // repeat it forwards, then backwards
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  /// Keys in any order; they are kept sorted by time.
  AnimationCurve(std::initializer_list<Keyframe> keys);
  explicit AnimationCurve(std::vector<Keyframe> keys);

  /// A straight line from (timeStart, valueStart) to (timeEnd, valueEnd).
  /// Equal times give one key holding valueEnd.
  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  /// An ease in and out with flat tangents at both ends.
  static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve Constant(float timeStart, float timeEnd, float value);

  /// The value at `time`; 0 for a curve without keys.
  float Evaluate(float time) const;

  /// Inserts a key in time order and returns its index, or -1 when a key
  /// already sits at that time (the curve is left unchanged).
  int AddKey(Keyframe key);
  int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
  /// Replaces key `index` and re-sorts; returns the key's new index.
  int MoveKey(int index, Keyframe key);
  void RemoveKey(int index);
  void SetKeys(std::vector<Keyframe> keys);

  const std::vector<Keyframe>& Keys() const { return m_keys; }
  int Length() const { return static_cast<int>(m_keys.size()); }
  const Keyframe& operator[](int index) const { return m_keys.at(static_cast<std::size_t>(index)); }

  WrapMode PreWrapMode = WrapMode::Clamp;
  WrapMode PostWrapMode = WrapMode::Clamp;

 private:
  std::vector<Keyframe> m_keys;  // sorted by time
};

}  // namespace engine
