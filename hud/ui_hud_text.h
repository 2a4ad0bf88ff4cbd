// A floating number placed in the world: it picks its curve set by kind,
// moves from its start position by the curves' offsets, scales and fades,
// and calls its completion action once when the curves have run out. It runs
// on real time, so a paused or slowed game does not hold it up. Main thread
// only.
#pragma once

#include <functional>
#include <memory>

#include "hud/hud_curve.h"
#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/vector3.h"
#include "platform/ui/text.h"

class UIHudText : public engine::Behaviour {
 public:
  using CompleteAction = std::function<void()>;

  /// The text element; set up with the object.
  std::shared_ptr<ui::Text> Label;
  /// The curve sets by kind; it must hold one for EHT_Default.
  HudCurveDictionary CurveHash;

  bool mEnable = false;
  /// Real seconds since start-up when shown.
  float mBeginTime = 0;
  /// Always 0 for a world text: its curves start at once.
  float mDuration = 0;
  float mCurveMaxTime = 0;
  std::shared_ptr<const HudCurve> mCurve;
  CompleteAction mHandler;
  engine::Vector3 mPos{0, 0, 0};
  engine::Vector3 mScale{0, 0, 0};
  engine::Color mColor = engine::Color::White;
  /// The world position the curves' offsets are added to.
  engine::Vector3 m_StartPos;

  /// Starts the timeline now with the set of `hudType`, or EHT_Default's when
  /// the kind has none. Throws std::out_of_range when CurveHash has neither.
  void ShowText(EHudType hudType, int value, engine::Vector3 _startPos, CompleteAction _Complete);

  void Update() override;
};
