// The health bar's fill: a slider's value crops the fill's texture instead
// of squeezing it, checked on the image and in a rendered picture
// (ui/golden; failures leave theirs in <build>/golden-out).
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/screen.h"
#include "platform/engine/texture.h"
#include "platform/render/golden.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui_test_support.h"
#include "ui/ui.h"

namespace {

using engine::Color;

class BloodImage : public ui::testing::UIWorld {
 protected:
  // Four bands, red, yellow, green and blue from the left: what part of the
  // texture is drawn shows by colour alone.
  static std::shared_ptr<engine::Texture2D> Bands() {
    auto texture = engine::Texture2D::Create(40, 4, "bands");
    const Color bands[] = {{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int x = 0; x < 40; ++x)
      for (int y = 0; y < 4; ++y) texture->SetPixel(x, y, bands[x / 10]);
    texture->Apply();
    return texture;
  }

  // slider → "Fill Area" (stretched over the slider) → "Fill" with the image.
  std::shared_ptr<ui::Slider> Bar(const std::string& name, engine::Vector2 centre, std::shared_ptr<M_BloodImage>& fill) {
    auto slider = Rect(name, centre, {100, 20});
    auto area = Rect("Fill Area", {0, 0}, {0, 0}, slider);
    RT(area).SetAnchorMin({0, 0});
    RT(area).SetAnchorMax({1, 1});
    auto fillObject = Rect("Fill", {0, 0}, {0, 0}, area);
    auto control = slider->AddComponent<ui::Slider>();
    fill = fillObject->AddComponent<M_BloodImage>();
    fill->SetTexture(Bands());
    control->SetFillRect(std::static_pointer_cast<engine::RectTransform>(RT(fillObject).shared_from_this()));
    return control;
  }
};

TEST_F(BloodImage, TheValueCropsTheTextureFromTheLeft) {
  std::shared_ptr<M_BloodImage> fill;
  auto slider = Bar("Hp", {0, 0}, fill);
  EXPECT_EQ(fill->_BloodSlider, slider) << "found at the grandparent";
  for (float value : {0.25f, 0.6f, 1.0f, 0.0f}) {
    slider->SetValue(value);
    EXPECT_NEAR(RT(fill->GetSceneObject()->Shared()).GetRect().width, 100 * value, 1e-3f) << value;
    EXPECT_EQ(fill->UvRect(), engine::Rect(0, 0, value, 1)) << value;
  }
}

TEST_F(BloodImage, AnAuthoredSliderIsKeptAndARangeCropsByItsShare) {
  std::shared_ptr<M_BloodImage> fill;
  auto shown = Bar("Hp", {0, 0}, fill);
  std::shared_ptr<M_BloodImage> other;
  auto hitPoints = Bar("Mp", {0, 60}, other);
  // An authored slider elsewhere wins over the one the image sits in.
  fill->_BloodSlider = hitPoints;
  hitPoints->SetMaxValue(500);
  hitPoints->SetValue(125);
  shown->SetValue(0.8f);  // resizes this fill, which reads the authored slider
  EXPECT_EQ(fill->UvRect(), engine::Rect(0, 0, 0.25f, 1));
  EXPECT_EQ(other->UvRect(), engine::Rect(0, 0, 0.25f, 1));
}

TEST_F(BloodImage, PictureOfAQuarterAndThreeQuarters) {
  engine::Screen::SetResolution(120, 60);
  std::shared_ptr<M_BloodImage> top, bottom;
  Bar("Quarter", {0, 15}, top)->SetValue(0.25f);
  Bar("ThreeQuarters", {0, -15}, bottom)->SetValue(0.75f);
  Frame();
  render::Renderer renderer;
  render::FrameBuffer frame;
  renderer.Render(frame);
  const render::GoldenResult result =
      render::CompareWithGolden(frame, std::string(QUILL_SOURCE_DIR) + "/ui/golden/blood_image.png",
                                std::string(QUILL_BINARY_DIR) + "/golden-out", 8);
  EXPECT_TRUE(result.Matches) << result.Message;
  engine::Screen::ResetForTests();
}

}  // namespace
