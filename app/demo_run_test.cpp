// The demo game end to end, as a player meets it: `quillhost run` builds and
// serves the content, updates, launches the scripts and lets the scripted
// player play a fixed step of game time per frame until the game quits. The
// test reads what the run shows (its summary, its log, the telemetry the
// local data server accepted) and looks at the screenshots of the update,
// the lobby, the battle and the result (app/golden; failures leave theirs in
// <build>/golden-out). A second run in the same folder finds the content
// current and the settings saved. The pictures show the demo's own content
// (the update question names its size): after changing the demo, look at
// the new pictures and take them with QUILL_UPDATE_GOLDEN=1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/frame_buffer.h"
#include "platform/render/golden.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct RunResult {
  int Status = -1;
  std::string Output;
  /// The summary's lines by their label ("downloads", "telemetry", ...).
  std::map<std::string, std::string> Summary;
};

RunResult RunDemo(const fs::path& work, const fs::path& shots) {
  // The game quits when the player is done; the frame cap is only a safety
  // net, wide because frames spin fast while the download runs on the real
  // clock.
  const std::string command = std::string(QUILLHOST_EXE) + " run --frames 30000 --step-ms 16.6667 --screen 270x480" +
                              " --work " + work.string() + " --screenshot update,lobby,battle,result" +
                              " --screenshot-dir " + shots.string() + " 2>&1";
  RunResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.Output += buffer;
  const int status = ::pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(result.Output.substr(std::min(result.Output.find("---- summary ----"), result.Output.size())));
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) result.Summary[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return result;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

/// "name 3, other 1" → {name: 3, other: 1}
std::map<std::string, int> Counts(const std::string& list) {
  std::map<std::string, int> counts;
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    const size_t space = item.rfind(' ');
    if (space == std::string::npos) continue;
    counts[item.substr(item.find_first_not_of(' '), space - item.find_first_not_of(' '))] = std::stoi(item.substr(space));
  }
  return counts;
}

void ExpectLooksLikeGolden(const fs::path& shot, const std::string& name) {
  render::FrameBuffer frame;
  const std::string png = ReadFile(shot);
  ASSERT_TRUE(frame.LoadPNG(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()))) << shot;
  const render::GoldenResult result =
      render::CompareWithGolden(frame, std::string(QUILL_SOURCE_DIR) + "/app/golden/" + name + ".png",
                                std::string(QUILL_BINARY_DIR) + "/golden-out", 24);
  EXPECT_TRUE(result.Matches) << name << ": " << result.Message;
}

class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("quill_demo_run_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }
  fs::path m_root;
};

TEST_F(DemoRun, UpdatesPlaysEveryServiceAndComesBackCurrent) {
  RunResult first = RunDemo(m_root / "work", m_root / "shots");
  ASSERT_EQ(first.Status, 0) << first.Output;
  ASSERT_FALSE(first.Summary.empty()) << first.Output;

  // The update happened, with the player's answer to the size question.
  EXPECT_THAT(first.Output, HasSubstr("是否下载"));
  EXPECT_THAT(first.Output, HasSubstr("进入游戏"));
  EXPECT_THAT(first.Summary["downloads"], Not(HasSubstr("0 bundles")));
  // The player went all the way: lobby, battle, result, lobby, quit.
  EXPECT_EQ(first.Summary["player"], "done");
  EXPECT_THAT(first.Summary["frames"], HasSubstr("(the game quit)"));
  const std::string events = first.Summary["game events"];
  for (const char* flow : {"screen lobby, login 0, profile 0, identity passed, ad 100", "shop ", "tab settings, tab shop",
                           "screen battle", "screen result", "battle ", "quit"})
    EXPECT_THAT(events, HasSubstr(flow));

  // Every service of the game was called.
  const std::map<std::string, int> used = Counts(first.Summary["services used"]);
  for (const char* service :
       {"TapSdkMgr", "VerifiedSDK", "RewardAdMgr", "TXTReadManager", "JsonMapper", "BindableProperty", "PersistentFile",
        "SceneMgr", "AStarUtil", "EntityBase", "AssetCenter.AddressMgr", "AssetCenter.AddressReferenceMgr",
        "EffectManager", "EffectCameraRoot", "UIHudLabel", "UIOutlet", "TimeMgr", "MessageSend", "DynamicAtlasMgr",
        "LogMgr", "ZRRBIManager", "UIRoot", "RectTransformTool", "M_VerticalScrollRect", "UJoystickAxis",
        "UButtonPointer", "M_BloodImage", "UITabBar", "UIEventListener"}) {
    const auto it = used.find(service);
    EXPECT_TRUE(it != used.end() && it->second > 0) << service << " unused: " << first.Summary["services used"];
  }

  // The telemetry records reached the local data server, every one with a
  // token it accepted, and its file holds one line for each.
  EXPECT_THAT(first.Summary["telemetry"], HasSubstr(" 0 rejected"));
  for (const char* module : {"login", "rolebuild", "advertise", "pvefight", "playerHeart"})
    EXPECT_THAT(first.Summary["telemetry"], HasSubstr(module));
  EXPECT_EQ(Count(first.Summary["telemetry"], "pvefight"), 2);  // stage entered and left
  const int accepted = std::stoi(first.Summary["telemetry"]);
  EXPECT_GE(accepted, 5);
  EXPECT_EQ(Count(ReadFile(m_root / "work/telemetry-records.txt"), "\n"), accepted);
  EXPECT_EQ(first.Summary["identity checks"], "1");

  // No error and no script's warning or error with its stack trace.
  const std::string log = ReadFile(m_root / "work/run.log");
  EXPECT_THAT(log, Not(HasSubstr("[error]")));
  EXPECT_THAT(log, Not(HasSubstr("[warning]")));
  EXPECT_EQ(first.Summary["errors logged"], "0");

  // What the player saw.
  EXPECT_EQ(first.Summary["screenshots"], "4 written");
  for (const char* moment : {"update", "lobby", "battle", "result"})
    ExpectLooksLikeGolden(m_root / "shots" / (std::string(moment) + ".png"), moment);

  // Again in the same folder: nothing to download, the saved settings back.
  RunResult second = RunDemo(m_root / "work", m_root / "shots2");
  ASSERT_EQ(second.Status, 0) << second.Output;
  EXPECT_THAT(second.Output, HasSubstr("没有检测到更新 - 无需下载"));
  EXPECT_THAT(second.Output, Not(HasSubstr("是否下载")));
  EXPECT_THAT(second.Summary["downloads"], HasSubstr("0 bundles"));
  EXPECT_THAT(second.Output, HasSubstr("demo: settings restored: sound false"));
  EXPECT_THAT(second.Output, Not(HasSubstr("demo: settings restored: sound false, gold 0,")));
  EXPECT_EQ(second.Summary["player"], "done");
}

}  // namespace
