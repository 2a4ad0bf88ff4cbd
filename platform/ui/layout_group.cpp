/*
 * Measures a group's children and places them in a row, a column or a grid.
 * CalculateLayoutInputHorizontal must come first, as it collects the children in m_rectChildren,
 * which every later step reuses. The calculate steps store min, preferred and flexible totals per
 * axis, and the placing steps of rows and columns divide the group's actual size by those totals.
 * The grid instead derives its column and row counts from the constraint or from the space at
 * hand. Final positions go through SetInsetAndSize, which measures from the left and top edges.
 */
#include "platform/ui/layout_group.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/mathf.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/layout_rebuilder.h"

namespace ui {

using engine::Mathf;
using engine::RectTransform;
using engine::Vector2;

namespace {

float Axis(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void SetAxis(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// Anchors the child to the left (axis 0) or top (axis 1) edge, `inset`
// from it, `size` long. Only what changes is set, so a child that stays
// where it is raises no dimension change.
void SetInsetAndSize(RectTransform& child, int axis, float inset, float size) {
  // Vertical anchors count upwards, so the top edge is 1 and an inset from it becomes a negative
  // position.
  float anchor = axis == 0 ? 0.0f : 1.0f;
  Vector2 min = child.AnchorMin(), max = child.AnchorMax();
  if (Axis(min, axis) != anchor) {
    SetAxis(min, axis, anchor);
    child.SetAnchorMin(min);
  }
  if (Axis(max, axis) != anchor) {
    SetAxis(max, axis, anchor);
    child.SetAnchorMax(max);
  }
  // The size delta equals the real size only while both anchors coincide on this axis, which the
  // two steps above ensure.
  Vector2 delta = child.SizeDelta();
  if (Axis(delta, axis) != size) {
    SetAxis(delta, axis, size);
    child.SetSizeDelta(delta);
  }
  float pivot = Axis(child.Pivot(), axis);
  Vector2 pos = child.AnchoredPosition();
  // The position is that of the pivot, not the edge. With inset 10, size 40 and pivot 0.5, x is 10
  // + 20 = 30 and y is -10 - 20 = -30.
  SetAxis(pos, axis, axis == 0 ? inset + size * pivot : -inset - size * (1.0f - pivot));
  child.SetAnchoredPosition(pos);
}

}  // namespace

LayoutGroup::LayoutGroup() = default;
LayoutGroup::~LayoutGroup() = default;

void LayoutGroup::SetPadding(const RectOffset& padding) { SetProperty(m_padding, padding); }
void LayoutGroup::SetChildAlignment(TextAnchor alignment) { SetProperty(m_childAlignment, alignment); }

// Gathers the children that take part: active ones with a rect that do not ignore layout. The list
// is cleared before the null check, so a failed call leaves no old pointers. Later steps use these
// plain pointers unchecked, so it has to be refilled when children come or go.
void LayoutGroup::CalculateLayoutInputHorizontal() {
  m_rectChildren.clear();
  auto* rect = GetRectTransform();
  if (rect == nullptr) return;
  for (engine::Transform* t : rect->Children()) {
    auto* child = dynamic_cast<RectTransform*>(t);
    if (child == nullptr || child->GetSceneObject() == nullptr || !child->GetSceneObject()->ActiveInHierarchy())
      continue;
    if (LayoutUtility::IgnoresLayout(*child)) continue;
    m_rectChildren.push_back(child);
  }
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
  m_totalMin[axis] = min;
  m_totalPreferred[axis] = preferred;
  m_totalFlexible[axis] = flexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  // Anchors are numbered row by row, three to a row. Value 5 is column 2 and row 1, giving 1.0
  // across (right) and 0.5 down (middle).
  int a = static_cast<int>(m_childAlignment);
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  auto* rect = GetRectTransform();
  float required = requiredSpaceWithoutPadding +
                   static_cast<float>(axis == 0 ? m_padding.Horizontal() : m_padding.Vertical());
  float available = rect ? Axis(rect->GetRect().Size(), axis) : 0.0f;
  // Spare room is shared out by the alignment. With 200 available, padding of 10 on each side and
  // 100 required, the surplus is 80, so centred content starts at 10 + 40 = 50. A negative surplus
  // moves the start back, and centred content then overflows both sides.
  float surplus = available - required;
  return static_cast<float>(axis == 0 ? m_padding.Left : m_padding.Top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) {
  // Hands the current size back unchanged, so the child is moved and re-anchored but not resized.
  SetInsetAndSize(child, axis, pos, Axis(child.SizeDelta(), axis));
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  SetInsetAndSize(child, axis, pos, size);
}

void LayoutGroup::SetDirty() {
  if (!IsActive()) return;
  if (auto* rect = GetRectTransform()) LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

void LayoutGroup::OnDisable() {
  // Skips SetDirty, whose IsActive check could drop the request while the group is being disabled.
  if (auto* rect = GetRectTransform()) LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

void LayoutGroup::OnRectTransformDimensionsChange() {
  // Only a root group reacts: a nested group is resized by its parent's
  // layout, which lays it out in the same pass.
  auto* rect = GetRectTransform();
  if (rect == nullptr) return;
  auto* parent = dynamic_cast<RectTransform*>(rect->Parent());
  if (parent != nullptr && parent->GetSceneObject() != nullptr && parent->GetSceneObject()->GetComponent<LayoutGroup>())
    return;
  SetDirty();
}

// --- horizontal and vertical ---------------------------------------------------

LayoutSizes HorizontalOrVerticalLayoutGroup::ChildSizes(const RectTransform& child, int axis, bool control,
                                                        bool expand) const {
  // Without control, the child's present size serves as both min and preferred, so it neither
  // shrinks nor grows. Expand raises flexible to at least 1, giving the child a share of spare
  // room; if it is not controlled, only its cell grows.
  LayoutSizes s;
  if (!control) {
    s.Min = Axis(child.SizeDelta(), axis);
    s.Preferred = s.Min;
    s.Flexible = 0;
  } else {
    s = LayoutUtility::GetSizes(child, axis);
  }
  if (expand) s.Flexible = std::max(s.Flexible, 1.0f);
  return s;
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float padding = static_cast<float>(axis == 0 ? m_padding.Horizontal() : m_padding.Vertical());
  bool control = axis == 0 ? m_childControlWidth : m_childControlHeight;
  bool expand = axis == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
  float totalMin = padding, totalPreferred = padding, totalFlexible = 0;
  // True when `axis` runs across the stacking direction: the width of a column or the height of a
  // row.
  bool alongOtherAxis = isVertical ^ (axis == 1);
  for (RectTransform* child : m_rectChildren) {
    LayoutSizes s = ChildSizes(*child, axis, control, expand);
    // Across the stack the largest child decides; along it the sizes add up. For mins of 30 and
    // 50, spacing 5 and total padding 10, across gives 60 and along gives 10 + 35 + 55 - 5 = 95.
    if (alongOtherAxis) {
      totalMin = std::max(s.Min + padding, totalMin);
      totalPreferred = std::max(s.Preferred + padding, totalPreferred);
      totalFlexible = std::max(s.Flexible, totalFlexible);
    } else {
      totalMin += s.Min + m_spacing;
      totalPreferred += s.Preferred + m_spacing;
      totalFlexible += s.Flexible;
    }
  }
  // Each child added one spacing, but there is one gap fewer than there are children. An empty
  // group has none to take back.
  if (!alongOtherAxis && !m_rectChildren.empty()) {
    totalMin -= m_spacing;
    totalPreferred -= m_spacing;
  }
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  auto* rect = GetRectTransform();
  if (rect == nullptr) return;
  float size = Axis(rect->GetRect().Size(), axis);
  bool control = axis == 0 ? m_childControlWidth : m_childControlHeight;
  bool expand = axis == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
  float alignment = GetAlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical ^ (axis == 1);
  float padding = static_cast<float>(axis == 0 ? m_padding.Horizontal() : m_padding.Vertical());
  int count = static_cast<int>(m_rectChildren.size());
  // Reversal changes only the order of visiting; m_rectChildren itself stays in child order.
  auto childAt = [&](int i) -> RectTransform& {
    return *m_rectChildren[static_cast<std::size_t>(m_reverseArrangement ? count - 1 - i : i)];
  };
  if (alongOtherAxis) {
    float inner = size - padding;
    for (int i = 0; i < count; ++i) {
      RectTransform& child = childAt(i);
      LayoutSizes s = ChildSizes(child, axis, control, expand);
      // A flexible child fills the inner space, others stop at their preferred size. With inner
      // 180, min 30 and preferred 80, the result is 80, or 180 when flexible.
      float required = Mathf::Clamp(inner, s.Min, s.Flexible > 0 ? size : s.Preferred);
      float start = GetStartOffset(axis, required);
      if (control) {
        SetChildAlongAxis(child, axis, start, required);
      } else {
        // The cell may be larger than a child whose size is not controlled, so the child is
        // aligned within it: 80 in a cell of 180, centred, is shifted by 50.
        float offsetInCell = (required - Axis(child.SizeDelta(), axis)) * alignment;
        SetChildAlongAxis(child, axis, start + offsetInCell);
      }
    }
    return;
  }
  float pos = static_cast<float>(axis == 0 ? m_padding.Left : m_padding.Top);
  float flexibleMultiplier = 0;
  float surplus = size - GetTotalPreferredSize(axis);
  if (surplus > 0) {
    // With nothing flexible, the whole block is aligned in the spare room. Padding is subtracted
    // from the total because GetStartOffset adds it again. Otherwise the surplus becomes a rate
    // per flexible unit: 60 over a total of 3 is 20, so a child with flexible 2 gains 40.
    if (GetTotalFlexibleSize(axis) == 0)
      pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - padding);
    else if (GetTotalFlexibleSize(axis) > 0)
      flexibleMultiplier = surplus / GetTotalFlexibleSize(axis);
  }
  // How far children grow from min towards preferred. With totals of 100 and 200 and a size of 150
  // it is 0.5, so a child of 20 to 60 gets 40. Below the total min it stays 0 and the children
  // overflow at their minimum. Equal totals skip the division by zero, and 0 then does no harm.
  float minMaxLerp = 0;
  if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
    minMaxLerp = Mathf::Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
  for (int i = 0; i < count; ++i) {
    RectTransform& child = childAt(i);
    // Has to be the same measure CalcAlongAxis summed, or the cells would not add up to the totals
    // used above.
    LayoutSizes s = ChildSizes(child, axis, control, expand);
    float childSize = Mathf::Lerp(s.Min, s.Preferred, minMaxLerp) + s.Flexible * flexibleMultiplier;
    if (control) {
      SetChildAlongAxis(child, axis, pos, childSize);
    } else {
      float offsetInCell = (childSize - Axis(child.SizeDelta(), axis)) * alignment;
      SetChildAlongAxis(child, axis, pos + offsetInCell);
    }
    // Advances by the cell, not by the child's own size, so uncontrolled children keep their even
    // shares.
    pos += childSize + m_spacing;
  }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  // The base call fills m_rectChildren and must precede the sums. The flag passed next tells
  // CalcAlongAxis whether the group stacks vertically.
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, false);
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, true);
}

// --- grid ----------------------------------------------------------------------

namespace {
// Rounds up, less a small allowance so float noise cannot add a line: 2.0 stays 2, 2.33 becomes 3.
int CeilCount(float v) { return static_cast<int>(std::ceil(v - 0.001f)); }
}  // namespace

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  int count = static_cast<int>(m_rectChildren.size());
  int minColumns, preferredColumns;
  if (m_constraint == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = m_constraintCount;
  } else if (m_constraint == Constraint::FixedRowCount) {
    minColumns = preferredColumns = CeilCount(static_cast<float>(count) / static_cast<float>(m_constraintCount));
  } else {
    minColumns = 1;
    // Prefers a roughly square grid: 7 children ask for 3 columns.
    preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
  }
  float padding = static_cast<float>(m_padding.Horizontal());
  // Counts a spacing for every column, then takes one off. Three columns of 100 with spacing 10
  // and padding 20 need 20 + 330 - 10 = 340. The flexible size of -1 means no opinion.
  SetLayoutInputForAxis(padding + (m_cellSize.x + m_spacing.x) * static_cast<float>(minColumns) - m_spacing.x,
                        padding + (m_cellSize.x + m_spacing.x) * static_cast<float>(preferredColumns) - m_spacing.x,
                        -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  int count = static_cast<int>(m_rectChildren.size());
  int minRows;
  if (m_constraint == Constraint::FixedColumnCount) {
    minRows = CeilCount(static_cast<float>(count) / static_cast<float>(m_constraintCount));
  } else if (m_constraint == Constraint::FixedRowCount) {
    minRows = m_constraintCount;
  } else {
    // The row count depends on the current width, so the horizontal pass must have set it before
    // this runs. At width 340, padding 20, cell 100 and spacing 10, 330 / 110 gives 3 columns, and
    // 7 children need 3 rows. The 0.001 keeps an exact fit from rounding down.
    auto* rect = GetRectTransform();
    float width = rect ? rect->GetRect().width : 0.0f;
    int cellCountX = std::max(1, static_cast<int>(std::floor((width - static_cast<float>(m_padding.Horizontal()) +
                                                              m_spacing.x + 0.001f) /
                                                             (m_cellSize.x + m_spacing.x))));
    minRows = static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(cellCountX)));
  }
  float space = static_cast<float>(m_padding.Vertical()) + (m_cellSize.y + m_spacing.y) * static_cast<float>(minRows) -
                m_spacing.y;
  SetLayoutInputForAxis(space, space, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  auto* rect = GetRectTransform();
  if (rect == nullptr) return;
  int count = static_cast<int>(m_rectChildren.size());
  if (axis == 0) {
    // Sizes only; positions follow in the vertical pass, when the rows are
    // known.
    for (RectTransform* child : m_rectChildren) {
      if (child->AnchorMin() != Vector2{0, 1}) child->SetAnchorMin({0, 1});
      if (child->AnchorMax() != Vector2{0, 1}) child->SetAnchorMax({0, 1});
      if (child->SizeDelta() != m_cellSize) child->SetSizeDelta(m_cellSize);
    }
    return;
  }
  Vector2 size = rect->GetRect().Size();
  int cellCountX = 1, cellCountY = 1;
  auto fit = [&](float extent, float cell, float spacing, int padding) {
    // Cells that take up no room would divide by zero or less, so the count is unbounded here; the
    // clamps below cut it to the number of children.
    if (cell + spacing <= 0) return 2147483647;
    return std::max(1, static_cast<int>(std::floor((extent - static_cast<float>(padding) + spacing + 0.001f) /
                                                   (cell + spacing))));
  };
  if (m_constraint == Constraint::FixedColumnCount) {
    cellCountX = m_constraintCount;
    // Whole-number division rounded up: 7 children in 3 columns need 2 + 1 rows.
    if (count > cellCountX) cellCountY = count / cellCountX + (count % cellCountX > 0 ? 1 : 0);
  } else if (m_constraint == Constraint::FixedRowCount) {
    cellCountY = m_constraintCount;
    if (count > cellCountY) cellCountX = count / cellCountY + (count % cellCountY > 0 ? 1 : 0);
  } else {
    cellCountX = fit(size.x, m_cellSize.x, m_spacing.x, m_padding.Horizontal());
    cellCountY = fit(size.y, m_cellSize.y, m_spacing.y, m_padding.Vertical());
  }
  // The corner value splits into two flags; a 1 mirrors the columns or the rows in the loop below.
  int cornerX = static_cast<int>(m_startCorner) % 2;
  int cornerY = static_cast<int>(m_startCorner) / 2;
  int cellsPerMainAxis, actualX, actualY;
  auto ceilDiv = [](int a, int b) { return static_cast<int>(std::ceil(static_cast<float>(a) / static_cast<float>(b))); };
  if (m_startAxis == Axis::Horizontal) {
    cellsPerMainAxis = cellCountX;
    // Counts only the cells in use, so alignment centres the children and not the empty slots.
    // Room for 5 columns with 3 children gives 3 by 1.
    actualX = std::clamp(cellCountX, 1, std::max(1, count));
    actualY = std::clamp(cellCountY, 1, std::max(1, ceilDiv(count, cellsPerMainAxis)));
  } else {
    cellsPerMainAxis = cellCountY;
    actualY = std::clamp(cellCountY, 1, std::max(1, count));
    actualX = std::clamp(cellCountX, 1, std::max(1, ceilDiv(count, cellsPerMainAxis)));
  }
  Vector2 required{static_cast<float>(actualX) * m_cellSize.x + static_cast<float>(actualX - 1) * m_spacing.x,
                   static_cast<float>(actualY) * m_cellSize.y + static_cast<float>(actualY - 1) * m_spacing.y};
  Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
  for (int i = 0; i < count; ++i) {
    int posX, posY;
    // The main axis fills first. With 3 cells to a line, child 5 lands at column 2, row 1 when
    // filling rows, and at column 1, row 2 when filling columns.
    if (m_startAxis == Axis::Horizontal) {
      posX = i % cellsPerMainAxis;
      posY = i / cellsPerMainAxis;
    } else {
      posX = i / cellsPerMainAxis;
      posY = i % cellsPerMainAxis;
    }
    // Mirrors within the used columns: of 3, column 0 becomes 2.
    if (cornerX == 1) posX = actualX - 1 - posX;
    if (cornerY == 1) posY = actualY - 1 - posY;
    RectTransform& child = *m_rectChildren[static_cast<std::size_t>(i)];
    SetChildAlongAxis(child, 0, start.x + (m_cellSize.x + m_spacing.x) * static_cast<float>(posX), m_cellSize.x);
    SetChildAlongAxis(child, 1, start.y + (m_cellSize.y + m_spacing.y) * static_cast<float>(posY), m_cellSize.y);
  }
}

}  // namespace ui
