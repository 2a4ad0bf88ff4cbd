/*
 * Runs the file helpers and the build step on real files in a temporary folder. The fixture makes
 * a fresh folder named after the test, silences the console and captures the log, so tests can
 * check both the files and the exact messages. The build test reads its result back through
 * JStream, the release path's reader.
 */
#include "host/dll_mgr.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/crypto_settings.h"
#include "host/jstream.h"
#include "platform/engine/log.h"

namespace HotDll::Core {
namespace {

class DLLMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Debug::RemoveSink(engine::Debug::Console());
    root = std::filesystem::temp_directory_path() /
           (std::string("quill_dllmgr_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted earlier run may have left under the same name.
    std::filesystem::remove_all(root);
    // ByteToFile creates no folders. This path holds the parents of both DllPath and BytesPath.
    std::filesystem::create_directories(root / "Assets/HotUpdateResources/Dll/Hidden~");
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    engine::Debug::AddSink(engine::Debug::Console());
  }
  std::filesystem::path root;
  engine::CaptureSink log;
};

TEST_F(DLLMgrTest, FileHelpersRoundTripAndFailQuietly) {
  const Bytes bytes = {0, 1, 2, 255};
  EXPECT_TRUE(DLLMgr::ByteToFile(bytes, root / "a.bin"));
  EXPECT_EQ(DLLMgr::FileToByte(root / "a.bin"), bytes);
  EXPECT_TRUE(DLLMgr::ByteToFile(Bytes{9}, root / "a.bin"));  // truncates
  EXPECT_EQ(DLLMgr::FileToByte(root / "a.bin"), Bytes{9});
  EXPECT_EQ(DLLMgr::FileToByte(root / "missing.bin"), std::nullopt);
  EXPECT_FALSE(DLLMgr::ByteToFile(bytes, root / "no/such/dir/a.bin"));
  // The failed read and write above must not log.
  EXPECT_TRUE(log.Lines().empty());

  std::filesystem::create_directories(root / "d/e");
  std::ofstream(root / "d/e/f.txt") << "x";
  DLLMgr::Delete(root / "d");
  DLLMgr::Delete(root / "a.bin");
  DLLMgr::Delete(root / "never");
  EXPECT_FALSE(std::filesystem::exists(root / "d"));
  EXPECT_FALSE(std::filesystem::exists(root / "a.bin"));
}

TEST_F(DLLMgrTest, MakeBytesWritesTheReleaseAssetUnderTheBuildKey) {
  Bytes plain(1000);
  // The pattern repeats only after 256 bytes, so neighbouring blocks differ and a misplaced one
  // would show.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(DLLMgr::ByteToFile(plain, root / DLLMgr::DllPath));
  ASSERT_TRUE(DLLMgr::MakeBytes(root));
  std::optional<Bytes> asset = DLLMgr::FileToByte(root / DLLMgr::BytesPath);
  ASSERT_TRUE(asset);
  // PKCS#7 fills the last block: 1000 is 62 * 16 + 8, so 8 bytes are added.
  EXPECT_EQ(asset->size(), 1008u);
  const std::string& key = CryptoSettings::Current().BuildKey;
  EXPECT_EQ(key.size(), 16u);
  JStream stream(std::make_shared<Bytes>(*asset), key);
  // JStream does not strip padding; asking for exactly 1000 bytes leaves the 8 padding bytes out.
  EXPECT_EQ(stream.GetBytesAt(0, 1000), plain);
}

TEST_F(DLLMgrTest, MakeBytesWithoutTheAssemblyLogsItsError) {
  EXPECT_FALSE(DLLMgr::MakeBytes(root));
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"DLL转Byte[]出错！"});
}

}  // namespace
}  // namespace HotDll::Core
