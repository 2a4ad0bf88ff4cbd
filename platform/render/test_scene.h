// A small scene for the renderer's tests: a manual engine on a 320 x 240
// screen, an orthographic camera that sees 100 pixels per world unit, and
// helpers for textures, sprites and golden pictures (kept in
// platform/render/golden/; failures write their pictures to
// <build>/golden-out/).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/render/golden.h"
#include "platform/render/renderer.h"

namespace render {

class TestScene : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override { engine::Screen::SetResolution(kWidth, kHeight); }
  void TearDown() override {
    m_engine.reset();
    engine::Screen::ResetForTests();
    engine::ProjectSettings::Set(engine::ProjectSettings::BuiltInDefaults());
  }

  void UseSortingLayers(std::vector<engine::SortingLayerInfo> layers) {
    engine::ProjectSettings settings = engine::ProjectSettings::BuiltInDefaults();
    settings.SortingLayers = std::move(layers);
    engine::ProjectSettings::Set(std::move(settings));
  }

  /// An orthographic camera at z = -10 looking along +z, clearing to `background`.
  std::shared_ptr<engine::Camera> MakeCamera(const std::string& name, engine::Color background) {
    auto object = engine::SceneObject::Create(name);
    object->GetTransform()->SetPosition({0, 0, -10});
    auto camera = object->AddComponent<engine::Camera>();
    camera->Orthographic = true;
    camera->OrthographicSize = kHeight / 200.0f;
    camera->ClearFlags = engine::CameraClearFlags::SolidColor;
    camera->BackgroundColor = background;
    return camera;
  }

  static std::shared_ptr<engine::Texture2D> Solid(int w, int h, engine::Color32 color) {
    auto t = engine::Texture2D::Create(w, h, "solid");
    std::fill(t->RawPixels().begin(), t->RawPixels().end(), color);
    t->WrapMode = engine::TextureWrapMode::Clamp;
    return t;
  }

  /// 32 x 32: 8-pixel squares of white and dark blue, with a red square in
  /// the bottom-left corner so that flips show.
  static std::shared_ptr<engine::Texture2D> Checker() {
    auto t = engine::Texture2D::Create(32, 32, "checker");
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool light = ((x / 8) + (y / 8)) % 2 == 0;
        engine::Color32 c = light ? engine::Color32(245, 245, 245, 255) : engine::Color32(30, 40, 90, 255);
        if (x < 8 && y < 8) c = engine::Color32(230, 30, 30, 255);
        t->RawPixels()[static_cast<std::size_t>(y * 32 + x)] = c;
      }
    t->WrapMode = engine::TextureWrapMode::Clamp;
    return t;
  }

  std::shared_ptr<engine::SpriteRenderer> MakeSprite(const std::string& name,
                                                     const std::shared_ptr<engine::Texture2D>& texture,
                                                     engine::Vector3 position, float pixelsPerUnit = 100.0f) {
    auto object = engine::SceneObject::Create(name);
    object->GetTransform()->SetPosition(position);
    auto renderer = object->AddComponent<engine::SpriteRenderer>();
    renderer->Sprite = engine::Sprite::Create(
        texture, {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())},
        {0.5f, 0.5f}, pixelsPerUnit);
    return renderer;
  }

  const FrameBuffer& RenderFrame() {
    m_renderer.Render(m_frame);
    return m_frame;
  }

  /// The pixel under a world point, as the main camera sees it.
  engine::Color32 PixelAtWorld(const FrameBuffer& frame, engine::Vector3 world) const {
    const engine::Vector3 s = engine::Camera::AllCameras().front()->WorldToScreenPoint(world);
    return frame.At(static_cast<int>(s.x), static_cast<int>(s.y));
  }

  static void ExpectGolden(const FrameBuffer& frame, const std::string& name, int tolerance = 2) {
    const GoldenResult result =
        CompareWithGolden(frame, std::string(QUILL_SOURCE_DIR) + "/platform/render/golden/" + name + ".png",
                          std::string(QUILL_BINARY_DIR) + "/golden-out", tolerance);
    EXPECT_TRUE(result.Matches) << result.Message;
  }

  std::unique_ptr<engine::Engine> m_engine = engine::Engine::CreateManual();
  Renderer m_renderer;
  FrameBuffer m_frame;
};

}  // namespace render
