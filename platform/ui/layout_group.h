// Layout groups: they set the rects of their active children (those that
// do not ignore layout) and report the sizes the arrangement needs.
#pragma once

#include <vector>

#include "platform/engine/vector2.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/ui_types.h"

namespace ui {

// Common base of the groups below. It holds the padding, the alignment, the collected children and
// three totals per axis, where index 0 is horizontal and 1 is vertical. The size getters only
// return the stored totals and compute nothing, so what a parent reads is as fresh as the last
// calculation for that axis.
class LayoutGroup : public UIBehaviour, public ILayoutElement, public ILayoutGroup {
 public:
  LayoutGroup();
  ~LayoutGroup() override;

  const RectOffset& Padding() const { return m_padding; }
  void SetPadding(const RectOffset& padding);
  TextAnchor ChildAlignment() const { return m_childAlignment; }
  void SetChildAlignment(TextAnchor alignment);

  void CalculateLayoutInputHorizontal() override;
  // Redeclared pure so that each concrete group must supply its own vertical calculation, while
  // the horizontal one has a body here that overrides can build on.
  void CalculateLayoutInputVertical() override = 0;
  float MinWidth() const override { return m_totalMin[0]; }
  float PreferredWidth() const override { return m_totalPreferred[0]; }
  float FlexibleWidth() const override { return m_totalFlexible[0]; }
  float MinHeight() const override { return m_totalMin[1]; }
  float PreferredHeight() const override { return m_totalPreferred[1]; }
  float FlexibleHeight() const override { return m_totalFlexible[1]; }
  int LayoutPriority() const override { return 0; }

  /// The children being laid out, as last collected.
  const std::vector<engine::RectTransform*>& RectChildren() const { return m_rectChildren; }

  /// Places a child from the top or left edge: along `axis`, `pos` from
  /// that edge, keeping its size (or setting it to `size`).
  static void SetChildAlongAxis(engine::RectTransform& child, int axis, float pos);
  static void SetChildAlongAxis(engine::RectTransform& child, int axis, float pos, float size);

 protected:
  void OnEnable() override { SetDirty(); }
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override;
  void SetDirty();

  float GetTotalMinSize(int axis) const { return m_totalMin[axis]; }
  float GetTotalPreferredSize(int axis) const { return m_totalPreferred[axis]; }
  float GetTotalFlexibleSize(int axis) const { return m_totalFlexible[axis]; }
  void SetLayoutInputForAxis(float min, float preferred, float flexible, int axis);
  /// 0, 0.5 or 1: where ChildAlignment puts content along the axis.
  float GetAlignmentOnAxis(int axis) const;
  /// The offset from the top/left edge at which content of this size starts.
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;

  // Both parameters deduce the same T, so the argument must have exactly the field's type: an int
  // passed for a float field does not compile.
  template <class T>
  void SetProperty(T& field, const T& value) {
    // An equal value returns before SetDirty, so setting a property again to what it already holds
    // queues no rebuild.
    if (field == value) return;
    field = value;
    SetDirty();
  }

  RectOffset m_padding;
  TextAnchor m_childAlignment = TextAnchor::UpperLeft;
  // Plain pointers that do not keep the children alive; an entry may be used only while its child
  // still exists.
  std::vector<engine::RectTransform*> m_rectChildren;

 private:
  // Private, so derived groups hand their results over through SetLayoutInputForAxis. All totals
  // start at zero, which is what the getters return before the first calculation.
  float m_totalMin[2] = {0, 0};
  float m_totalPreferred[2] = {0, 0};
  float m_totalFlexible[2] = {0, 0};
};

// Shared arrangement for rows and columns, which differ only in the isVertical flag their
// overrides pass in.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float Spacing() const { return m_spacing; }
  void SetSpacing(float v) { SetProperty(m_spacing, v); }
  bool ChildForceExpandWidth() const { return m_childForceExpandWidth; }
  void SetChildForceExpandWidth(bool v) { SetProperty(m_childForceExpandWidth, v); }
  bool ChildForceExpandHeight() const { return m_childForceExpandHeight; }
  void SetChildForceExpandHeight(bool v) { SetProperty(m_childForceExpandHeight, v); }
  bool ChildControlWidth() const { return m_childControlWidth; }
  void SetChildControlWidth(bool v) { SetProperty(m_childControlWidth, v); }
  bool ChildControlHeight() const { return m_childControlHeight; }
  void SetChildControlHeight(bool v) { SetProperty(m_childControlHeight, v); }
  bool ReverseArrangement() const { return m_reverseArrangement; }
  void SetReverseArrangement(bool v) { SetProperty(m_reverseArrangement, v); }

 protected:
  // `axis` is the direction being worked on and `isVertical` the direction of stacking. Axis 1
  // with true, or axis 0 with false, runs along the stack, where children follow one another with
  // spacing between them. The other two pairs run across it, where the children lie side by side
  // in the same band.
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  LayoutSizes ChildSizes(const engine::RectTransform& child, int axis, bool control, bool expand) const;

  float m_spacing = 0;
  // Control and expansion start switched on for both axes, so a new group resizes its children and
  // spreads them over the free space. A caller that wants children to keep their own sizes has to
  // turn these off.
  bool m_childForceExpandWidth = true;
  bool m_childForceExpandHeight = true;
  bool m_childControlWidth = true;
  bool m_childControlHeight = true;
  bool m_reverseArrangement = false;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  // Axis 1 is across a row, so this works out the row's height, not a sum over its children.
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

// Passes true for isVertical throughout, so axis 1 is along the stack and axis 0 across it.
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

// Gives every child the same cell size, whatever size the child had before.
class GridLayoutGroup : public LayoutGroup {
 public:
  // The values combine two bits: 1 means right and 2 means lower, so LowerRight is 1 + 2 = 3.
  // Value % 2 gives the horizontal side and value / 2 the vertical one.
  enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  Corner StartCorner() const { return m_startCorner; }
  void SetStartCorner(Corner v) { SetProperty(m_startCorner, v); }
  Axis StartAxis() const { return m_startAxis; }
  void SetStartAxis(Axis v) { SetProperty(m_startAxis, v); }
  engine::Vector2 CellSize() const { return m_cellSize; }
  void SetCellSize(engine::Vector2 v) { SetProperty(m_cellSize, v); }
  engine::Vector2 Spacing() const { return m_spacing; }
  void SetSpacing(engine::Vector2 v) { SetProperty(m_spacing, v); }
  Constraint GetConstraint() const { return m_constraint; }
  void SetConstraint(Constraint v) { SetProperty(m_constraint, v); }
  int ConstraintCount() const { return m_constraintCount; }
  /// At least 1.
  void SetConstraintCount(int v) { SetProperty(m_constraintCount, v < 1 ? 1 : v); }

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
  void SetLayoutVertical() override { SetCellsAlongAxis(1); }

 private:
  void SetCellsAlongAxis(int axis);

  Corner m_startCorner = Corner::UpperLeft;
  Axis m_startAxis = Axis::Horizontal;
  engine::Vector2 m_cellSize{100, 100};
  engine::Vector2 m_spacing{0, 0};
  Constraint m_constraint = Constraint::Flexible;
  // The setter clamps before it compares: SetConstraintCount(0) stores 1, and does nothing when
  // the count is already 1.
  int m_constraintCount = 2;
};

}  // namespace ui
