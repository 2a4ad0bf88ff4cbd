// The recycled vertical list coasting: one engine frame of a list over
// 1,000,000 rows against the same list over 100 rows. The list keeps only
// the rows near its viewport, so a frame costs the same whatever the row
// count; once its rows are being reused a frame allocates nothing.
//
// Both lists coast at 3,000 units per second without slowing down, turned
// around at the ends of a 10,000-unit stretch so that they never reach the
// data's ends; the long one coasts around row 500,000.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/allocation_counter.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"
#include "ui/vertical_scroll_rect.h"

namespace {

std::shared_ptr<engine::SceneObject> RectUnder(const std::shared_ptr<engine::SceneObject>& parent,
                                               engine::Vector2 size) {
  auto o = engine::SceneObject::CreateRect("Element");
  auto* rt = static_cast<engine::RectTransform*>(o->GetTransform());
  if (parent) rt->SetParent(parent->GetTransform(), false);
  rt->SetSizeDelta(size);
  return o;
}

std::shared_ptr<engine::RectTransform> RectOf(const std::shared_ptr<engine::SceneObject>& o) {
  return std::static_pointer_cast<engine::RectTransform>(o->GetTransform()->shared_from_this());
}

struct ListScene {
  std::unique_ptr<engine::Engine> World = engine::Engine::CreateManual();
  std::shared_ptr<engine::SceneObject> Canvas, Template;
  std::shared_ptr<M_VerticalScrollRect> List;
  int LastFilled = 0;
  float From = 0, To = 0;

  ListScene(int rows, int firstRow) {
    engine::Screen::SetResolution(1080, 1920);
    Canvas = engine::SceneObject::CreateRect("Canvas");
    Canvas->AddComponent<engine::Canvas>();
    auto root = RectUnder(Canvas, {1000, 1800});
    auto viewport = RectUnder(root, {1000, 1800});
    viewport->AddComponent<ui::Image>();
    viewport->AddComponent<ui::RectMask2D>();
    auto content = RectUnder(viewport, {1000, 0});
    RectOf(content)->SetAnchorMin({0.5f, 1});
    RectOf(content)->SetAnchorMax({0.5f, 1});
    RectOf(content)->SetPivot({0.5f, 1});
    auto group = content->AddComponent<ui::VerticalLayoutGroup>();
    group->SetChildControlHeight(false);
    group->SetChildForceExpandHeight(false);
    Template = RectUnder(Canvas, {1000, 164});
    Template->AddComponent<ui::Image>();
    RectUnder(Template, {900, 100})->AddComponent<ui::Image>();
    Template->SetActive(false);

    List = root->AddComponent<M_VerticalScrollRect>();
    List->m_Viewport = RectOf(viewport);
    List->set_content(RectOf(content));
    List->Item = RectOf(Template);
    List->DecelerationRate = 1;  // coast at a steady speed
    List->OnDataChanged([this](std::shared_ptr<VerticalItem> item) { LastFilled = item->dataIndex; });
    List->SetItemNum(rows);
    // Start the chain at `firstRow`, the virtual position with it.
    int index = firstRow;
    for (VerticalItem* item = List->FirstItem.get(); item != nullptr; item = item->Next.get())
      item->SetDataIndex(index++);
    const float pitch = List->ItemHeight + List->Spacing;
    List->FakeContentPos = {0, pitch * static_cast<float>(firstRow)};
    From = List->FakeContentPos.y + 2 * pitch;
    To = From + 10000;
    List->m_Velocity = 3000;
    // Long enough for every row to be taken and given back a few times.
    for (int i = 0; i < 600; ++i) Frame();
  }

  void Frame() {
    if (List->FakeContentPos.y > To) List->m_Velocity = -3000;
    if (List->FakeContentPos.y < From) List->m_Velocity = 3000;
    World->Step(16.0f);
  }
};

void Coast(benchmark::State& state, int rows, int firstRow) {
  ListScene scene(rows, firstRow);
  const long before = bench::AllocationCount();
  for (auto _ : state) scene.Frame();
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(scene.LastFilled);
}

void BM_ListCoast100Rows(benchmark::State& state) { Coast(state, 100, 0); }
void BM_ListCoast1000000Rows(benchmark::State& state) { Coast(state, 1000000, 500000); }
BENCHMARK(BM_ListCoast100Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCoast1000000Rows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
