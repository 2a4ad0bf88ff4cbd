/*
 * Checks layout from the outside: each layout test builds a small tree, runs a frame and compares
 * the resulting rects with sums worked out by hand. Positions are measured in the parent's space
 * with y growing upwards, and the parents are centred on their origin, so a 200 high group has its
 * top at +100 and rows further down have smaller values. Later changes are followed by another
 * frame, which shows that the change alone was enough to queue a rebuild. The scaler test at the
 * end needs no tree and calls the computation directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/font.h"
#include "platform/ui/ui_test_support.h"

namespace ui {
namespace {

using engine::Vector2;

// Adds helpers to the UI world for making children with a preferred size and for reading their
// edges.
class Layout : public testing::UIWorld {
 protected:
  // A child of `parent` reporting the given preferred size.
  std::shared_ptr<LayoutElement> Child(const std::shared_ptr<engine::SceneObject>& parent, float width,
                                       float height) {
    // Starts at 10 x 10, unlike the sizes the tests expect, so a matching size must come from the
    // layout.
    auto o = Rect("Child", {0, 0}, {10, 10}, parent);
    auto e = o->AddComponent<LayoutElement>();
    e->SetPreferredWidth(width);
    e->SetPreferredHeight(height);
    return e;
  }
  // Adds the rect's own upper edge to the position, so the result does not depend on where the
  // pivot lies.
  static float Top(const std::shared_ptr<engine::SceneObject>& o) {
    auto& rt = RT(o);
    return rt.LocalPosition().y + rt.GetRect().YMax();
  }
  static float Left(const std::shared_ptr<engine::SceneObject>& o) {
    auto& rt = RT(o);
    return rt.LocalPosition().x + rt.GetRect().XMin();
  }
};

TEST_F(Layout, VerticalGroupWithPaddingAndSpacingUnderASizeFitter) {
  auto group = Rect("Group", {0, 0}, {300, 10});
  auto layout = group->AddComponent<VerticalLayoutGroup>();
  // The order is left, right, top, bottom, as the sums below show: children start 10 from the
  // left, lose 22 in width, and the first lies 20 below the top.
  layout->SetPadding({10, 12, 20, 5});
  layout->SetSpacing(4);
  // Without this, spare height would be shared out and the rows would not keep their preferred
  // heights.
  layout->SetChildForceExpandHeight(false);
  group->AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  std::vector<std::shared_ptr<LayoutElement>> children{Child(group, 50, 30), Child(group, 80, 50), Child(group, 20, 20)};
  Frame();
  // 20 + 30 + 4 + 50 + 4 + 20 + 5
  EXPECT_EQ(RT(group).GetRect().height, 133);
  float groupTop = RT(group).GetRect().YMax();
  // Each top is the one before it minus that child's height and the spacing: -20 - 30 - 4 = -54,
  // then -54 - 50 - 4 = -108.
  const float tops[] = {-20, -54, -108};
  const float heights[] = {30, 50, 20};
  for (std::size_t i = 0; i < children.size(); ++i) {
    auto o = children[i]->SharedSceneObject();
    EXPECT_FLOAT_EQ(Top(o) - groupTop, tops[i]) << i;
    EXPECT_FLOAT_EQ(RT(o).GetRect().height, heights[i]) << i;
    EXPECT_FLOAT_EQ(RT(o).GetRect().width, 300 - 22) << i;  // controlled and expanded across
    EXPECT_FLOAT_EQ(Left(o), -150 + 10) << i;
  }
  // Across the stack the widest child counts, not the sum. The group itself stays 300 wide because
  // only the vertical fit is set.
  EXPECT_FLOAT_EQ(layout->PreferredWidth(), 80 + 22);

  // One child grows: the group and the ones below follow in the next frame.
  children[1]->SetPreferredHeight(70);
  Frame();
  // The child grew by 20, so the height goes from 133 to 153 and the third top from -108 to -128.
  EXPECT_EQ(RT(group).GetRect().height, 153);
  EXPECT_FLOAT_EQ(Top(children[2]->SharedSceneObject()) - RT(group).GetRect().YMax(), -128);

  // An ignored or inactive child takes no room.
  children[0]->SetIgnoreLayout(true);
  children[2]->SharedSceneObject()->SetActive(false);
  Frame();
  // Only the 70 high child is left: 20 + 70 + 5, with no spacing because there is no second child.
  EXPECT_EQ(RT(group).GetRect().height, 95);
}

TEST_F(Layout, ChildAlignmentAndForceExpand) {
  struct Case {
    TextAnchor Alignment;
    bool Expand;
    float FirstTop, FirstHeight, FirstLeft;
  };
  // A 200 x 200 group, children 100 x 30 and 100 x 50, sizes not controlled
  // unless expanding.
  const Case kCases[] = {
      {TextAnchor::UpperLeft, false, 0, 30, -100},
      {TextAnchor::MiddleCenter, false, -60, 30, -50},
      {TextAnchor::LowerRight, false, -120, 30, 0},
      {TextAnchor::UpperLeft, true, 0, 90, -100},  // 120 spare split evenly over two
  };
  // The children are 30 + 50 = 80 high, which leaves 120 of the 200. Middle alignment starts half
  // of that down, at -60, and lower alignment all of it, at -120. Across, a 100 wide child has 100
  // to spare, so its left edge is at -100, -50 or 0.
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.Alignment));
    auto group = Rect("Group", {0, 0}, {200, 200});
    auto layout = group->AddComponent<VerticalLayoutGroup>();
    layout->SetChildAlignment(c.Alignment);
    layout->SetChildControlWidth(false);
    layout->SetChildControlHeight(c.Expand);
    layout->SetChildForceExpandWidth(false);
    layout->SetChildForceExpandHeight(c.Expand);
    auto first = Rect("A", {0, 0}, {100, 30}, group);
    auto second = Rect("B", {0, 0}, {100, 50}, group);
    // Controlled heights are taken from what the children report, so they need elements here; in
    // the other cases the rects' own sizes count.
    if (c.Expand) {
      first->AddComponent<LayoutElement>()->SetPreferredHeight(30);
      second->AddComponent<LayoutElement>()->SetPreferredHeight(50);
    }
    Frame();
    EXPECT_FLOAT_EQ(Top(first) - 100, c.FirstTop);
    EXPECT_FLOAT_EQ(RT(first).GetRect().height, c.FirstHeight);
    EXPECT_FLOAT_EQ(Left(first), c.FirstLeft);
    // Removes the group so that the next case does not run with this one still in the world.
    engine::DestroyImmediate(group);
  }
}

TEST_F(Layout, HorizontalAndGridGroupsPlaceTheirChildren) {
  auto row = Rect("Row", {0, 0}, {300, 50});
  auto h = row->AddComponent<HorizontalLayoutGroup>();
  h->SetSpacing(10);
  // The 190 left over, 300 - 40 - 60 - 10, stays empty at the right instead of widening the
  // children.
  h->SetChildForceExpandWidth(false);
  auto a = Child(row, 40, 20)->SharedSceneObject(), b = Child(row, 60, 20)->SharedSceneObject();
  Frame();
  EXPECT_FLOAT_EQ(Left(a), -150);
  EXPECT_FLOAT_EQ(Left(b), -150 + 40 + 10);
  EXPECT_FLOAT_EQ(RT(b).GetRect().width, 60);

  auto grid = Rect("Grid", {0, 0}, {250, 300});
  auto g = grid->AddComponent<GridLayoutGroup>();
  // Two cells and a gap take 100 + 10 + 100 = 210 of the 250; a third column would need 320.
  g->SetCellSize({100, 50});
  g->SetSpacing({10, 5});
  std::vector<std::shared_ptr<engine::SceneObject>> cells;
  for (int i = 0; i < 5; ++i) cells.push_back(Rect("Cell", {0, 0}, {1, 1}, grid));
  Frame();
  // Two columns fit in 250; five cells make three rows.
  EXPECT_FLOAT_EQ(Left(cells[1]), -125 + 110);
  // Cells fill row by row, so cell 2 opens the second row, one cell and gap down (50 + 5), and
  // cell 4 the third, at twice that. The 150 is half the grid's height.
  EXPECT_FLOAT_EQ(Top(cells[2]) - 150, -55);
  EXPECT_FLOAT_EQ(Top(cells[4]) - 150, -110);
  // The cells were made 1 x 1 and carry no layout element, so the grid alone sets their size.
  EXPECT_EQ(RT(cells[3]).SizeDelta(), (Vector2{100, 50}));
  EXPECT_FLOAT_EQ(g->PreferredHeight(), 3 * 50 + 2 * 5);
}

TEST_F(Layout, TextSizesItselfUnderAFitter) {
  auto label = Rect("Label", {0, 0}, {10, 10});
  auto text = label->AddComponent<Text>();
  text->SetFontSize(20);
  text->SetText("abcd");
  auto fitter = label->AddComponent<ContentSizeFitter>();
  fitter->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
  fitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  Frame();
  EXPECT_NEAR(RT(label).GetRect().width, engine::Font::LineWidth("abcd", 20), 0.5f);
  EXPECT_FLOAT_EQ(RT(label).GetRect().height, text->EffectiveFont().LineHeight(20));
  // Nothing touches the fitter here: changing the text must itself lead to the new width.
  text->SetText("abcdef");
  Frame();
  EXPECT_NEAR(RT(label).GetRect().width, engine::Font::LineWidth("abcdef", 20), 0.5f);
}

TEST(CanvasScalerSizes, ScaleWithScreenSizeMatchesWidthHeightOrBoth) {
  struct Case {
    CanvasScaler::ScreenMatchMode Mode;
    float Match;
    Vector2 Screen;
    float Factor;
  };
  using M = CanvasScaler::ScreenMatchMode;
  // The ratios to the reference are taken per side: 540 x 3840 gives 0.5 in width and 2 in height.
  // Match 0 uses the width ratio and 1 the height ratio. At 0.5 the base 2 logs, -1 and 1, average
  // to 0, and 2 to the power 0 is 1. Expand takes the smaller ratio and Shrink the larger.
  const Case kCases[] = {
      {M::MatchWidthOrHeight, 0, {1080, 1920}, 1},
      {M::MatchWidthOrHeight, 0, {540, 1920}, 0.5f},
      {M::MatchWidthOrHeight, 1, {540, 1920}, 1},
      {M::MatchWidthOrHeight, 0.5f, {540, 3840}, 1},  // halves of the logs of 0.5 and 2
      {M::Expand, 0, {540, 3840}, 0.5f},
      {M::Shrink, 0, {540, 3840}, 2},
  };
  CanvasScaler scaler;
  scaler.UiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler.ReferenceResolution = {1080, 1920};
  for (const Case& c : kCases) {
    scaler.MatchMode = c.Mode;
    scaler.MatchWidthOrHeight = c.Match;
    EXPECT_NEAR(scaler.ComputeScaleFactor(c.Screen), c.Factor, 1e-5f);
  }
  // The reference resolution is still set, but this mode returns the fixed factor whatever the
  // screen size.
  scaler.UiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
  scaler.ScaleFactor = 1.5f;
  EXPECT_EQ(scaler.ComputeScaleFactor({100, 100}), 1.5f);
}

}  // namespace
}  // namespace ui
