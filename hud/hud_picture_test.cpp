// What the player sees of a floating number: "+12" rising above a monster's
// marker, growing, settling and fading, rendered at four moments side by
// side and compared with a golden picture (hud/golden; failures leave theirs
// in <build>/golden-out).
#include <gtest/gtest.h>

#include "hud/hud_test_support.h"
#include "platform/engine/camera.h"
#include "platform/render/golden.h"
#include "platform/render/renderer.h"
#include "platform/ui/image.h"

namespace {

using engine::Color;
using engine::Color32;

class HudPicture : public hud_testing::HudWorld {
 protected:
  static constexpr int kSize = 120;

  void SetUp() override {
    HudWorld::SetUp();
    engine::Screen::SetResolution(kSize, kSize);
    auto cameraObject = engine::SceneObject::Create("Main Camera");
    cameraObject->GetTransform()->SetPosition({0, 0, -10});
    camera = cameraObject->AddComponent<engine::Camera>();
    camera->Orthographic = true;
    camera->ClearFlags = engine::CameraClearFlags::SolidColor;
    camera->BackgroundColor = Color(0.10f, 0.11f, 0.16f, 1);
    // The marker the number rises from, near the bottom.
    RectOf(parentObject)->SetAnchoredPosition({0, -40});
    RectOf(parentObject)->SetSizeDelta({16, 16});
    parentObject->AddComponent<ui::Image>()->SetColor(Color(0.85f, 0.25f, 0.25f, 1));
  }

  /// Copies the screen into the strip at column `slot`.
  void Capture(render::FrameBuffer& strip, int slot) {
    renderer.Render(frame);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) strip.Row(y)[slot * kSize + x] = frame.At(x, y);
  }

  std::shared_ptr<engine::Camera> camera;
  render::Renderer renderer;
  render::FrameBuffer frame;
};

TEST_F(HudPicture, RisingNumberAtFourMoments) {
  auto label = MakeLabel(36);
  label->Label->SetColor(Color(1.0f, 0.85f, 0.2f, 1));
  // A rise that fits the picture: 4 x 20 = 80 units over the second after
  // the 0.2 s wait.
  HudCurve curve;
  curve.CurveY = engine::AnimationCurve{{0, 0}, {1, 4}};
  curve.CurveScale = engine::AnimationCurve{{0, 0.2f}, {0.25f, 1.4f}, {1, 0.8f}};
  label->Show(12, 0.2f, curve, nullptr, nullptr, parent);

  const float moments[] = {0.1f, 0.25f, 0.7f, 1.05f};
  render::FrameBuffer strip(kSize * 4, kSize);
  for (int i = 0; i < 4; ++i) {
    RunTo(moments[i]);
    Capture(strip, i);
  }
  // Rising: the label's lit rows move up from one moment to the next while
  // it is opaque, and the last moment is fainter than the third.
  auto litTopRow = [&](int slot, int& brightest) {
    int top = -1;
    brightest = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const Color32 p = strip.At(slot * kSize + x, y);
        // Yellow ink, however faint; neither the background nor the red
        // marker.
        if (p.r > p.b + 20 && p.g > p.b + 20) {
          top = y;
          brightest = std::max(brightest, static_cast<int>(p.g));
        }
      }
    return top;
  };
  int b0, b1, b2, b3;
  const int top0 = litTopRow(0, b0), top1 = litTopRow(1, b1), top2 = litTopRow(2, b2), top3 = litTopRow(3, b3);
  EXPECT_GT(top1, top0);  // grown (the text scales about the label's centre)
  EXPECT_GT(top2, top1);  // risen
  EXPECT_GE(top3, top2);
  EXPECT_LT(b3, b2);      // fading

  const render::GoldenResult result =
      render::CompareWithGolden(strip, std::string(QUILL_SOURCE_DIR) + "/hud/golden/rising_number.png",
                                std::string(QUILL_BINARY_DIR) + "/golden-out", 8);
  EXPECT_TRUE(result.Matches) << result.Message;
}

}  // namespace
