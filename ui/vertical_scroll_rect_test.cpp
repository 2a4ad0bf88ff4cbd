#include "ui/vertical_scroll_rect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/log.h"
#include "ui/vertical_scroll_rect_test_support.h"

namespace {

using engine::Vector2;

using VerticalScrollRect = list_testing::ListWorld;

TEST_F(VerticalScrollRect, DefaultsOfANewList) {
  const M_VerticalScrollRect fresh;
  EXPECT_EQ(fresh.ItemHeight, 164.0f);
  EXPECT_EQ(fresh.m_MovementType, M_VerticalScrollRect::MovementType::Elastic);
  EXPECT_TRUE(fresh.m_Inertia);
  EXPECT_FLOAT_EQ(fresh.m_Elasticity, 0.1f);
  EXPECT_FLOAT_EQ(fresh.DecelerationRate, 0.135f);
  EXPECT_EQ(fresh._itemNum, 0);
  EXPECT_EQ(fresh.FirstItem, nullptr);
  EXPECT_EQ(fresh.verticalItems.Count(), 0);
  EXPECT_EQ(fresh.FakeContentPos, Vector2(0, 0));
  EXPECT_EQ(fresh.m_Velocity, 0.0f);
  EXPECT_TRUE(fresh.OpenLateUpdate);
  EXPECT_FALSE(fresh.m_Dragging);
  // Enabled, the list took the content's layout group and gave it a fitter.
  auto fitter = list->m_Content->GetSceneObject()->GetComponent<ui::ContentSizeFitter>();
  ASSERT_NE(fitter, nullptr);
  EXPECT_EQ(fitter->VerticalFit(), ui::ContentSizeFitter::FitMode::MinSize);
  EXPECT_EQ(fitter->HorizontalFit(), ui::ContentSizeFitter::FitMode::Unconstrained);
  EXPECT_EQ(list->verticalLayoutGroup, list->m_Content->GetSceneObject()->GetComponent<ui::VerticalLayoutGroup>());
}

// 600 high with rows of 164: rows are made until they overfill the view
// (164, 328, 492, 656); none for 0 rows, where the recycling leaves the list
// alone and it stays elastic.
TEST_F(VerticalScrollRect, RowsUntilTheViewportOverfillsAndNoneForZero) {
  list->SetItemNum(0);
  Frame();
  EXPECT_EQ(list->FirstItem, nullptr);
  EXPECT_EQ(list->m_Content->ChildCount(), 0);
  EXPECT_EQ(list->m_MovementType, M_VerticalScrollRect::MovementType::Elastic);
  EXPECT_TRUE(filled.empty());

  list->SetItemNum(100);
  EXPECT_EQ(Chain(*list), (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(filled.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(filled[static_cast<std::size_t>(i)].first, i);
  EXPECT_EQ(list->m_Content->GetRect().height, 656.0f);
  ExpectChainMatchesContent(*list);
  // Rows are laid out from the content's top, one under the other.
  const VerticalItem& second = *list->FirstItem->Next;
  EXPECT_EQ(second.ItemHeight, 164.0f);
  EXPECT_EQ(second.Item->GetWorldCorners()[1].y, list->m_Content->GetWorldCorners()[1].y - 164.0f);
  EXPECT_EQ(second.Item->Pivot(), Vector2(0, 1));
}

// Dragging up by more than two pitches: the top row leaves, and is the one
// that comes back at the bottom with the next index, filled again.
TEST_F(VerticalScrollRect, DragUpwardRecyclesTheTopRowToTheBottom) {
  list->SetItemNum(100);
  Frame();
  // The first frame tops the chain up below the view: 656 - 600 < 164.
  EXPECT_EQ(Chain(*list), (std::vector<int>{0, 1, 2, 3, 4}));
  engine::Transform* top = list->FirstItem->Item.get();
  filled.clear();

  Drag({400, 100}, 420, 14, false);
  EXPECT_TRUE(list->m_Dragging);
  EXPECT_GT(list->FakeContentPos.y, 2 * 164.0f);
  const std::vector<int> chain = Chain(*list);
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.front(), 1);
  EXPECT_EQ(list->EndItem()->Item.get(), top);  // the same row object
  EXPECT_EQ(list->EndItem()->dataIndex, chain.back());
  EXPECT_EQ(top->GetSiblingIndex(), top->Parent()->ChildCount() - 1);
  ASSERT_FALSE(filled.empty());
  EXPECT_EQ(filled.back(), std::make_pair(chain.back(), top));
  EXPECT_EQ(filled.back().first, chain[chain.size() - 2] + 1);
  ExpectChainMatchesContent(*list);
  EXPECT_EQ(list->m_MovementType, M_VerticalScrollRect::MovementType::Unrestricted);
  // The rows on screen sit where the virtual position puts them: row 1's top
  // is 164 above the view's top less the scrolled distance.
  const float viewTop = list->m_Viewport->GetWorldCorners()[1].y;
  EXPECT_NEAR(list->FirstItem->Item->GetWorldCorners()[1].y, viewTop - 164.0f + list->FakeContentPos.y, 0.01f);
  engine::Input::SetMouseButton(0, false);
  Frame();
  EXPECT_FALSE(list->m_Dragging);
}

// Pulled past its last row and let go, the list springs back by about its
// elasticity time.
TEST_F(VerticalScrollRect, SpringsBackAtTheEnd) {
  list->SetItemNum(5);
  Frame();
  EXPECT_EQ(Chain(*list), (std::vector<int>{0, 1, 2, 3, 4}));
  // Up by 400 of which the drag threshold takes some; held still before the
  // release so that the list leaves with little speed of its own.
  Drag({400, 100}, 400, 10, false);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(list->m_MovementType, M_VerticalScrollRect::MovementType::Elastic);
  const float pulled = list->FakeContentPos.y - (820.0f - 600.0f);
  EXPECT_GT(pulled, 100.0f);
  EXPECT_NEAR(Overshoot(*list), pulled, 0.5f);

  engine::Input::SetMouseButton(0, false);
  float elapsed = 0;
  while (Overshoot(*list) > 0.5f && elapsed < 2.0f) {
    Frame(10.0f);
    elapsed += 0.01f;
  }
  EXPECT_GT(elapsed, 0.1f);   // not at once: a smoothed spring
  EXPECT_LT(elapsed, 0.45f);  // settled within a few smoothing times
  for (int i = 0; i < 50; ++i) Frame(10.0f);
  EXPECT_NEAR(list->FakeContentPos.y, 220.0f, 0.5f);
  EXPECT_EQ(list->m_Velocity, 0.0f);
}

// Let go mid-list, it coasts: its speed falls to 0.135 of itself each second
// and stops once below 1.
TEST_F(VerticalScrollRect, CoastsAndSlowsByTheDecelerationRate) {
  list->SetItemNum(100);
  Frame();
  Drag({400, 60}, 480, 6, true, 20.0f);
  const float v0 = list->m_Velocity;
  ASSERT_GT(v0, 1000.0f);
  EXPECT_FALSE(list->m_Dragging);
  for (int i = 0; i < 50; ++i) Frame(20.0f);  // one second
  EXPECT_NEAR(list->m_Velocity / v0, 0.135f, 1e-4f);
  EXPECT_EQ(list->m_MovementType, M_VerticalScrollRect::MovementType::Unrestricted);

  float last = list->m_Velocity;
  int frames = 0;
  while (list->m_Velocity != 0 && frames < 1000) {
    last = list->m_Velocity;
    Frame(20.0f);
    ++frames;
  }
  EXPECT_EQ(list->m_Velocity, 0.0f);
  EXPECT_LT(last * std::pow(0.135f, 0.02f), 1.0f);  // stopped at the first step below 1
  EXPECT_GE(last, 1.0f);
  const float stopped = list->FakeContentPos.y;
  for (int i = 0; i < 5; ++i) Frame(20.0f);
  EXPECT_EQ(list->FakeContentPos.y, stopped);
  // Rows were recycled all the way; the chain still shows the data under
  // the view.
  ExpectChainMatchesContent(*list);
  const int expectedFirst = static_cast<int>(std::floor(stopped / 164.0f)) - 2;
  EXPECT_NEAR(list->FirstItem->dataIndex, expectedFirst, 1);
  EXPECT_LE(list->m_Content->ChildCount() + list->verticalItems.Count(), 7);
}

TEST_F(VerticalScrollRect, LateUpdateStateFreezesTheList) {
  list->SetItemNum(100);
  Frame();
  Drag({400, 60}, 480, 6, true, 20.0f);
  ASSERT_NE(list->m_Velocity, 0.0f);
  list->SetLateUpdateState(false);
  EXPECT_EQ(list->m_Velocity, 0.0f);
  const Vector2 at = list->FakeContentPos;
  const std::vector<int> chain = Chain(*list);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(list->FakeContentPos, at);
  EXPECT_EQ(Chain(*list), chain);
  list->SetLateUpdateState(true);
  list->m_Velocity = 500;
  list->StopMovement();
  EXPECT_EQ(list->m_Velocity, 0.0f);
}

// A second count starts again from the top with the rows it had.
TEST_F(VerticalScrollRect, ChangedRowCountStartsAgainFromTheTop) {
  list->SetItemNum(100);
  Frame();
  Drag({400, 60}, 480, 6, true, 20.0f);
  for (int i = 0; i < 30; ++i) Frame();
  ASSERT_GT(list->FirstItem->dataIndex, 0);
  const int idle = list->verticalItems.Count();
  filled.clear();
  list->SetItemNum(3);
  EXPECT_EQ(Chain(*list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list->FakeContentPos, Vector2(0, 0));
  EXPECT_EQ(list->m_Velocity, 0.0f);
  EXPECT_EQ(list->verticalItems.Count(), std::max(0, idle - 3));
  Frame();  // the old rows are gone at the end of the frame
  ExpectChainMatchesContent(*list);
  EXPECT_EQ(list->m_Content->ChildCount(), 3);
  EXPECT_EQ(list->m_Content->GetRect().height, 3 * 164.0f);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(list->FakeContentPos, Vector2(0, 0));  // a short list stays put
}

TEST_F(VerticalScrollRect, ErrorLinesOfABrokenChainAndARowGivenBackTwice) {
  engine::CaptureSink log;
  list->SetItemNum(4);
  // Looped back on itself: the end search gives up after 101 links.
  std::shared_ptr<VerticalItem> last = list->EndItem();
  last->Next = list->FirstItem;
  EXPECT_EQ(list->EndItem(), nullptr);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{" 死循环检测 ， 超过 100 次了 "});
  last->Next.reset();
  log.Clear();

  std::shared_ptr<VerticalItem> first = list->FirstItem;
  list->RemoveFirst();
  EXPECT_EQ(list->verticalItems.Count(), 1);
  EXPECT_EQ(first->Item->AnchoredPosition(), Vector2(-5000, -5000));
  EXPECT_EQ(first->Item->Parent(), list->m_Viewport.get());
  list->DisposeItem(first);
  EXPECT_EQ(list->verticalItems.Count(), 1);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{" 已经包含 此元素了 ？？VerticalItem(Row(Clone), 0)"});
}

// The open cases: the end row of a one-row chain, and the layout pass's
// completion notes after the viewport was written.
TEST_F(VerticalScrollRect, OneRowChainKeepsItsRowAndCompletionNotesAreQuiet) {
  engine::CaptureSink log;
  list->SetItemNum(1);
  ASSERT_EQ(Chain(*list), std::vector<int>{0});
  list->RemoveEnd();
  EXPECT_EQ(Chain(*list), std::vector<int>{0});
  EXPECT_EQ(list->verticalItems.Count(), 0);

  list->m_Viewport->SetSizeDelta({400, 500});
  list->set_viewport(list->m_Viewport);
  EXPECT_TRUE(ui::CanvasUpdateRegistry::Instance().LayoutQueue().Contains(list.get()));
  Frame();
  EXPECT_FALSE(ui::CanvasUpdateRegistry::Instance().LayoutQueue().Contains(list.get()));
  EXPECT_FLOAT_EQ(list->m_ViewBounds.Size().y, 500.0f);  // the post-layout stage took the new bounds
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(VerticalScrollRect, OnlyThePrimaryButtonDrags) {
  list->SetItemNum(100);
  Frame();
  engine::Input::SetMousePosition({400, 100, 0});
  engine::Input::SetMouseButton(1, true);
  Frame();
  for (int y = 120; y <= 500; y += 40) MoveTo({400, static_cast<float>(y)});
  EXPECT_FALSE(list->m_Dragging);
  EXPECT_EQ(list->FakeContentPos, Vector2(0, 0));
  engine::Input::SetMouseButton(1, false);
  Frame();
}

}  // namespace

// The wheel through the input layer, over the list: every notch down moves
// half a row, so the row at the view's top changes every second notch; at
// the last row the list stops flush with the view's bottom and stays there
// while the wheel turns on, and turning it back up returns to the top.
TEST_F(VerticalScrollRect, WheelScrollsHalfARowANotchAndStopsAtEitherEnd) {
  list->SetItemNum(8);  // 8 x 164 = 1312 in a 600 view: 712 to scroll
  Frame();
  MoveTo({400, 300});
  const float viewTop = list->m_Viewport->GetWorldCorners()[1].y;
  auto topRow = [&] {
    for (const VerticalItem* item = list->FirstItem.get(); item != nullptr; item = item->Next.get()) {
      const auto corners = item->Item->GetWorldCorners();
      if (corners[0].y < viewTop - 1 && corners[1].y >= viewTop - 1) return item->dataIndex;
    }
    return -1;
  };
  auto notch = [](float y) {
    engine::Input::SetMouseScrollDelta({0, y});
    engine::Input::SetMousePosition({400, 300, 0});
  };
  std::vector<int> tops;
  for (int i = 0; i < 12; ++i) {
    notch(-1);  // down
    Frame();
    tops.push_back(topRow());
    EXPECT_LE(list->FakeContentPos.y, 712.0f + 1e-3f) << "notch " << i;
    EXPECT_LE(Overshoot(*list), 1e-3f) << "notch " << i;  // never pulled past the last row
  }
  EXPECT_EQ(tops, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 4}));
  EXPECT_NEAR(list->FakeContentPos.y, 712.0f, 1e-3f);
  EXPECT_EQ(list->EndItem()->dataIndex, 7);
  for (int i = 0; i < 30; ++i) Frame();  // resting at the end: no spring, no drift
  EXPECT_NEAR(list->FakeContentPos.y, 712.0f, 1e-3f);
  ExpectChainMatchesContent(*list);

  for (int i = 0; i < 12; ++i) {
    notch(1);  // up
    Frame();
    EXPECT_GE(list->FakeContentPos.y, -1e-3f) << "notch " << i;
  }
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(topRow(), 0);
  EXPECT_NEAR(list->FakeContentPos.y, 0.0f, 1e-3f);
  EXPECT_EQ(list->FirstItem->dataIndex, 0);
  ExpectChainMatchesContent(*list);
}
