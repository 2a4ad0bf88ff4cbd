// The rebuild logger over the toolkit's real queues: graphics dirtied in a
// frame are named with their canvas before that frame's rebuild.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/ui/ui_test_support.h"
#include "ui/ui.h"

namespace {

std::string Line(const std::string& object, const std::string& canvas) {
  return "<color=#ff0000>" + object + "</color>的LayoutRebuild引起<color=#ff0000>" + canvas + "</color>网格重建";
}

class RebuildLogger : public ui::testing::UIWorld {
 protected:
  void SetUp() override {
    UIWorld::SetUp();
    // A panel laying out its label on the game's canvas, and the same on
    // the frame-rate canvas.
    panel = Panel("Panel", canvasObject, label, "Label");
    auto fpsCanvas = engine::SceneObject::CreateRect("DebugFps");
    fpsCanvas->AddComponent<engine::Canvas>();
    fpsPanel = Panel("FpsPanel", fpsCanvas, fps, "Fps");
    logger = engine::SceneObject::Create("Logger")->AddComponent<UIRebuildLogger>();
    Frame();  // the first rebuild of everything
  }
  std::shared_ptr<ui::Image> Panel(const std::string& name, const std::shared_ptr<engine::SceneObject>& parent,
                                   std::shared_ptr<ui::Text>& text, const std::string& textName) {
    auto object = Rect(name, {0, 0}, {200, 100}, parent);
    auto image = object->AddComponent<ui::Image>();
    object->AddComponent<ui::VerticalLayoutGroup>();
    text = Rect(textName, {0, 0}, {200, 30}, object)->AddComponent<ui::Text>();
    return image;
  }
  /// The texts one frame writes, each checked to be at error level.
  std::vector<std::string> FrameLines() {
    engine::CaptureSink log;
    Frame();
    for (const auto& line : log.Lines()) EXPECT_EQ(line.Level, engine::LogLevel::Error) << line.Text;
    return log.Texts();
  }
  using Texts = std::vector<std::string>;

  std::shared_ptr<ui::Image> panel, fpsPanel;
  std::shared_ptr<ui::Text> label, fps;
  std::shared_ptr<UIRebuildLogger> logger;
};

TEST_F(RebuildLogger, ViewsTheToolkitsQueues) {
  auto& registry = ui::CanvasUpdateRegistry::Instance();
  EXPECT_EQ(logger->m_LayoutRebuildQueue.get(), &registry.LayoutQueue());
  EXPECT_EQ(logger->m_GraphicRebuildQueue.get(), &registry.GraphicQueue());
}

TEST_F(RebuildLogger, SilentWhileOff) {
  panel->SetColor({1, 0, 0, 1});
  label->SetText("hp 90");
  EXPECT_TRUE(FrameLines().empty());
}

TEST_F(RebuildLogger, EachLineAtOnceWithTheDebugCanvasLeftOutOfTheGraphicQueue) {
  logger->m_Open = true;
  panel->SetColor({1, 0, 0, 1});
  fpsPanel->SetColor({1, 0, 0, 1});
  EXPECT_EQ(FrameLines(), Texts({Line("Panel", "Canvas")}));
  EXPECT_TRUE(FrameLines().empty()) << "the rebuild emptied the queues";

  // New texts queue their panels' layouts and their own meshes: the layout
  // queue is read first, and only the graphic queue leaves the frame-rate
  // canvas out.
  label->SetText("hp 90");
  fps->SetText("60");
  EXPECT_EQ(FrameLines(), Texts({Line("Panel", "Canvas"), Line("FpsPanel", "DebugFps"), Line("Label", "Canvas")}));
}

TEST_F(RebuildLogger, FrameModeWritesOneEntryHeadedByTheFrameCount) {
  logger->m_Open = true;
  logger->m_FrameMode = true;
  label->SetText("hp 90");
  const std::int64_t frame = engine::Time::FrameCount() + 1;
  const std::string text = "当前帧<color=#66ccff>" + std::to_string(frame) + "</color>:\n" + Line("Panel", "Canvas") +
                           "\n" + Line("Label", "Canvas") + "\n";
  EXPECT_EQ(FrameLines(), Texts({text}));
  EXPECT_TRUE(logger->sb.empty());
  EXPECT_TRUE(FrameLines().empty()) << "nothing queued, nothing written";
}

}  // namespace
