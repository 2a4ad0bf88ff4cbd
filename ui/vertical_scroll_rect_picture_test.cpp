// What the player sees of the recycled list mid-scroll: held after a drag
// upward, rows 1 to 4 show through the viewport's mask, the top one cut by
// the view's edge; row 0 is above the view, hidden by the mask.
// Compared with a golden picture (ui/golden; failures leave theirs in
// <build>/golden-out).
#include <gtest/gtest.h>

#include "platform/engine/camera.h"
#include "platform/render/golden.h"
#include "platform/render/renderer.h"
#include "ui/vertical_scroll_rect_test_support.h"

namespace {

class ListPicture : public list_testing::ListWorld {
 protected:
  ListPicture() {
    listWidth = 200;
    viewHeight = 300;
    rowHeight = 82;
  }
  void SetUp() override {
    ListWorld::SetUp();
    engine::Screen::SetResolution(240, 300);
    auto camera = engine::SceneObject::Create("Main Camera")->AddComponent<engine::Camera>();
    camera->Orthographic = true;
    camera->ClearFlags = engine::CameraClearFlags::SolidColor;
    camera->BackgroundColor = engine::Color(0.3f, 0.3f, 0.32f, 1);
    keep.push_back(camera->GetSceneObject()->Shared());
  }
};

TEST_F(ListPicture, MidScroll) {
  list->SetItemNum(50);
  Frame();
  // Up by 130 of which the drag threshold takes 10: 120 over the top, so
  // row 0 has left and row 1 is cut by the view's top edge.
  Drag({120, 60}, 130, 13, false);
  Frame();
  ASSERT_TRUE(list->m_Dragging);
  EXPECT_NEAR(list->FakeContentPos.y, 120.0f, 0.5f);
  // Row 0 stays in the chain above the view until the content is two
  // pitches up.
  EXPECT_EQ(list->FirstItem->dataIndex, 0);

  render::Renderer renderer;
  render::FrameBuffer frame;
  renderer.Render(frame);
  // Outside the list's 200 columns only the background shows; inside, the
  // rows' blue.
  EXPECT_EQ(frame.At(5, 150), engine::Color32(77, 77, 82, 255));
  const engine::Color32 row = frame.At(30, 150);
  EXPECT_GT(row.b, 150);
  const render::GoldenResult result =
      render::CompareWithGolden(frame, std::string(QUILL_SOURCE_DIR) + "/ui/golden/vertical_list_mid_scroll.png",
                                std::string(QUILL_BINARY_DIR) + "/golden-out", 8);
  EXPECT_TRUE(result.Matches) << result.Message;
  engine::Input::SetMouseButton(0, false);
  Frame();
}

}  // namespace
