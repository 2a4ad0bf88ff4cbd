// A recycled list as a screen would hold it, for the list's tests: on the
// widgets' script world (800 x 600 overlay canvas with a raycaster, event
// system, pointer through the input layer), a 400 x 600 list whose viewport
// masks a content rectangle anchored at its top, and an inactive row
// template 164 high with a label. The filler writes "Row <index>" into each
// row and records the calls.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/script_test_support.h"
#include "ui/vertical_scroll_rect.h"

namespace list_testing {

class ListWorld : public widgets_testing::ScriptUIWorld {
 protected:
  void SetUp() override {
    ScriptUIWorld::SetUp();
    list = MakeList(viewHeight, rowHeight);
  }
  void TearDown() override {
    list.reset();
    ScriptUIWorld::TearDown();
  }

  std::shared_ptr<M_VerticalScrollRect> MakeList(float height, float row) {
    const float width = listWidth;
    auto root = Rect("List", {0, 0}, {width, height});
    auto viewport = Rect("Viewport", {0, 0}, {width, height}, root);
    viewport->AddComponent<ui::Image>()->SetColor(engine::Color(0.12f, 0.13f, 0.18f, 1));
    viewport->AddComponent<ui::RectMask2D>();
    auto content = Rect("Content", {0, 0}, {width, 0}, viewport);
    RT(content).SetAnchorMin({0.5f, 1});
    RT(content).SetAnchorMax({0.5f, 1});
    RT(content).SetPivot({0.5f, 1});
    RT(content).SetAnchoredPosition({0, 0});
    auto group = content->AddComponent<ui::VerticalLayoutGroup>();
    group->SetChildControlHeight(false);
    group->SetChildForceExpandHeight(false);

    auto tpl = Rect("Row", {0, 0}, {width, row});
    tpl->AddComponent<ui::Image>()->SetColor(engine::Color(0.25f, 0.45f, 0.75f, 1));
    // A dark line under each row, so that rows show apart.
    auto line = Rect("Line", {0, -row / 2 + 1}, {width, 2}, tpl)->AddComponent<ui::Image>();
    line->SetColor(engine::Color(0.05f, 0.05f, 0.08f, 1));
    auto label = Rect("Label", {0, 0}, {width - 40, row}, tpl)->AddComponent<ui::Text>();
    label->SetFontSize(row > 100 ? 28 : 22);
    label->SetAlignment(ui::TextAnchor::MiddleCenter);
    label->SetColor(engine::Color::White);
    tpl->SetActive(false);
    keep.push_back(tpl);

    auto l = root->AddComponent<M_VerticalScrollRect>();
    l->m_Viewport = Shared(viewport);
    l->set_content(Shared(content));
    l->Item = Shared(tpl);
    l->ItemHeight = row;
    l->OnDataChanged([this](std::shared_ptr<VerticalItem> item) {
      filled.emplace_back(item->dataIndex, item->Item.get());
      if (auto text = item->Item->GetSceneObject()->GetComponentInChildren<ui::Text>())
        text->SetText("Row " + std::to_string(item->dataIndex));
    });
    return l;
  }
  static std::shared_ptr<engine::RectTransform> Shared(const std::shared_ptr<engine::SceneObject>& o) {
    return std::static_pointer_cast<engine::RectTransform>(o->GetTransform()->shared_from_this());
  }

  /// Data indices down the chain.
  static std::vector<int> Chain(const M_VerticalScrollRect& l) {
    std::vector<int> indices;
    for (const VerticalItem* item = l.FirstItem.get(); item != nullptr && indices.size() < 200; item = item->Next.get())
      indices.push_back(item->dataIndex);
    return indices;
  }
  /// The chain's rows are the content's children, in the same order, with
  /// consecutive indices.
  static void ExpectChainMatchesContent(const M_VerticalScrollRect& l) {
    std::vector<engine::Transform*> rows;
    for (const VerticalItem* item = l.FirstItem.get(); item != nullptr; item = item->Next.get()) {
      rows.push_back(item->Item.get());
      if (item->Next) {
        EXPECT_EQ(item->Next->dataIndex, item->dataIndex + 1);
      }
    }
    std::vector<engine::Transform*> children;
    for (engine::Transform* c : l.m_Content->Children())
      if (c->GetSceneObject()->ActiveSelf()) children.push_back(c);
    EXPECT_EQ(rows, children);
  }
  /// How far the content's bottom is above the view's bottom (positive when
  /// the list was pulled past its last row).
  static float Overshoot(const M_VerticalScrollRect& l) {
    return l.m_ContentBounds.Min().y - l.m_ViewBounds.Min().y;
  }

  /// A drag with the left button from `from` by `dy` pixels in `steps`
  /// moves of one frame each; released only when `release`.
  void Drag(engine::Vector2 from, float dy, int steps, bool release = true, float ms = 16.0f) {
    engine::Input::SetMousePosition({from.x, from.y, 0});
    engine::Input::SetMouseButton(0, true);
    Frame(ms);
    for (int i = 1; i <= steps; ++i) {
      engine::Input::SetMousePosition({from.x, from.y + dy * static_cast<float>(i) / static_cast<float>(steps), 0});
      Frame(ms);
    }
    if (release) {
      engine::Input::SetMouseButton(0, false);
      Frame(ms);
    }
  }

  float listWidth = 400;
  float viewHeight = 600;
  float rowHeight = 164;
  std::shared_ptr<M_VerticalScrollRect> list;
  std::vector<std::pair<int, engine::Transform*>> filled;
  std::vector<std::shared_ptr<engine::SceneObject>> keep;
};

}  // namespace list_testing
