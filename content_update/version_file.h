// Publishing a content release: the version file at the root of a content
// server folder names, for every platform row, the release clients take.
#pragma once

#include <filesystem>
#include <string>

/// Writes `file` (or updates it, keeping each row's other fields) so that all
/// five platform rows name release `resVersion` under `resUrl`; a client's
/// content base URL is then resUrl + "/" + resVersion. Throws
/// std::runtime_error naming the file when it cannot be read or written.
void PublishVersionFile(const std::filesystem::path& file, const std::string& resUrl,
                        const std::string& resVersion);
