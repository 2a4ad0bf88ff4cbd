/*
 * Resizes a rect to its reported minimum or preferred size, separately per axis. Changing a mode
 * only queues a layout rebuild through SetDirty; the size is written when the layout calls reach
 * FitAlongAxis.
 */
#include "platform/ui/content_size_fitter.h"

#include "platform/ui/layout_rebuilder.h"

namespace ui {

void ContentSizeFitter::SetHorizontalFit(FitMode mode) {
  if (m_horizontalFit == mode) return;
  m_horizontalFit = mode;
  SetDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode mode) {
  if (m_verticalFit == mode) return;
  m_verticalFit = mode;
  SetDirty();
}

void ContentSizeFitter::SetDirty() {
  if (auto* rect = GetRectTransform(); rect != nullptr && GetSceneObject() != nullptr)
    LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

void ContentSizeFitter::FitAlongAxis(int axis) {
  FitMode mode = axis == 0 ? m_horizontalFit : m_verticalFit;
  auto* rect = GetRectTransform();
  if (mode == FitMode::Unconstrained || rect == nullptr) return;
  float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis)
                                        : LayoutUtility::GetPreferredSize(*rect, axis);
  float current = axis == 0 ? rect->GetRect().width : rect->GetRect().height;
  // Writing an unchanged size is skipped, because a dimensions change calls SetDirty and would
  // queue another rebuild.
  if (current != size) rect->SetSizeWithCurrentAnchors(axis, size);
}

}  // namespace ui
