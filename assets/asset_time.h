// The instance pool's two time settings. Main thread only.
#pragma once

class AssetTime {
 public:
  static constexpr int minute = 60000;
  /// Milliseconds added to an idle entry's age per ageing step, and the
  /// interval of the pool's (and the reference sweep's) timer, which is
  /// fixed when the manager is made.
  static inline int updateTime = 1000;
  /// Minutes an idle instance is kept.
  static inline float Retain = 3.0f;

  /// Retain in milliseconds.
  static float RetainTime() { return Retain * static_cast<float>(minute); }
  static int UpdateTime() { return updateTime; }
  static void SetAssetUpdateTime(int ms) { updateTime = ms; }
  static void SetAssetRetainTime(float minutes) { Retain = minutes; }
};
