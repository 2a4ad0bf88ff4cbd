/*
 * Runs the publisher against a scratch folder: a first release, a hand edit of one row, a second
 * release, then a file of the wrong shape. The result is read back through CDNAddress, so the
 * written field names are checked against what that type reads.
 */
#include "content_update/version_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "content_update/cdn_address.h"
#include "platform/engine/application.h"
#include "platform/engine/json_utility.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(VersionFile, PublishingANewReleaseSwitchesEveryRowAndKeepsTheirOtherFields) {
  const fs::path dir = fs::temp_directory_path() / ("quill_version_" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, so the first publish starts
  // without a file.
  fs::remove_all(dir);
  const fs::path file = dir / "Version.txt";
  PublishVersionFile(file, "http://cdn.example:8081", "1");
  {
    // Only the first match is replaced, which is the Android row. The pattern depends on the
    // writer's spacing after the colon.
    std::string text = Read(file);
    const std::string from = "\"AppVersion\": \"1.0.0\"";
    text.replace(text.find(from), from.size(), "\"AppVersion\": \"2.3.4\"");
    std::ofstream(file) << text;
  }
  PublishVersionFile(file, "http://cdn.example:8081", "2");

  const auto address = engine::JsonUtility::FromJson<CDNAddress>(Read(file));
  ASSERT_EQ(address.platformVersions.size(), 5u);
  const char* platforms[] = {"Android", "iOS", "Windows", "OSX", "WebGL"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(address.platformVersions[i].Platform, platforms[i]);
    EXPECT_EQ(address.platformVersions[i].ResVersion, "2");
  }
  EXPECT_EQ(address.platformVersions[0].AppVersion, "2.3.4");
  engine::Application::SetPlatform(engine::Platform::Android);
  EXPECT_EQ(address.GetAddressURL(), "http://cdn.example:8081/2");
  engine::Application::SetPlatform(engine::Platform::LinuxPlayer);

  // Valid JSON but not an object, so it parses and is refused by the shape check.
  std::ofstream(file) << "[1, 2]";
  EXPECT_THROW(PublishVersionFile(file, "http://x", "3"), std::runtime_error);
  fs::remove_all(dir);
}

}  // namespace
