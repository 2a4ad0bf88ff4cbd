// The version file: one entry per platform, found by position, naming the
// content folder of the current release.
#pragma once

#include <string>
#include <vector>

struct PlatformVersion {
  std::string Platform = "Android";
  std::string AppVersion = "1.1.1";
  std::string ResVersion = "1";
  std::string ResURL = "http://192.168.1.100:8081";
  std::string AppDownloadURL = "Android";
};

struct CDNAddress {
  /// Android, iOS, Windows, macOS, WebGL, in that order.
  std::vector<PlatformVersion> platformVersions;

  /// ResURL + "/" + ResVersion of the running platform's entry. Throws
  /// std::out_of_range for a platform outside the table or a list too short
  /// for its index.
  std::string GetAddressURL() const;
};

/// The table position of the running platform, or -1 when it has none.
int PlatformVersionIndex();
