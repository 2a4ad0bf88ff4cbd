#include "platform/content/detail/bundle_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using content::detail::BundleReader;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class BundleReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("quill-bundle-reader-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // A bundle of one entry, stored or deflated, as the content build writes it.
  fs::path Bundle(const std::string& entry, const std::string& data, bool deflate) {
    const fs::path file = m_dir / "b.zip";
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(zip, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    EXPECT_EQ(zip_close(zip), 0);
    return file;
  }

  // Rewrites the uncompressed size in the local and the central header: an
  // archive that claims what it does not hold.
  static void ClaimSize(const fs::path& file, uint32_t size) {
    std::string bytes = ReadAll(file);
    auto put = [&](size_t at) { std::memcpy(bytes.data() + at, &size, 4); };
    put(22);  // local file header
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    put(central + 24);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }

  static std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static std::string ErrorOf(const fs::path& bundle, const std::string& entry) {
    BundleReader reader;
    try {
      reader.Read(bundle, entry);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

  fs::path m_dir;
};

TEST_F(BundleReaderTest, StreamsEntriesLargerThanOnePiece) {
  std::string data(300 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 977);
  for (bool deflate : {false, true}) {
    BundleReader reader;
    const std::vector<std::uint8_t> bytes = reader.Read(Bundle("big.bytes", data, deflate), "big.bytes");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data) << deflate;
    reader.CloseAll();
  }
}

// A tiny archive may claim any size: the claim is held to what its
// compression can produce and to a cap before anything is allocated, and
// the error names the bundle, the entry and the cause.
TEST_F(BundleReaderTest, ClaimedSizesAreBoundedAndRefusalsSayWhy) {
  struct Case {
    const char* What;
    bool Deflate;
    uint32_t Claim;
    const char* Cause;
  };
  const Case kCases[] = {
      {"2 GiB from a few deflated bytes", true, 0x80000000u, "more than deflate can produce"},
      {"stored entry longer than it holds", false, 4096, "claims 4096 bytes but holds 5"},
      // libzip or the reader finds this one; either way with a cause.
      {"deflated entry shorter than it claims", true, 6, ": "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    const fs::path bundle = Bundle("Data/a.txt", "hello", c.Deflate);
    ClaimSize(bundle, c.Claim);
    EXPECT_THAT(ErrorOf(bundle, "Data/a.txt"),
                AllOf(HasSubstr("\"Data/a.txt\""), HasSubstr("bundle b.zip"), HasSubstr(c.Cause),
                      Not(HasSubstr("No error"))));
  }
}

}  // namespace
