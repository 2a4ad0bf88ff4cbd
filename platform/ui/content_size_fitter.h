// ContentSizeFitter sizes its own rect to the min or preferred size its
// object reports (a layout group's or a text's), per axis.
#pragma once

#include "platform/ui/layout_element.h"

namespace ui {

class ContentSizeFitter : public UIBehaviour, public ILayoutSelfController {
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

  FitMode HorizontalFit() const { return m_horizontalFit; }
  void SetHorizontalFit(FitMode mode);
  FitMode VerticalFit() const { return m_verticalFit; }
  void SetVerticalFit(FitMode mode);

  void SetLayoutHorizontal() override { FitAlongAxis(0); }
  void SetLayoutVertical() override { FitAlongAxis(1); }

 protected:
  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }
  void OnRectTransformDimensionsChange() override { SetDirty(); }
  void SetDirty();

 private:
  void FitAlongAxis(int axis);

  FitMode m_horizontalFit = FitMode::Unconstrained;
  FitMode m_verticalFit = FitMode::Unconstrained;
};

}  // namespace ui
