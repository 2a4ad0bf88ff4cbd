// A floating number inside the user interface: it rises above a parent
// rectangle, scales and fades along a curve set, and once its curves have
// run out asks its recycle handler, every frame, to take it back. It keeps
// the pooled instance it was made from for that handler. It runs on real
// time, so a paused or slowed game does not hold it up. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "assets/address_mgr.h"
#include "hud/hud_curve.h"
#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/ui/text.h"

class UIHudLabel : public engine::Behaviour {
 public:
  /// Called with the label each frame after its curves have run out, until
  /// it is reset.
  using RecycleHandler = std::function<void(std::shared_ptr<UIHudLabel>)>;

  /// The text element; set up with the element.
  std::shared_ptr<ui::Text> Label;
  std::shared_ptr<engine::RectTransform> m_Rect;
  /// The rectangle the label rises above.
  std::shared_ptr<engine::RectTransform> m_Parent;

  bool mEnable = false;
  /// Real seconds since start-up when shown.
  float mBeginTime = 0;
  /// Seconds the label waits at the parent before it rises and fades.
  float mDuration = 0;
  float mCurveMaxTime = 0;
  std::shared_ptr<const HudCurve> mCurve;
  RecycleHandler mHandler;
  engine::Vector2 mPos{0, 0};
  engine::Vector3 mScale{0, 0, 0};
  engine::Color mColor = engine::Color::White;
  AssetCenter::AddressGObjRef m_Address;

  /// Starts the timeline now with a copy of `curve`.
  void Show(double value, float duration, const HudCurve& curve, RecycleHandler cycleHandler,
            AssetCenter::AddressGObjRef _addressObj, std::shared_ptr<engine::RectTransform> _Parent);
  /// The same with a curve set the caller shares, which is not copied.
  void Show(double value, float duration, std::shared_ptr<const HudCurve> curve, RecycleHandler cycleHandler,
            AssetCenter::AddressGObjRef _addressObj, std::shared_ptr<engine::RectTransform> _Parent);
  /// Back to idle: no curve, no handler. The recycle handler calls it.
  void OnReset();

  void Update() override;

  /// "+15", "+2.5", "-7.5", "0": the shown text of a value.
  static std::string ValueLabel(double value);

 private:
  // Counts shows and resets, so a handler's own reset or new show wins
  // over the handler being put back.
  unsigned m_shows = 0;
  // The copy a show by value made, kept for the next such show to reuse.
  std::shared_ptr<HudCurve> m_ownCurve;
};
