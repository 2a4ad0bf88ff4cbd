/*
 * Checks graphics from setter to drawn mesh: a change queues a graphic, a frame rebuilds it, and
 * the tests read the resulting vertices, layouts and rebuild counters. Each test builds its
 * objects in the fixture's world and calls Frame() wherever it needs the rebuild step to have run.
 * Shape tests compare meshes with areas and coordinates worked out by hand, while recolouring
 * tests compare a re-tinted mesh with an earlier or freshly made one. The queue tests hold the
 * rule that unchanged graphics cost nothing and that a changed one is queued once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/font.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture.h"
#include "platform/reflect/reflect.h"
#include "platform/ui/ui_test_support.h"

namespace ui {
namespace {

using engine::Vector2;

class Graphics : public testing::UIWorld {};

// The queue the registry hands out by name, as diagnostics read it.
std::shared_ptr<CanvasElementQueue> QueueByName(const char* name) {
  // Only EXPECT checks are possible in this helper, since the ASSERT macros return without a value
  // and so need a void function.
  const reflect::TypeInfo* type = reflect::FindType("Engine.CanvasUpdateRegistry");
  EXPECT_NE(type, nullptr);
  reflect::Value registry = type->FindProperty("Instance")->Get();
  const reflect::FieldInfo* field = type->FindField(name, reflect::Binding::Instance | reflect::Binding::NonPublic);
  EXPECT_NE(field, nullptr);
  return field->Get(registry).AsObject<CanvasElementQueue>();
}

TEST_F(Graphics, RebuildQueuesFillOnChangeEmptyInTheRebuildStepAndStayEmptyWithoutChange) {
  // The queues are fetched before any element exists, so the counts below come from the panel and
  // image made here.
  auto layoutQueue = QueueByName("m_LayoutRebuildQueue");
  auto graphicQueue = QueueByName("m_GraphicRebuildQueue");
  ASSERT_TRUE(layoutQueue && graphicQueue);
  auto panel = Rect("Panel", {0, 0}, {200, 100});
  panel->AddComponent<VerticalLayoutGroup>();
  auto image = Rect("Image", {0, 0}, {50, 50}, panel)->AddComponent<Image>();
  EXPECT_EQ(graphicQueue->Count(), 1);
  // The image asked for a layout, but the entry is the panel's: a request goes to the layout root
  // above, and so several children would share it.
  EXPECT_EQ(layoutQueue->Count(), 1);  // the group above the image
  EXPECT_EQ(layoutQueue->Get(0)->ElementTransform(), panel->GetTransform());

  auto& registry = CanvasUpdateRegistry::Instance();
  // The registry's counters only make sense as differences, so they are read before the frame and
  // compared after it.
  auto layouts = registry.LayoutRebuilds(), graphics = registry.GraphicRebuilds();
  std::uint32_t mesh = image->MeshVersion();
  Frame();
  EXPECT_EQ(graphicQueue->Count(), 0);
  EXPECT_EQ(layoutQueue->Count(), 0);
  EXPECT_EQ(registry.LayoutRebuilds(), layouts + 1);
  // The group widens the image from 50 to 200 in this frame, so the test asks only that the mesh
  // was rebuilt, not how often.
  EXPECT_GT(image->MeshVersion(), mesh);
  EXPECT_EQ(RT(image->SharedSceneObject()).GetRect().width, 200);  // laid out by the group

  // Nothing changed: no work at all.
  layouts = registry.LayoutRebuilds();
  graphics = registry.GraphicRebuilds();
  mesh = image->MeshVersion();
  // Two frames, so that work put off by the first would still show in the second.
  Frame();
  Frame();
  EXPECT_EQ(registry.LayoutRebuilds(), layouts);
  EXPECT_EQ(registry.GraphicRebuilds(), graphics);
  EXPECT_EQ(image->MeshVersion(), mesh);

  // Setting the same value again is no change; a new value queues once.
  image->SetColor(engine::Color::White);
  EXPECT_EQ(graphicQueue->Count(), 0);
  image->SetColor(engine::Color::Red);
  // The colour marks one flag and the fill amount another, yet both lead to a single queue entry
  // and, after the frame, to a single new mesh version.
  image->SetFillAmount(0.5f);
  EXPECT_EQ(graphicQueue->Count(), 1);
  Frame();
  EXPECT_EQ(image->MeshVersion(), mesh + 1);

  // A destroyed element leaves the queue.
  image->SetColor(engine::Color::Blue);
  // The queue must be empty straight after the destruction, with no frame between, or a rebuild
  // could meet a dead element.
  engine::DestroyImmediate(image->SharedSceneObject());
  EXPECT_EQ(graphicQueue->Count(), 0);
}

// Area of a mesh as a share of the rect, and its extent.
struct Coverage {
  float Share;
  float XMin, XMax, YMin, YMax;
};
// Adds up triangle areas without regard to winding, so overlapping triangles would count twice and
// show as too large a share. A 25 x 100 strip in a 100 x 100 rect gives 1250 + 1250 = 2500, a
// share of 0.25. The rect must have an area, since the sum is divided by it.
Coverage Cover(const UIMesh& mesh, engine::Rect r) {
  // The extent starts inside out, so the first vertex sets all four limits and an empty mesh keeps
  // these values.
  Coverage c{0, 1e9f, -1e9f, 1e9f, -1e9f};
  // Written as i + 2 < size because size() is unsigned: size() - 2 would wrap round for an empty
  // mesh.
  for (std::size_t i = 0; i + 2 < mesh.Vertices.size(); i += 3) {
    auto a = mesh.Vertices[i].Position, b = mesh.Vertices[i + 1].Position, d = mesh.Vertices[i + 2].Position;
    c.Share += std::fabs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) * 0.5f;
  }
  for (const auto& v : mesh.Vertices) {
    c.XMin = std::min(c.XMin, v.Position.x);
    c.XMax = std::max(c.XMax, v.Position.x);
    c.YMin = std::min(c.YMin, v.Position.y);
    c.YMax = std::max(c.YMax, v.Position.y);
  }
  c.Share /= r.width * r.height;
  return c;
}

TEST_F(Graphics, FilledImagesCoverTheirFillAmount) {
  struct Case {
    Image::FillMethod Method;
    int Origin;
    bool Clockwise;
    float Amount;
    Coverage Expected;  // share, and the extent in the 100 x 100 rect around its centre
  };
  using M = Image::FillMethod;
  // The extents follow from the fill geometry. A horizontal fill of 0.25 from origin 1 covers 0.75
  // to 1 of the width, which is x 25 to 50. A Radial360 fill of 0.125 sweeps 45 degrees from the
  // bottom midpoint to the bottom-left corner: one triangle of 50 x 50 / 2 = 1250, or 0.125 of the
  // rect.
  const Case kCases[] = {
      {M::Horizontal, 0, true, 0.25f, {0.25f, -50, -25, -50, 50}},
      {M::Horizontal, 1, true, 0.25f, {0.25f, 25, 50, -50, 50}},
      {M::Vertical, 1, true, 0.5f, {0.5f, -50, 50, 0, 50}},
      {M::Vertical, 0, true, 1.0f, {1.0f, -50, 50, -50, 50}},
      {M::Radial360, 0, true, 0.5f, {0.5f, -50, 0, -50, 50}},   // from the bottom, clockwise: the left half
      {M::Radial360, 0, false, 0.5f, {0.5f, 0, 50, -50, 50}},   // anticlockwise: the right half
      {M::Radial360, 2, true, 0.25f, {0.25f, 0, 50, 0, 50}},    // from the top: the upper right quarter
      {M::Radial360, 0, true, 0.125f, {0.125f, -50, 0, -50, 0}},
      {M::Radial90, 0, true, 0.5f, {0.5f, -50, 50, -50, 50}},   // the triangle over the diagonal
      {M::Radial180, 0, true, 0.5f, {0.5f, -50, 0, -50, 50}},
      {M::Horizontal, 0, true, 0.0f, {0.0f, 1e9f, -1e9f, 1e9f, -1e9f}},
  };
  auto texture = std::make_shared<engine::Texture2D>(8, 8);
  auto sprite = engine::Sprite::Create(texture, {0, 0, 8, 8});
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.Method) << " origin " << c.Origin << " amount " << c.Amount);
    auto image = Rect("Fill", {0, 0}, {100, 100})->AddComponent<Image>();
    // Without a sprite the image draws a plain quad whatever its type, and the fill settings would
    // have no effect.
    image->SetSprite(sprite);
    image->SetType(Image::Type::Filled);
    // The method must be set before the origin, because changing the method puts the origin back
    // to 0.
    image->SetFillMethod(c.Method);
    image->SetFillOrigin(c.Origin);
    image->SetFillClockwise(c.Clockwise);
    image->SetFillAmount(c.Amount);
    Frame();
    Coverage got = Cover(image->Mesh(), RT(image->SharedSceneObject()).GetRect());
    EXPECT_NEAR(got.Share, c.Expected.Share, 1e-4f);
    // An empty mesh has no extent, so for a zero amount only the share is compared.
    if (c.Amount > 0) {
      EXPECT_NEAR(got.XMin, c.Expected.XMin, 1e-3f);
      EXPECT_NEAR(got.XMax, c.Expected.XMax, 1e-3f);
      EXPECT_NEAR(got.YMin, c.Expected.YMin, 1e-3f);
      EXPECT_NEAR(got.YMax, c.Expected.YMax, 1e-3f);
    }
    engine::DestroyImmediate(image->SharedSceneObject());
  }
  EXPECT_EQ((Image().FillAmount()), 1.0f);
}

TEST_F(Graphics, SlicedImageKeepsItsBordersAndPreserveAspectFitsTheSprite) {
  auto texture = std::make_shared<engine::Texture2D>(40, 20);
  auto sprite = engine::Sprite::Create(texture, {0, 0, 40, 20});
  // The border is in sprite pixels, in the order left, bottom, right, top.
  sprite->Border = {10, 5, 10, 5};
  auto image = Rect("Sliced", {0, 0}, {200, 100})->AddComponent<Image>();
  image->SetSprite(sprite);
  image->SetType(Image::Type::Sliced);
  Frame();
  // Three columns by three rows, each cell two triangles of three vertices: 54 in all, with no
  // cell dropped for being empty.
  EXPECT_EQ(image->Mesh().Vertices.size(), 9u * 6u);
  // The bottom-left corner piece stays 10 x 5 units whatever the size.
  const auto& v = image->Mesh().Vertices;
  // The first quad is the bottom-left cell, and its first three vertices are its bottom-left,
  // top-left and top-right corners. The rect runs from -100 and -50, so borders of 10 and 5 end at
  // -90 and -45. The texture coordinate there is 10 / 40 = 0.25.
  EXPECT_EQ(v[0].Position.x, -100);
  EXPECT_EQ(v[1].Position.y, -45);
  EXPECT_EQ(v[2].Position.x, -90);
  EXPECT_NEAR(v[2].UV.x, 0.25f, 1e-6f);
  // The minimum is the two side borders, 10 + 10; the preferred width is the sprite's full 40.
  EXPECT_FLOAT_EQ(image->MinWidth(), 20);
  EXPECT_FLOAT_EQ(image->PreferredWidth(), 40);

  // The aspect is kept only for simple and filled images, so the type has to change first.
  image->SetType(Image::Type::Simple);
  image->SetPreserveAspect(true);
  RT(image->SharedSceneObject()).SetSizeDelta({100, 100});
  // The 2:1 sprite in a square of 100 gets a height of 50, and the spare 50 is split by the
  // centred pivot, moving y from -50 to -25. No frame is needed, as the rect is worked out when
  // asked for.
  EXPECT_EQ(image->DrawingRect(), (engine::Rect{-50, -25, 100, 50}));
}

TEST_F(Graphics, RawImageDrawsItsUvRect) {
  auto raw = Rect("Raw", {0, 0}, {100, 50})->AddComponent<RawImage>();
  raw->SetTexture(std::make_shared<engine::Texture2D>(64, 32));
  raw->SetUvRect({0, 0, 0.25f, 1});
  Frame();
  const auto& v = raw->Mesh().Vertices;
  ASSERT_EQ(v.size(), 6u);
  // Vertex 2 is the quad's top-right corner, so it carries the far end of the uv rect.
  EXPECT_EQ(v[2].UV, (Vector2{0.25f, 1}));
  raw->SetNativeSize();
  // The native size counts only the part of the texture shown: 64 x 0.25 = 16 by 32 x 1 = 32.
  EXPECT_EQ(RT(raw->SharedSceneObject()).SizeDelta(), (Vector2{16, 32}));
}

TEST_F(Graphics, TextRunsColoursWrapsAlignsAndMeasures) {
  auto text = Rect("Label", {0, 0}, {100, 40})->AddComponent<Text>();
  text->SetFontSize(20);
  text->SetColor({0.5f, 0.5f, 0.5f, 0.5f});
  text->SetText("a<color=#ff0000>bc</color>d");
  std::vector<TextRun> runs = text->ParseRuns();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].Text, "bc");
  EXPECT_EQ(runs[1].Color, (engine::Color{1, 0, 0, 0.5f}));  // the tag's colour, the label's alpha
  EXPECT_EQ(runs[2].Color, (engine::Color{0.5f, 0.5f, 0.5f, 0.5f}));
  text->SetSupportRichText(false);
  // With rich text off the tags are ordinary characters, so nothing splits the string.
  EXPECT_EQ(text->ParseRuns().size(), 1u);
  text->SetSupportRichText(true);
  text->SetText("<color=#zz>x</color><b>y");  // a malformed tag stays text
  EXPECT_EQ(text->ParseRuns()[0].Text, "<color=#zz>x");

  // Sizes come from the font's own measures.
  const float size = 20;
  // Expected widths are measured with the same font code, so the test does not depend on which
  // font is in use.
  auto width = [&](const char* s) { return engine::Font::LineWidth(s, size); };
  text->SetText("\xe4\xb8\xad\xe6\x96\x87 ab");
  EXPECT_NEAR(text->PreferredWidth(), width("\xe4\xb8\xad\xe6\x96\x87 ab"), 0.5f);
  float lineHeight = text->EffectiveFont().LineHeight(size);
  EXPECT_FLOAT_EQ(text->PreferredHeight(), lineHeight);

  // Wrapping at word breaks, aligned centre, truncated at the rect's height:
  // the rect holds two words across and one and a half lines down.
  auto& rect = RT(text->SharedSceneObject());
  float two = width("aaaa bbbb");
  // The extra unit keeps rounding from pushing the second word to the next line. At one and a half
  // line heights only the first wrapped line fits whole.
  rect.SetSizeDelta({two + 1, lineHeight * 1.5f});
  text->SetText("aaaa bbbb cccc dddd");
  text->SetAlignment(TextAnchor::UpperCenter);
  const TextLayout& wrapped = text->Layout();
  ASSERT_EQ(wrapped.Lines.size(), 1u);
  EXPECT_EQ(wrapped.Lines[0].Runs[0].Text, "aaaa bbbb");
  EXPECT_NEAR(wrapped.Lines[0].X, -(two + 1) / 2 + 0.5f, 0.5f);  // centred: half the spare width in
  // Local y is measured from the pivot at the rect's centre, so the top edge is half of 1.5 line
  // heights.
  EXPECT_FLOAT_EQ(wrapped.Lines[0].Top, lineHeight * 0.75f);
  // The preferred height counts both wrapped lines, including the one cut off, or a layout could
  // never grow the rect to show it.
  EXPECT_FLOAT_EQ(text->PreferredHeight(), 2 * lineHeight);
  text->SetVerticalOverflow(VerticalWrapMode::Overflow);
  EXPECT_EQ(text->Layout().Lines.size(), 2u);
  EXPECT_EQ(text->Layout().Lines[1].Runs[0].Text, "cccc dddd");
  // With horizontal overflow nothing wraps, so all four words share one line.
  text->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
  EXPECT_EQ(text->Layout().Lines.size(), 1u);

  // Chinese breaks between any two characters.
  text->SetHorizontalOverflow(HorizontalWrapMode::Wrap);
  float three = width("\xe4\xb8\x80") + width("\xe4\xba\x8c") + width("\xe4\xb8\x89");
  // Room for three characters and one spare unit across, so six characters must split three and
  // three.
  rect.SetSizeDelta({three + 1, lineHeight * 3});
  text->SetText("\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad");
  ASSERT_EQ(text->Layout().Lines.size(), 2u);
  EXPECT_FLOAT_EQ(text->Layout().Lines[0].Width, three);
  EXPECT_EQ(text->Layout().Lines[1].Runs[0].Text, "\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad");
}

// What a renderer reads of a text, for comparing two of them.
void ExpectSameDrawing(const Text& a, const Text& b) {
  const TextLayout& la = a.Layout();
  const TextLayout& lb = b.Layout();
  ASSERT_EQ(la.Lines.size(), lb.Lines.size());
  for (std::size_t l = 0; l < la.Lines.size(); ++l) {
    ASSERT_EQ(la.Lines[l].Runs.size(), lb.Lines[l].Runs.size()) << "line " << l;
    for (std::size_t r = 0; r < la.Lines[l].Runs.size(); ++r) {
      const TextRun& x = la.Lines[l].Runs[r];
      const TextRun& y = lb.Lines[l].Runs[r];
      EXPECT_EQ(x.Text, y.Text);
      EXPECT_EQ(x.X, y.X);
      EXPECT_EQ(x.Width, y.Width);
      EXPECT_TRUE(x.Color == y.Color) << x.Text;
    }
  }
  const auto& va = a.Mesh().Vertices;
  const auto& vb = b.Mesh().Vertices;
  ASSERT_EQ(va.size(), vb.size());
  for (std::size_t i = 0; i < va.size(); ++i) {
    EXPECT_EQ(va[i].Position, vb[i].Position) << "vertex " << i;
    EXPECT_TRUE(va[i].Color == vb[i].Color) << "vertex " << i;
  }
}

// A change of colour alone re-tints the laid-out text; whatever the colour
// does to the runs (a fade, a draw colour that now equals a tag's and joins
// its run, one that parts them again), the text reads and draws as one made
// with that colour from the start.
TEST_F(Graphics, TextRecolouredDrawsAsTextMadeInThatColour) {
  auto make = [&](const char* name, const std::string& text, const engine::Color& color) {
    // The narrow rect makes the longer text wrap, so recolouring is also tried across lines.
    auto t = Rect(name, {0, 0}, {60, 80})->AddComponent<Text>();
    t->SetFontSize(20);
    t->SetColor(color);
    t->SetText(text);
    return t;
  };
  struct Case {
    const char* Text;
    engine::Color From, To;
  };
  const engine::Color half{1, 1, 1, 0.5f};
  // Each case changes the label's colour only. The tagged text starts as three runs under white
  // and joins into one under red, since the label then equals the tag. The last case's two tags
  // share one red and differ only in alpha.
  const Case cases[] = {
      {"+37", engine::Color::White, half},
      {"wrapped over two lines", engine::Color::White, engine::Color::Clear},
      {"a<color=#ff0000>bc</color>d", engine::Color::White, half},
      {"a<color=#ff0000>bc</color>d", engine::Color::White, engine::Color::Red},  // one run now
      {"a<color=#ff0000>bc</color>d", engine::Color::Red, engine::Color::Green},  // three again
      {"<color=#ff000080>x</color><color=#ff0000>y</color>", engine::Color::White, engine::Color::Clear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    auto faded = make("Faded", c.Text, c.From);
    Frame();
    const std::uint32_t mesh = faded->MeshVersion();
    faded->SetColor(c.To);
    // These two flags show that the change took the re-tint path; a dirty vertex flag would
    // populate the mesh again and the test would prove nothing about recolouring.
    EXPECT_FALSE(faded->VerticesDirty());
    EXPECT_TRUE(faded->ColorDirty());
    Frame();
    // A re-tint still raises the version, since a renderer comparing versions has to notice new
    // vertex colours.
    EXPECT_EQ(faded->MeshVersion(), mesh + 1);
    auto fresh = make("Fresh", c.Text, c.To);
    Frame();
    ExpectSameDrawing(*faded, *fresh);
    engine::DestroyImmediate(faded->SharedSceneObject());
    engine::DestroyImmediate(fresh->SharedSceneObject());
  }
}

TEST_F(Graphics, ImageRecolouredKeepsItsShape) {
  auto image = Rect("Image", {0, 0}, {40, 40})->AddComponent<Image>();
  image->SetSprite(engine::Sprite::Create(std::make_shared<engine::Texture2D>(8, 8), {0, 0, 8, 8}));
  image->SetType(Image::Type::Filled);
  image->SetFillMethod(Image::FillMethod::Radial360);
  image->SetFillAmount(0.3f);
  Frame();
  // A copy, not a reference: Mesh() returns the live mesh, which the next frame changes in place.
  const std::vector<UIVertex> before = image->Mesh().Vertices;
  ASSERT_FALSE(before.empty());
  // The tint and the colour multiply per channel: (1, 0, 0, 0.5) times (0.5, 0.5, 1, 1) gives the
  // (0.5, 0, 0, 0.5) expected below. The last argument lets the tint's alpha through.
  image->CrossFadeColor({1, 0, 0, 0.5f}, 0, true, true);
  image->SetColor({0.5f, 0.5f, 1, 1});
  Frame();
  const auto& after = image->Mesh().Vertices;
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].Position, before[i].Position);
    EXPECT_EQ(after[i].UV, before[i].UV);
    EXPECT_TRUE(after[i].Color == (engine::Color{0.5f, 0, 0, 0.5f}));
  }
}

// Hundreds of graphics queue in a frame: each is in the queue once, leaves
// it when disabled and comes back when it changes again.
TEST_F(Graphics, GraphicQueuesOnceLeavesWhenDisabledAndQueuesAgain) {
  const auto& queue = CanvasUpdateRegistry::Instance().GraphicQueue();
  std::vector<std::shared_ptr<Image>> images;
  for (int i = 0; i < 300; ++i) images.push_back(Rect("Image", {0, 0}, {4, 4})->AddComponent<Image>());
  Frame();
  ASSERT_EQ(queue.Count(), 0);
  // The alpha differs between rounds, 0.5 and then 0.6, so the second round is a real change to
  // graphics already queued.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 300; ++i) images[static_cast<std::size_t>(i)]->SetColor({1, 1, 1, 0.5f + 0.1f * static_cast<float>(round)});
  EXPECT_EQ(queue.Count(), 300);
  // The last image is still last, so queueing again does not reorder entries. The cast gives the
  // address of the image's ICanvasElement part, which is what the queue holds.
  EXPECT_EQ(queue.Get(299).get(), static_cast<ICanvasElement*>(images[299].get()));
  images[7]->SetEnabled(false);
  EXPECT_EQ(queue.Count(), 299);
  EXPECT_FALSE(queue.Contains(images[7].get()));
  Frame();
  EXPECT_EQ(queue.Count(), 0);
  images[7]->SetEnabled(true);  // enabling marks it dirty
  images[7]->SetColor(engine::Color::Red);
  images[8]->SetColor(engine::Color::Red);
  images[8]->SetColor(engine::Color::Blue);
  // Image 7 was marked by enabling and by its colour, and image 8 by two colours, which still
  // makes two entries.
  EXPECT_EQ(queue.Count(), 2);
  Frame();
  // The rebuild reads the colour when it runs, so the last one set wins.
  EXPECT_TRUE(images[8]->Mesh().Vertices[0].Color == engine::Color::Blue);
}

TEST_F(Graphics, ScreenSpaceCanvasCoversTheScreenAtItsScale) {
  auto image = Rect("Image", {0, 0}, {10, 10})->AddComponent<Image>();
  canvasObject->AddComponent<CanvasScaler>();
  Frame();
  auto& root = RT(canvasObject);
  EXPECT_EQ(root.SizeDelta(), (Vector2{800, 600}));
  // The root's pivot sits at the middle of the 800 x 600 screen.
  EXPECT_EQ(root.LocalPosition(), (engine::Vector3{400, 300, 0}));
  auto scaler = canvasObject->GetComponent<CanvasScaler>();
  scaler->UiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->ReferenceResolution = {400, 600};
  // A match of 0 takes the scale from the width alone; the reference height of 600 would have
  // given 1.
  scaler->MatchWidthOrHeight = 0;  // width: 800 / 400
  Frame();
  EXPECT_FLOAT_EQ(canvas->ScaleFactor, 2);
  // The size shrinks as the scale grows, so that 400 x 2 and 300 x 2 still cover the screen.
  EXPECT_EQ(root.SizeDelta(), (Vector2{400, 300}));
  EXPECT_EQ(root.LocalScale(), (engine::Vector3{2, 2, 2}));
  (void)image;
}

}  // namespace
}  // namespace ui
