/*
 * Finds the running platform's row in the version file by position and joins its address and
 * release into one URL, throwing instead of falling back when no row fits.
 */
#include "content_update/cdn_address.h"

#include <stdexcept>

#include "platform/engine/application.h"

// The numbers are row positions, so they must follow the order of platformVersions; an editor
// shares its desktop player's row.
int PlatformVersionIndex() {
  switch (engine::Application::GetPlatform()) {
    case engine::Platform::Android: return 0;
    case engine::Platform::IPhonePlayer: return 1;
    case engine::Platform::WindowsPlayer:
    case engine::Platform::WindowsEditor: return 2;
    case engine::Platform::OSXPlayer:
    case engine::Platform::OSXEditor: return 3;
    case engine::Platform::WebPlayer: return 4;
    default: return -1;
  }
}

std::string CDNAddress::GetAddressURL() const {
  const int index = PlatformVersionIndex();
  if (index < 0)
    throw std::out_of_range("Index was outside the bounds of the array: the version file has no row for this platform");
  // Negative indexes are gone by here, so the cast cannot wrap; with three rows, index 3 throws.
  if (static_cast<size_t>(index) >= platformVersions.size())
    throw std::out_of_range("Index was outside the bounds of the array: the version file has no row " +
                            std::to_string(index) + " (" + std::to_string(platformVersions.size()) + " rows)");
  const PlatformVersion& entry = platformVersions[static_cast<size_t>(index)];
  return entry.ResURL + "/" + entry.ResVersion;
}
