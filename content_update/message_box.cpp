/*
 * Builds the dialog from its template and routes button clicks to whatever actions the latest Show
 * supplied. Show makes an instance only when none is alive, then refills the texts, swaps the
 * actions and activates it. The listeners are attached once per instance and go through the
 * singleton, so they pick up the current actions at click time. Hide deactivates the instance but
 * keeps it and its actions for reuse.
 */
#include "content_update/message_box.h"

#include "platform/engine/instantiate.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace {

// Gives null for a missing path instead of failing, so Make can check all the parts in one place.
template <class T>
std::shared_ptr<T> ChildComponent(engine::SceneObject& root, std::string_view path) {
  engine::Transform* child = root.GetTransform()->Find(path);
  return child ? child->GetSceneObject()->GetComponent<T>() : nullptr;
}

}  // namespace

std::shared_ptr<engine::Template> MessageBox::_template() {
  static const std::shared_ptr<engine::Template> kTemplate = engine::Resources::Load<engine::Template>("MessageBox");
  return kTemplate;
}

void MessageBox::Make() {
  const auto& dialog = _template();
  if (!dialog) throw std::runtime_error("MessageBox: the built-in resource \"MessageBox\" is missing");
  dialogObject = engine::Instantiate(*dialog);
  _title = ChildComponent<ui::Text>(*dialogObject, "Title");
  _content = ChildComponent<ui::Text>(*dialogObject, "Content/Text");
  _textOk = ChildComponent<ui::Text>(*dialogObject, "Buttons/Ok/Text");
  _textNo = ChildComponent<ui::Text>(*dialogObject, "Buttons/No/Text");
  auto ok = ChildComponent<ui::Button>(*dialogObject, "Buttons/Ok");
  auto no = ChildComponent<ui::Button>(*dialogObject, "Buttons/No");
  if (!_title || !_content || !_textOk || !_textNo || !ok || !no)
    throw std::runtime_error("MessageBox: the template lacks Title, Content/Text or a button with its Text");
  // The singleton outlives every dialog instance, so the listeners may call it.
  ok->OnClick.AddListener([] { MessageBox::Instance().OnClickOk(); });
  no->OnClick.AddListener([] { MessageBox::Instance().OnClickNo(); });
  // Held weakly, so the box does not keep the buttons of a destroyed dialog alive.
  m_ok = ok;
  m_no = no;
}

void MessageBox::Show(const std::string& title, const std::string& content, const std::string& ok,
                      const std::string& no, std::function<void()> onOk, std::function<void()> onNo) {
  MessageBox& box = Instance();
  // A dialog destroyed with its scene leaves a non-null pointer behind, so liveness is tested, not
  // null. The object's name is set only here and keeps the first title on later calls.
  if (!engine::Alive(box.dialogObject)) {
    box.Make();
    box.dialogObject->SetName(title);
  }
  box._title->SetText(title);
  box._content->SetText(content);
  box._textOk->SetText(ok);
  box._textNo->SetText(no);
  box._visible = true;
  box._OnClickOK = std::move(onOk);
  box._OnClickNO = std::move(onNo);
  // Activated last, so the dialog never appears with the previous call's texts or actions.
  box.dialogObject->SetActive(true);
}

void MessageBox::Hide() {
  MessageBox& box = Instance();
  if (engine::Alive(box.dialogObject)) box.dialogObject->SetActive(false);
  box._visible = false;
}

void MessageBox::OnClickOk() {
  // An empty action is allowed and makes the click do nothing; calling an empty std::function
  // would throw.
  if (_OnClickOK) _OnClickOK();
}

void MessageBox::OnClickNo() {
  if (_OnClickNO) _OnClickNO();
}

std::shared_ptr<ui::Button> MessageBox::OkButton() const { return m_ok.lock(); }
std::shared_ptr<ui::Button> MessageBox::NoButton() const { return m_no.lock(); }
