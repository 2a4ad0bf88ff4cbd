/*
 * Connects the update screen's widgets to the updater. Start finds the widgets and installs the
 * callbacks, which open dialogs or store the download's size and progress; the dialogs' buttons
 * lead back into the updater through TryAgain and DownLoadClick. Update polls the updater's state
 * each frame to choose the status line. Progress moves the bar as soon as it is reported, while
 * the download text is rebuilt from the stored values about once a second.
 */
#include "content_update/updater_view.h"

#include <fmt/format.h>

#include <algorithm>

#include "content_update/message_box.h"
#include "content_update/net_format.h"
#include "content_update/updater.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace {

const char* const kVersionCheckFailed = "检测版本失败\r\n";
const char* const kRetry = "重试";
const char* const kQuit = "退出";
const char* const kOk = "确定";

void QuitApp() {
  if (auto updater = Updater::Instance.lock()) updater->Quit();
}

// An image without a sprite draws as a plain quad whatever its fill; a bar
// that the scene gives no picture fills a white one, tinted by its colour.
std::shared_ptr<engine::Sprite> WhiteSprite() {
  // Built on the first call and then shared by later callers, so a bar without a picture adds no
  // further texture.
  static const std::shared_ptr<engine::Sprite> kSprite = [] {
    auto texture = engine::Texture2D::Create(4, 4, "UpdaterView.Bar");
    std::fill(texture->RawPixels().begin(), texture->RawPixels().end(), engine::Color32(255, 255, 255, 255));
    return engine::Sprite::Create(texture, {0, 0, 4, 4}, {0.5f, 0.5f}, 100.0f);
  }();
  return kSprite;
}

}  // namespace

// Both widgets are optional: one that is not found stays null, and the code that writes to it
// checks for that. Without an Updater the method ends before any callback is set.
void UpdaterView::Start() {
  engine::Transform* self = GetTransform();
  if (engine::Transform* bar = self->Find("Bar/BarValue")) BarValue = bar->GetSceneObject()->GetComponent<ui::Image>();
  if (BarValue && !BarValue->Sprite()) BarValue->SetSprite(WhiteSprite());
  if (engine::Transform* des = self->Find("Des")) Des = des->GetSceneObject()->GetComponent<ui::Text>();

  auto updater = Updater::Instance.lock();
  if (!updater) return;
  auto view = std::static_pointer_cast<UpdaterView>(shared_from_this());
  std::weak_ptr<UpdaterView> weak = view;
  // The dialogs' actions reach the view weakly: a dialog may outlive it.
  auto retry = [weak] {
    if (auto v = weak.lock()) v->TryAgain();
  };
  // Makes one callback per title. The title is captured as a bare pointer, so it must outlive the
  // callback, as a string literal does.
  auto failure = [retry](const char* title) {
    return [retry, title](const std::string& text) {
      MessageBox::Show(title, kVersionCheckFailed + text, kRetry, kQuit, retry, QuitApp);
    };
  };
  updater->FirstAddressError = failure("Version Erro");
  updater->VerionCheckError = failure("Hash Erro");
  updater->VerionUpdateError = failure("Json Update Erro");
  updater->ResourceSize = [weak](int64_t size) {
    auto v = weak.lock();
    if (!v) return;
    // Stored before the dialog opens, because Refresh needs the total once the download runs.
    v->DataSize = size;
    MessageBox::Show("是否下载", "需要下载文件大小 ：" + NetFormat::GetDisplaySize(size), kOk, kQuit,
                     [weak] {
                       if (auto w = weak.lock()) w->DownLoadClick();
                     },
                     QuitApp);
  };
  updater->DowonloadPercent = [weak](float p) {
    auto v = weak.lock();
    if (!v) return;
    v->Progress = p;
    if (v->BarValue) v->BarValue->SetFillAmount(p);
  };
  updater->DisconnectNet = [retry] { MessageBox::Show("网络断开", "网络断开，请检测网络", kOk, kQuit, retry, QuitApp); };
  updater->ReconnectNet = [] { MessageBox::Hide(); };
}

void UpdaterView::TryAgain() {
  // Hidden before the updater is called: a dialog that the call itself opens would otherwise be
  // closed again.
  MessageBox::Hide();
  if (auto updater = Updater::Instance.lock()) updater->TryAgin();
}

void UpdaterView::DownLoadClick() {
  MessageBox::Hide();
  if (auto updater = Updater::Instance.lock()) updater->StartDownLoad();
}

void UpdaterView::SetStatus(const char* text) {
  // Only a change is written, so a steady screen does no work.
  if (Des && Des->GetText() != text) Des->SetText(text);
}

void UpdaterView::Update() {
  auto updater = Updater::Instance.lock();
  if (!updater) return;
  switch (updater->GetHotState()) {
    case HotState::Version:
    case HotState::Hash:
    case HotState::Json: SetStatus("正在进行版本检测..."); break;
    case HotState::Download:
    case HotState::StopDownload:
      timer += engine::Time::DeltaTime();
      if (timer >= 1.0f) Refresh();
      break;
    case HotState::None: SetStatus(""); break;
  }
}

// The speed is the growth since the last refresh, taken as one second's worth. With Progress 0.5,
// DataSize 1000 and lastDownload 300, done is 500 and the speed is given as 200 bytes.
void UpdaterView::Refresh() {
  // Single precision, truncated to whole bytes, as the screen always did.
  const auto done = static_cast<int64_t>(Progress * static_cast<float>(DataSize));
  if (Des)
    Des->SetText(fmt::format("下载中...{0}/{1}, 速度：{2}", NetFormat::GetDisplaySize(done),
                             NetFormat::GetDisplaySize(DataSize),
                             NetFormat::GetDisplaySpeed(static_cast<float>(done - lastDownload))));
  lastDownload = done;
  // Subtracting keeps the remainder, so refreshes do not drift: a timer at 1.02 goes on from 0.02.
  timer -= 1.0f;
}
