// MessageBox: the host's one modal dialog (a title, a text and two buttons),
// made from the built-in "MessageBox" template on first use and reused by
// every Show until its scene goes. A click runs the button's action and
// nothing else: the action decides whether to hide. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/singleton.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/template.h"

namespace ui {
class Button;
class Text;
}  // namespace ui

class MessageBox final : public Singleton<MessageBox> {
 public:
  /// The dialog template, loaded from the built-in resources on first use.
  static std::shared_ptr<engine::Template> _template();

  std::shared_ptr<ui::Text> _content;
  std::shared_ptr<ui::Text> _textNo;
  std::shared_ptr<ui::Text> _textOk;
  std::shared_ptr<ui::Text> _title;
  bool _visible = true;
  /// The dialog instance; none before the first Show, gone with its scene.
  std::shared_ptr<engine::SceneObject> dialogObject;
  std::function<void()> _OnClickOK;
  std::function<void()> _OnClickNO;

  static void Show(const std::string& title, const std::string& content, const std::string& ok,
                   const std::string& no, std::function<void()> onOk, std::function<void()> onNo);
  static void Hide();

  void OnClickOk();
  void OnClickNo();

  /// The buttons of the current instance (null before the first Show), for
  /// a headless player that clicks them.
  std::shared_ptr<ui::Button> OkButton() const;
  std::shared_ptr<ui::Button> NoButton() const;

 private:
  friend class Singleton<MessageBox>;
  MessageBox() = default;
  void Make();

  std::weak_ptr<ui::Button> m_ok;
  std::weak_ptr<ui::Button> m_no;
};
