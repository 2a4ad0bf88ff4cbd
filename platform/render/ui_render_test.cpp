// The UI toolkit's graphics as the renderer draws them, on a 320 x 240
// screen, each compared with its golden picture.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/render/test_scene.h"
#include "platform/ui/ui.h"

namespace render {
namespace {

using engine::Color;
using engine::Color32;
using engine::Vector2;

class UiScene : public TestScene {
 protected:
  void SetUp() override {
    TestScene::SetUp();
    m_canvasObject = engine::SceneObject::CreateRect("Canvas");
    m_canvas = m_canvasObject->AddComponent<engine::Canvas>();
  }

  /// A rect under `parent` (the canvas when null), its centre `centre`
  /// units from the parent's centre.
  std::shared_ptr<engine::SceneObject> Rect(const std::string& name, Vector2 centre, Vector2 size,
                                            const std::shared_ptr<engine::SceneObject>& parent = nullptr) {
    auto o = engine::SceneObject::CreateRect(name);
    auto* rt = static_cast<engine::RectTransform*>(o->GetTransform());
    rt->SetParent((parent ? parent : m_canvasObject)->GetTransform(), false);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(centre);
    return o;
  }

  std::shared_ptr<ui::Image> Image(const std::string& name, Vector2 centre, Vector2 size,
                                   const std::shared_ptr<engine::Sprite>& sprite, Color color = Color::White,
                                   const std::shared_ptr<engine::SceneObject>& parent = nullptr) {
    auto image = Rect(name, centre, size, parent)->AddComponent<ui::Image>();
    image->SetSprite(sprite);
    image->SetColor(color);
    return image;
  }

  static std::shared_ptr<engine::Sprite> SpriteOf(const std::shared_ptr<engine::Texture2D>& t) {
    return engine::Sprite::Create(t, {0, 0, static_cast<float>(t->Width()), static_cast<float>(t->Height())});
  }

  /// 24 x 24: a 6-pixel dark frame with light corners around a light middle,
  /// so slicing shows whether corners keep their size.
  static std::shared_ptr<engine::Texture2D> Frame9() {
    auto t = engine::Texture2D::Create(24, 24, "frame");
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const bool edgeX = x < 6 || x >= 18, edgeY = y < 6 || y >= 18;
        Color32 c = edgeX && edgeY ? Color32(250, 200, 60, 255)
                    : edgeX || edgeY ? Color32(60, 70, 140, 255)
                                     : Color32(200, 210, 230, 255);
        t->RawPixels()[static_cast<std::size_t>(y * 24 + x)] = c;
      }
    t->WrapMode = engine::TextureWrapMode::Clamp;
    t->Filter = engine::FilterMode::Point;
    return t;
  }

  const FrameBuffer& Draw() {
    m_engine->Step(16.0f);  // the canvas-rebuild step places canvases and builds meshes
    return RenderFrame();
  }

  std::shared_ptr<engine::SceneObject> m_canvasObject;
  std::shared_ptr<engine::Canvas> m_canvas;
};

TEST_F(UiScene, SlicedImageKeepsItsCornersAndRawImageShowsItsUvRect) {
  MakeCamera("Main", Color(0.12f, 0.12f, 0.14f, 1));
  auto sprite = SpriteOf(Frame9());
  sprite->Border = {6, 6, 6, 6};
  auto sliced = Image("sliced", {-70, 30}, {140, 90}, sprite);
  sliced->SetType(ui::Image::Type::Sliced);
  Image("simple", {-70, -75}, {140, 60}, sprite);  // stretched, for comparison

  auto raw = Rect("raw", {85, 0}, {120, 120})->AddComponent<ui::RawImage>();
  auto checker = Checker();
  checker->Filter = engine::FilterMode::Point;
  raw->SetTexture(checker);
  raw->SetUvRect({0.25f, 0.0f, 0.5f, 0.5f});  // two squares wide, two high: white/blue from the bottom

  const FrameBuffer& frame = Draw();
  // Sliced: corners stay 6 pixels; the stretched one scales them.
  EXPECT_EQ(frame.At(160 - 140 + 3, 120 + 30 + 45 - 3), Color32(250, 200, 60, 255));
  EXPECT_EQ(frame.At(160 - 140 + 8, 120 + 30 + 45 - 3), Color32(60, 70, 140, 255));
  EXPECT_EQ(frame.At(160 - 140 + 8, 120 - 75 + 30 - 3), Color32(250, 200, 60, 255));
  ExpectGolden(frame, "ui_sliced_raw");
}

TEST_F(UiScene, FilledImagesAtAQuarterHalfAndFull) {
  MakeCamera("Main", Color(0.1f, 0.1f, 0.1f, 1));
  auto sprite = SpriteOf(Solid(8, 8, Color32(255, 255, 255, 255)));
  const ui::Image::FillMethod kMethods[] = {ui::Image::FillMethod::Horizontal, ui::Image::FillMethod::Vertical,
                                            ui::Image::FillMethod::Radial90, ui::Image::FillMethod::Radial180,
                                            ui::Image::FillMethod::Radial360};
  const float kAmounts[] = {0.25f, 0.5f, 1.0f};
  const Color kColors[] = {{0.9f, 0.3f, 0.3f, 1}, {0.3f, 0.8f, 0.4f, 1}, {0.3f, 0.5f, 0.95f, 1},
                           {0.95f, 0.8f, 0.2f, 1}, {0.8f, 0.4f, 0.9f, 1}};
  for (int m = 0; m < 5; ++m) {
    for (int a = 0; a < 3; ++a) {
      // Backdrop shows the full rect; the fill covers part of it.
      const Vector2 centre{-100.0f + 100.0f * static_cast<float>(a), 96.0f - 48.0f * static_cast<float>(m)};
      Image("back", centre, {60, 40}, sprite, Color(0.3f, 0.3f, 0.3f, 1));
      auto fill = Image("fill", centre, {60, 40}, sprite, kColors[m]);
      fill->SetType(ui::Image::Type::Filled);
      fill->SetFillMethod(kMethods[m]);
      fill->SetFillAmount(kAmounts[a]);
    }
  }
  const FrameBuffer& frame = Draw();
  // Horizontal at 0.25 from the left: the left quarter is filled, the rest not.
  EXPECT_EQ(frame.At(60 - 30 + 5, 216), Color32(kColors[0]));
  EXPECT_EQ(frame.At(60 + 20, 216), Color32(77, 77, 77, 255));
  // Vertical at 0.5 from the bottom.
  EXPECT_EQ(frame.At(160, 168 - 10), Color32(kColors[1]));
  EXPECT_EQ(frame.At(160, 168 + 10), Color32(77, 77, 77, 255));
  ExpectGolden(frame, "ui_fills");
}

TEST_F(UiScene, TextWithRealGlyphsColourTagsAndAlignment) {
  MakeCamera("Main", Color(0.15f, 0.16f, 0.2f, 1));
  auto make = [&](const std::string& name, Vector2 centre, const std::string& content, ui::TextAnchor anchor) {
    Image(name + "-box", centre, {300, 50}, SpriteOf(Solid(4, 4, Color32(255, 255, 255, 255))),
          Color(1, 1, 1, 0.08f));
    auto text = Rect(name, centre, {300, 50})->AddComponent<ui::Text>();
    text->SetText(content);
    text->SetFontSize(20);
    text->SetAlignment(anchor);
    text->SetColor(Color(0.95f, 0.95f, 0.95f, 1));
    return text;
  };
  make("left", {0, 85}, "Left: Hello, world!", ui::TextAnchor::UpperLeft);
  make("centre", {0, 28}, "正在更新资源 <color=#ffcc33>42%</color>", ui::TextAnchor::MiddleCenter);
  make("right", {0, -29}, "Gold <color=#66ff88>+1,250</color> 金币", ui::TextAnchor::LowerRight);
  auto two = make("lines", {0, -86}, "第一行 first line\n<color=#ff6677ff>第二行</color> second", ui::TextAnchor::MiddleCenter);
  two->SetFontSize(16);

  const FrameBuffer& frame = Draw();
  // Right-aligned text ends near the right edge, left-aligned starts near the left.
  auto inkIn = [&](int x0, int x1, int y0, int y1) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) ink += frame.At(x, y).r > 150 ? 1 : 0;
    return ink;
  };
  EXPECT_GT(inkIn(12, 40, 190, 230), 10);   // "Left" at the left edge
  EXPECT_EQ(inkIn(250, 310, 180, 230), 0);  // nothing on its right
  EXPECT_GT(inkIn(280, 309, 66, 116), 10);  // "金币" at the right edge
  ExpectGolden(frame, "ui_text", 8);
}

TEST_F(UiScene, MaskClipsAScrolledList) {
  MakeCamera("Main", Color(0.1f, 0.1f, 0.12f, 1));
  auto white = SpriteOf(Solid(4, 4, Color32(255, 255, 255, 255)));
  auto viewport = Rect("viewport", {0, 0}, {200, 150});
  viewport->AddComponent<ui::RectMask2D>();
  Image("frame", {0, 0}, {200, 150}, white, Color(0.25f, 0.25f, 0.3f, 1), viewport);
  auto content = Rect("content", {0, 0}, {180, 400}, viewport);
  // Scrolled: the content has moved up by 70 units.
  static_cast<engine::RectTransform*>(content->GetTransform())->SetAnchoredPosition({0, 70});
  for (int i = 0; i < 8; ++i) {
    const float y = 175.0f - 50.0f * static_cast<float>(i);
    Image("row", {0, y}, {180, 44}, white, i % 2 == 0 ? Color(0.3f, 0.6f, 0.9f, 1) : Color(0.9f, 0.6f, 0.3f, 1),
          content);
    auto label = Rect("label", {0, y}, {170, 44}, content)->AddComponent<ui::Text>();
    label->SetText("第 " + std::to_string(i + 1) + " 行 row " + std::to_string(i + 1));
    label->SetFontSize(18);
    label->SetAlignment(ui::TextAnchor::MiddleLeft);
    label->SetColor(Color(0.05f, 0.05f, 0.1f, 1));
  }
  const FrameBuffer& frame = Draw();
  // Nothing of the list outside the mask's 200 x 150.
  for (int x = 0; x < kWidth; ++x) {
    ASSERT_EQ(frame.At(x, 120 + 75 + 2), Color32(26, 26, 31, 255)) << x;
    ASSERT_EQ(frame.At(x, 120 - 75 - 2), Color32(26, 26, 31, 255)) << x;
  }
  ExpectGolden(frame, "ui_mask_list", 8);
}

// Two input fields, the name field clicked through the input layer: it
// shows a caret after 张三 in the text's colour, blinking on the clock,
// and the other field none; clicking the empty id field moves the caret to
// where its first character will go.
TEST_F(UiScene, FocusedInputFieldShowsABlinkingCaretAfterItsText) {
  MakeCamera("Main", Color(0.15f, 0.16f, 0.2f, 1));
  m_canvasObject->AddComponent<ui::GraphicRaycaster>();
  engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
  engine::Input::ResetForTests();
  auto white = SpriteOf(Solid(4, 4, Color32(255, 255, 255, 255)));
  auto field = [&](const std::string& name, Vector2 centre, const std::string& text, Color ink) {
    auto box = Image(name, centre, {240, 44}, white, Color(0.28f, 0.3f, 0.36f, 1));
    auto label = Rect(name + "-text", {0, 0}, {220, 44}, box->GetSceneObject()->Shared())->AddComponent<ui::Text>();
    label->SetFontSize(22);
    label->SetAlignment(ui::TextAnchor::MiddleLeft);
    label->SetColor(ink);
    auto input = box->GetSceneObject()->AddComponent<ui::InputField>();
    input->TextComponent = label;
    input->SetText(text);
    return input;
  };
  auto name = field("name", {0, 40}, "张三", Color(0.98f, 0.85f, 0.3f, 1));
  auto id = field("id", {0, -30}, "", Color(0.6f, 0.95f, 0.7f, 1));
  Draw();
  auto click = [&](Vector2 screen) {
    engine::Input::SetMousePosition({screen.x, screen.y, 0});
    engine::Input::SetMouseButton(0, true);
    m_engine->Step(16.0f);
    engine::Input::SetMouseButton(0, false);
    m_engine->Step(16.0f);
  };
  // Yellow ink in the strip just after the name's text, where the caret
  // stands (the text ends about 2 x 22 units into the label's left edge).
  auto caretInk = [&](const FrameBuffer& f, int y0, int y1, int x0, int x1) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) ink += f.At(x, y).r > 200 && f.At(x, y).b < 120 ? 1 : 0;
    return ink;
  };
  const int nameY0 = 120 + 40 - 12, nameY1 = 120 + 40 + 12;
  auto barIn = [&](const FrameBuffer& f) { return caretInk(f, nameY0, nameY1, 50 + 44, 50 + 50); };

  click({160, 160});
  ASSERT_TRUE(name->IsFocused());
  EXPECT_TRUE(name->CaretShown());
  EXPECT_FALSE(id->CaretShown());
  const FrameBuffer& on = Draw();
  EXPECT_GT(barIn(on), 15);
  ExpectGolden(on, "ui_caret_name", 8);

  // 0.5 s after the focus the caret is off for 0.5 s, then on again.
  for (int i = 0; i < 30; ++i) m_engine->Step(16.0f);
  EXPECT_FALSE(name->CaretShown());
  EXPECT_EQ(barIn(Draw()), 0);
  for (int i = 0; i < 31; ++i) m_engine->Step(16.0f);
  EXPECT_TRUE(name->CaretShown());
  EXPECT_GT(barIn(Draw()), 15);

  click({160, 90});
  EXPECT_FALSE(name->IsFocused());
  ASSERT_TRUE(id->IsFocused());
  const FrameBuffer& moved = Draw();
  EXPECT_EQ(barIn(moved), 0);
  ExpectGolden(moved, "ui_caret_id", 8);
}

TEST_F(UiScene, CanvasesDrawInSortingOrderAcrossModes) {
  auto camera = MakeCamera("Main", Color(0.1f, 0.1f, 0.1f, 1));
  auto white = SpriteOf(Solid(4, 4, Color32(255, 255, 255, 255)));
  // The overlay canvas (made by the fixture) draws over everything.
  Image("overlay", {-60, 40}, {100, 100}, white, Color(0.9f, 0.3f, 0.3f, 1));

  // A camera canvas behind it, with two sorting orders.
  auto makeCameraCanvas = [&](const std::string& name, int order) {
    auto o = engine::SceneObject::CreateRect(name);
    auto c = o->AddComponent<engine::Canvas>();
    c->RenderMode = engine::RenderMode::ScreenSpaceCamera;
    c->WorldCamera = camera;
    c->PlaneDistance = 5;
    c->SortingOrder = order;
    return o;
  };
  auto high = makeCameraCanvas("high", 5);
  auto low = makeCameraCanvas("low", 1);
  auto put = [&](const std::shared_ptr<engine::SceneObject>& parent, Vector2 centre, Color color) {
    auto o = engine::SceneObject::CreateRect("img");
    auto* rt = static_cast<engine::RectTransform*>(o->GetTransform());
    rt->SetParent(parent->GetTransform(), false);
    rt->SetSizeDelta({100, 100});
    rt->SetAnchoredPosition(centre);
    auto image = o->AddComponent<ui::Image>();
    image->SetSprite(white);
    image->SetColor(color);
  };
  put(high, {-20, 10}, Color(0.3f, 0.8f, 0.4f, 1));
  put(low, {20, -20}, Color(0.3f, 0.5f, 0.95f, 1));

  // A world-space canvas in the scene, drawn by the camera like a sprite.
  auto worldObject = engine::SceneObject::CreateRect("world");
  auto worldCanvas = worldObject->AddComponent<engine::Canvas>();
  worldCanvas->RenderMode = engine::RenderMode::WorldSpace;
  worldCanvas->SortingOrder = 3;
  auto* wrt = static_cast<engine::RectTransform*>(worldObject->GetTransform());
  wrt->SetSizeDelta({100, 100});
  wrt->SetPosition({0.8f, -0.2f, 0});
  wrt->SetLocalScale({0.01f, 0.01f, 1});
  put(worldObject, {0, 0}, Color(0.95f, 0.8f, 0.2f, 1));

  const FrameBuffer& frame = Draw();
  EXPECT_EQ(frame.At(100, 160), Color32(230, 77, 77, 255));   // overlay on top
  EXPECT_EQ(frame.At(150, 125), Color32(77, 204, 102, 255));  // order 5 over order 1
  EXPECT_EQ(frame.At(225, 100), Color32(242, 204, 51, 255));  // world canvas (order 3) over order 1
  ExpectGolden(frame, "ui_canvases");
}

}  // namespace
}  // namespace render
