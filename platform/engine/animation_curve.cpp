/*
 * Builds, edits and samples curves made of keyframes. Both constructors go through SetKeys, and
 * the edits keep what it sets up: m_keys sorted by time, with no two keys at one time. Evaluate
 * relies on that order for its binary search and on the distinct times for its division. It first
 * wraps a time outside the keys back into their span, then blends the two keys around it.
 */
#include "platform/engine/animation_curve.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/engine/mathf.h"

namespace engine {
namespace {

bool EarlierKey(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

}  // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys)
    : AnimationCurve(std::vector<Keyframe>(keys)) {}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd,
                                      float valueEnd) {
  // Equal times would divide by zero in the slope.
  if (timeStart == timeEnd) return AnimationCurve{Keyframe(timeStart, valueEnd)};
  float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
  // Only the tangents facing the segment carry the slope; Evaluate never reads the outer two. From
  // (0, 0) to (2, 10) the slope is 5, and at time 1 the sum is 0 + 1.25 + 5 - 1.25 = 5, on the
  // line.
  return AnimationCurve{Keyframe(timeStart, valueStart, 0.0f, slope),
                        Keyframe(timeEnd, valueEnd, slope, 0.0f)};
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd,
                                         float valueEnd) {
  if (timeStart == timeEnd) return AnimationCurve{Keyframe(timeStart, valueEnd)};
  return AnimationCurve{Keyframe(timeStart, valueStart), Keyframe(timeEnd, valueEnd)};
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
  return Linear(timeStart, value, timeEnd, value);
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
  // Stable, so keys with equal times keep the caller's order and the first one given is the one
  // that survives below.
  std::stable_sort(keys.begin(), keys.end(), EarlierKey);
  // Two keys at one time would make a zero-length segment; the first wins,
  // as AddKey refuses the later one.
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
             keys.end());
  m_keys = std::move(keys);
}

int AnimationCurve::AddKey(Keyframe key) {
  // Finds the first key not earlier than the new one. In a sorted list, that is the only key that
  // can share its time.
  auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key, EarlierKey);
  if (it != m_keys.end() && it->time == key.time) return -1;
  // Take the position first: insert may reallocate, so begin() must be read
  // after it.
  auto inserted = m_keys.insert(it, key);
  return static_cast<int>(inserted - m_keys.begin());
}

int AnimationCurve::MoveKey(int index, Keyframe key) {
  if (index < 0 || index >= Length()) throw std::out_of_range("AnimationCurve::MoveKey: index");
  // Taken out first, so a key that keeps its time doesn't collide with itself. With keys at 0, 1
  // and 2, moving index 0 to time 2 leaves 1 and 2, replaces the one at 2 and returns 1; the curve
  // is then one key shorter.
  m_keys.erase(m_keys.begin() + index);
  // Another key already at the new time is replaced by the moved one.
  auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key, EarlierKey);
  if (it != m_keys.end() && it->time == key.time) it = m_keys.erase(it);
  // Take the position first: insert may reallocate, so begin() must be read
  // after it.
  auto inserted = m_keys.insert(it, key);
  return static_cast<int>(inserted - m_keys.begin());
}

void AnimationCurve::RemoveKey(int index) {
  if (index < 0 || index >= Length()) throw std::out_of_range("AnimationCurve::RemoveKey: index");
  m_keys.erase(m_keys.begin() + index);
}

float AnimationCurve::Evaluate(float time) const {
  if (m_keys.empty()) return 0.0f;
  const Keyframe& first = m_keys.front();
  const Keyframe& last = m_keys.back();
  float span = last.time - first.time;
  if (time < first.time || time > last.time) {
    WrapMode mode = time < first.time ? PreWrapMode : PostWrapMode;
    // A single key has no span to repeat, so it holds its value in each wrap mode.
    if (span <= 0.0f || mode == WrapMode::Clamp) {
      return time < first.time ? first.value : last.value;
    }
    // With keys from 1 to 3, time 3.5 is 2.5 past the first key. Loop brings that to 0.5 and so to
    // time 1.5; PingPong brings it to 1.5 and so to time 2.5.
    float local = time - first.time;
    time = first.time +
           (mode == WrapMode::Loop ? Mathf::Repeat(local, span) : Mathf::PingPong(local, span));
  }
  // The first key strictly later than time. On an exact hit the matching key becomes k0 and s is
  // 0, which yields that key's value.
  auto next = std::upper_bound(m_keys.begin(), m_keys.end(), Keyframe(time, 0.0f), EarlierKey);
  // Reached at the last key's own time, where no later key exists.
  if (next == m_keys.end()) return last.value;
  if (next == m_keys.begin()) return first.value;
  const Keyframe& k0 = *(next - 1);
  const Keyframe& k1 = *next;
  float dt = k1.time - k0.time;
  float s = (time - k0.time) / dt;
  float s2 = s * s, s3 = s2 * s;
  // Cubic Hermite basis; tangents are slopes per unit time, hence * dt.
  float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  float h10 = s3 - 2.0f * s2 + s;
  float h01 = -2.0f * s3 + 3.0f * s2;
  float h11 = s3 - s2;
  return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

}  // namespace engine
