// The UI toolkit's frame costs: a steady frame over a screen of 1,000
// elements (no layout or mesh work, no allocation), one pointer raycast over
// 1,000 graphics in four canvases next to a plain loop testing the same
// rectangles, and the layout rebuild of a 1,000-child vertical group after
// one child changed size.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace {

using engine::Vector2;

// The casts here rely on CreateRect giving the object a RectTransform; a parent from
// SceneObject::Create is enough only for GetTransform.
std::shared_ptr<engine::SceneObject> RectUnder(const std::shared_ptr<engine::SceneObject>& parent, Vector2 at,
                                               Vector2 size) {
  auto o = engine::SceneObject::CreateRect("Element");
  auto* rt = static_cast<engine::RectTransform*>(o->GetTransform());
  rt->SetParent(parent->GetTransform(), false);
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(at);
  return o;
}

// The raycaster makes the canvas's graphics reachable by pointer casts; `order` decides which
// canvas lies on top when several overlap.
std::shared_ptr<engine::SceneObject> MakeCanvas(int order) {
  auto o = engine::SceneObject::CreateRect("Canvas");
  o->AddComponent<engine::Canvas>()->SortingOrder = order;
  o->AddComponent<ui::GraphicRaycaster>();
  return o;
}

void BM_UISteadyFrame(benchmark::State& state) {
  engine::Screen::SetResolution(1080, 1920);
  auto world = engine::Engine::CreateManual();
  engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
  auto canvas = MakeCanvas(0);
  canvas->AddComponent<ui::CanvasScaler>();
  // Four scrolling panels of 250 rows: an image with a label, every tenth
  // row a button.
  for (int p = 0; p < 4; ++p) {
    // x runs through -400, -130, 140 and 410, so panels 260 wide stand 10 apart.
    auto panel = RectUnder(canvas, {-400.0f + 270.0f * static_cast<float>(p), 0}, {260, 1800});
    panel->AddComponent<ui::Image>();
    panel->AddComponent<ui::RectMask2D>();
    auto content = RectUnder(panel, {0, 0}, {260, 100});
    content->AddComponent<ui::VerticalLayoutGroup>()->SetSpacing(2);
    // The fitter takes its height from the group: 125 rows of 40 with 124 gaps of 2 come to 5,248,
    // well beyond the panel's 1,800, so there is something to scroll.
    content->AddComponent<ui::ContentSizeFitter>()->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
    auto scroll = panel->AddComponent<ui::ScrollRect>();
    // shared_from_this joins the transform's existing ownership; a new shared_ptr made from the
    // raw pointer would delete it a second time.
    scroll->Content = std::static_pointer_cast<engine::RectTransform>(content->GetTransform()->shared_from_this());
    // Each row adds an image and a label, so a panel has 250 elements and the screen 1,000,
    // besides panels and contents. Buttons fall on rows 0, 10, up to 120: 13 a panel.
    for (int i = 0; i < 125; ++i) {
      auto row = RectUnder(content, {0, 0}, {260, 40});
      row->AddComponent<ui::Image>();
      row->AddComponent<ui::LayoutElement>()->SetPreferredHeight(40);
      if (i % 10 == 0) row->AddComponent<ui::Button>();
      auto label = RectUnder(row, {0, 0}, {240, 30});
      label->AddComponent<ui::Text>()->SetText("Row label");
    }
  }
  // Lets the first layout and mesh work finish, so that the baselines taken below leave it out of
  // the per-frame figures.
  for (int i = 0; i < 5; ++i) world->Step(16.0f);
  auto& registry = ui::CanvasUpdateRegistry::Instance();
  auto layouts = registry.LayoutRebuilds(), graphics = registry.GraphicRebuilds();
  long before = bench::AllocationCount();
  for (auto _ : state) world->Step(16.0f);
  double frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(bench::AllocationCount() - before) / frames;
  // Layout and graphic rebuilds since the baseline are summed; a value above 0 means that
  // something on the still screen keeps marking itself dirty.
  state.counters["rebuilds_per_frame"] =
      static_cast<double>(registry.LayoutRebuilds() - layouts + registry.GraphicRebuilds() - graphics) / frames;
}
BENCHMARK(BM_UISteadyFrame)->Unit(benchmark::kMicrosecond);

// 1,000 graphics in four overlay canvases, a 25 x 10 grid of 40 x 40 cells
// in each, with the pointer over one cell of the top canvas.
struct RaycastScene {
  // Declared first, so the engine exists before the other members are set up and is destroyed
  // after they are released.
  std::unique_ptr<engine::Engine> World = engine::Engine::CreateManual();
  std::shared_ptr<ui::EventSystem> System;
  std::vector<std::shared_ptr<engine::SceneObject>> Keep;
  // Borrowed pointers for the plain loop, usable only while the scene's cells live.
  std::vector<engine::RectTransform*> Rects;
  std::shared_ptr<ui::PointerEventData> Data = std::make_shared<ui::PointerEventData>();

  RaycastScene() {
    engine::Screen::SetResolution(1080, 1920);
    System = engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
    for (int c = 0; c < 4; ++c) {
      auto canvas = MakeCanvas(c);
      Keep.push_back(canvas);
      auto panel = RectUnder(canvas, {0, 0}, {1000, 1000});
      for (int i = 0; i < 250; ++i) {
        // Columns run from -480 to 480 and rows from -180 to 180. Cells of 38 on a pitch of 40
        // leave gaps of 2, so neighbours never overlap.
        auto cell = RectUnder(panel, {-480.0f + 40.0f * static_cast<float>(i % 25), -180.0f + 40.0f * static_cast<float>(i / 25)},
                              {38, 38});
        cell->AddComponent<ui::Image>();
        Rects.push_back(static_cast<engine::RectTransform*>(cell->GetTransform()));
      }
    }
    World->Step(16.0f);
    // Two units right of and above the screen's centre. With centred anchors that is cell 137
    // (column 12, row 5), which spans -19 to 19 across and 1 to 39 up; the exact centre would fall
    // in the gap between rows 4 and 5.
    Data->Position = {540 + 2, 960 + 2};
  }
};

void BM_Raycast1000Graphics(benchmark::State& state) {
  RaycastScene scene;
  // Kept outside the loop so that later casts can reuse the vector's storage.
  std::vector<ui::RaycastResult> results;
  for (auto _ : state) {
    scene.System->RaycastAll(*scene.Data, results);
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["hits"] = static_cast<double>(results.size());
}
BENCHMARK(BM_Raycast1000Graphics)->Unit(benchmark::kMicrosecond);

// The floor: the point brought into each rect's space and tested, nothing
// else.
void BM_PlainRectLoop(benchmark::State& state) {
  RaycastScene scene;
  // In an overlay canvas screen pixels serve as world coordinates, so the pointer's position needs
  // no camera conversion.
  engine::Vector3 world{scene.Data->Position.x, scene.Data->Position.y, 0};
  for (auto _ : state) {
    int hits = 0;
    for (engine::RectTransform* r : scene.Rects) {
      // GetRect is in the transform's own space, so the point has to be brought there before the
      // test.
      engine::Vector3 p = r->InverseTransformPoint(world);
      hits += r->GetRect().Contains({p.x, p.y}) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_PlainRectLoop)->Unit(benchmark::kMicrosecond);

void BM_LayoutRebuild1000Children(benchmark::State& state) {
  engine::Screen::SetResolution(1080, 1920);
  auto world = engine::Engine::CreateManual();
  auto canvas = MakeCanvas(0);
  auto group = RectUnder(canvas, {0, 0}, {400, 100});
  // Without forced expansion spare height is not shared out among the children, and each keeps its
  // preferred height.
  group->AddComponent<ui::VerticalLayoutGroup>()->SetChildForceExpandHeight(false);
  group->AddComponent<ui::ContentSizeFitter>()->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
  std::vector<std::shared_ptr<ui::LayoutElement>> children;
  for (int i = 0; i < 1000; ++i) {
    auto child = RectUnder(group, {0, 0}, {400, 20});
    children.push_back(child->AddComponent<ui::LayoutElement>());
    children.back()->SetPreferredHeight(20);
  }
  // The first layout of all the children happens here, outside the timing.
  world->Step(16.0f);
  bool tall = false;
  for (auto _ : state) {
    // Flipping between 20 and 30 makes each iteration a real change: the children's heights sum to
    // 20,000 or 20,010, and the 499 after child 500 have to move.
    tall = !tall;
    children[500]->SetPreferredHeight(tall ? 30.0f : 20.0f);
    // Called directly instead of through world->Step, so that the time is the rebuild's alone and
    // not a whole frame's.
    ui::CanvasUpdateRegistry::PerformUpdate();
  }
}
BENCHMARK(BM_LayoutRebuild1000Children)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
