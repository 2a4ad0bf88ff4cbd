// UpdaterView: the start scene's update screen, a status line ("Des") and a
// filled bar ("Bar/BarValue"), with the dialogs the update needs. It takes
// over all seven callbacks of the scene's Updater when the scene starts.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/component.h"

namespace ui {
class Image;
class Text;
}  // namespace ui

class UpdaterView final : public engine::Behaviour {
 public:
  std::shared_ptr<ui::Text> Des;
  /// Bytes to download, as the updater last reported them.
  int64_t DataSize = 0;
  /// Seconds gathered since the last status refresh during the download.
  float timer = 0.0f;
  /// Bytes done at the last refresh.
  int64_t lastDownload = 0;
  float Progress = 0.0f;
  std::shared_ptr<ui::Image> BarValue;

  void Start() override;
  void Update() override;

  void TryAgain();
  void DownLoadClick();

 private:
  void SetStatus(const char* text);
  void Refresh();
};
