/*
 * Merges a release into the version file: the old document is loaded if there is one, its first
 * five rows get the new address and version, and the result replaces the file by a rename. Text
 * that does not parse to an object throws before anything is written, leaving the old file as it
 * was.
 */
#include "content_update/version_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

void PublishVersionFile(const std::filesystem::path& file, const std::string& resUrl,
                        const std::string& resVersion) {
  // Row order is the platform table's: Android, iOS, Windows, macOS, WebGL.
  static const char* const kPlatforms[] = {"Android", "iOS", "Windows", "OSX", "WebGL"};
  nlohmann::json document = nlohmann::json::object();
  if (std::filesystem::exists(file)) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The false turns parse exceptions off; bad text gives a discarded value instead.
    document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
      throw std::runtime_error(file.string() + ": not a version file (a JSON object expected)");
  }
  nlohmann::json& rows = document["platformVersions"];
  if (!rows.is_array()) rows = nlohmann::json::array();
  for (size_t i = 0; i < std::size(kPlatforms); ++i) {
    // Rows are matched by position, not by their Platform field: a file with two rows keeps both
    // and gains rows 2 to 4.
    if (rows.size() <= i) rows.push_back({{"Platform", kPlatforms[i]}, {"AppVersion", "1.0.0"}, {"AppDownloadURL", ""}});
    if (!rows[i].is_object()) rows[i] = nlohmann::json::object();
    rows[i]["ResURL"] = resUrl;
    rows[i]["ResVersion"] = resVersion;
  }
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << document.dump(2) << "\n";
    if (!out) throw std::runtime_error(file.string() + ": cannot be written");
  }
  // Renamed into place, so a client never reads half a version file.
  std::filesystem::rename(temporary, file);
}
