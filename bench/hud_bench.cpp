// Floating HUD text: the frame cost of 500 labels in flight at once.
//
// The labels are spread over their timeline (waiting at the parent, rising,
// fading) and each recycle handler shows its label again at once, so the
// population stays the same from frame to frame. BM_HudLabels500Frame is a
// whole engine frame over them, what a player pays: their updates and the
// canvas rebuild of the labels whose opacity changed, which re-tints their
// text meshes (the frame does not draw). BM_HudLabels500Update is the
// labels' own work in that frame, their
// updates as the engine calls them, with the rebuild queue emptied between
// frames as the canvas step would.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "hud/hud.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace {

constexpr int kLabels = 500;

struct HudScene {
  std::unique_ptr<engine::Engine> World = engine::Engine::CreateManual();
  std::shared_ptr<engine::SceneObject> Canvas;
  std::shared_ptr<engine::RectTransform> Parent;
  std::shared_ptr<const HudCurve> Curve = std::make_shared<const HudCurve>();
  std::vector<std::shared_ptr<UIHudLabel>> Labels;
  UIHudLabel::RecycleHandler Again;

  HudScene() {
    engine::Screen::SetResolution(1080, 1920);
    Canvas = engine::SceneObject::CreateRect("Canvas");
    Canvas->AddComponent<engine::Canvas>();
    auto parent = engine::SceneObject::CreateRect("Monster");
    parent->GetTransform()->SetParent(Canvas->GetTransform(), false);
    Parent = std::static_pointer_cast<engine::RectTransform>(parent->GetTransform()->shared_from_this());
    Again = [this](std::shared_ptr<UIHudLabel> label) {
      label->OnReset();
      label->Show(37, 0.3f, Curve, Again, nullptr, Parent);
    };
    for (int i = 0; i < kLabels; ++i) {
      auto root = engine::SceneObject::CreateRect("HudLabel");
      root->GetTransform()->SetParent(Canvas->GetTransform(), false);
      auto text = engine::SceneObject::CreateRect("Label");
      text->GetTransform()->SetParent(root->GetTransform(), false);
      auto label = root->AddComponent<UIHudLabel>();
      label->Label = text->AddComponent<ui::Text>();
      label->Label->SetFontSize(28);
      Labels.push_back(label);
    }
    // Shown one after another over 1.3 s: every stage of the timeline is
    // running in every frame after this.
    for (int i = 0; i < kLabels; ++i) {
      Labels[static_cast<std::size_t>(i)]->Show(37, 0.3f, Curve, Again, nullptr, Parent);
      World->Step(1300.0f / kLabels);
    }
    for (int i = 0; i < 200; ++i) World->Step(16.0f);
  }
};

void BM_HudLabels500Frame(benchmark::State& state) {
  HudScene scene;
  const long before = bench::AllocationCount();
  for (auto _ : state) scene.World->Step(16.0f);
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HudLabels500Frame)->Unit(benchmark::kMicrosecond);

void BM_HudLabels500Update(benchmark::State& state) {
  HudScene scene;
  engine::ManualClock& clock = *scene.World->Manual();
  const long before = bench::AllocationCount();
  for (auto _ : state) {
    clock.AdvanceMs(16.0f);
    for (const auto& label : scene.Labels) label->Update();
    state.PauseTiming();
    for (const auto& label : scene.Labels) ui::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(label->Label.get());
    state.ResumeTiming();
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HudLabels500Update)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
