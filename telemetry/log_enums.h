// The vocabulary of the script's telemetry calls. The numbers are part of the
// interface: script code passes them as plain numbers.
#pragma once

#include <cstdint>

/// Stage entry or exit; `Leave` selects the exit code of the stage record.
enum class LogLevelType : int32_t { None = 0, Enter = 1, Leave = 2 };

/// Outcome of a stage.
enum class CurrLevelType : int32_t { None = -1, Fail = 0, Victory = 1 };

/// What an advertisement view rewarded.
enum class AdvertisementType : int32_t { None = 0, Gold = 1, Step = 2 };

/// Direction of an item change.
enum class LogItemType : int32_t { Use = -1, None = 0, Add = 1 };

/// Cause of an item change.
enum class ItemChnageType : int32_t { None = 0, StageSelect = 1, Reward = 2, Attack = 3 };
