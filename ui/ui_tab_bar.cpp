#include "ui/ui_tab_bar.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/ui/button.h"

namespace {

std::shared_ptr<ui::Image> PictureOf(const UITabBar::TabInfo& tab) {
  if (engine::Alive(tab.image)) return tab.image;
  if (!engine::Alive(tab.tab)) return nullptr;
  return std::dynamic_pointer_cast<ui::Image>(tab.tab->TargetGraphic());
}

}  // namespace

UITabBar::UITabBar() = default;
UITabBar::~UITabBar() = default;

void UITabBar::SetTabs(std::vector<TabInfo> tabs) {
  UnhookAll();
  m_tabs = std::move(tabs);
  if (!m_awake) return;
  // A picture the bar had before keeps the sprite noted then: it may show
  // the selected look now.
  std::vector<OwnSprite> before = std::move(m_ownSprites);
  m_ownSprites.clear();
  KeepSelectionInRange();
  for (int i = 0; i < TabCount(); ++i) {
    TakeTab(i);
    OwnSprite& own = m_ownSprites.back();
    for (const OwnSprite& old : before)
      if (own.Picture != nullptr && old.Picture == own.Picture) own.Sprite = old.Sprite;
  }
  Show();
}

int UITabBar::AddTab(std::shared_ptr<ui::Selectable> tab, std::shared_ptr<engine::SceneObject> page) {
  m_tabs.push_back(TabInfo{std::move(tab), nullptr, nullptr, nullptr, std::move(page)});
  const int index = TabCount() - 1;
  if (m_awake) {
    KeepSelectionInRange();
    TakeTab(index);
    Show();
  }
  return index;
}

// Before the bar wakes, the index is only kept: a template may give it
// before or after the tabs it counts.
void UITabBar::SetSelectedIndex(int index) {
  if (m_awake) Select(index);
  else m_selected = index;
}

void UITabBar::KeepSelectionInRange() {
  if (m_selected < 0 || m_selected >= TabCount()) m_selected = m_tabs.empty() ? -1 : 0;
}

void UITabBar::Select(int index) { Change(index, true); }
void UITabBar::SelectWithoutNotify(int index) { Change(index, false); }

void UITabBar::Change(int index, bool notify) {
  if (index < 0 || index >= TabCount())
    throw std::out_of_range(std::string(kNoSuchTab) + std::to_string(index) + " (the bar has " +
                            std::to_string(TabCount()) + ")");
  if (index == m_selected) return;
  m_selected = index;
  Show();
  // A page's hooks may have replaced the tabs meanwhile; then this change
  // is over before anyone hears of it.
  if (!notify || !OnTabChanged || m_selected != index) return;
  // The callback may destroy the bar or replace its tabs: it runs last, on
  // a copy of itself.
  const TabChanged callback = OnTabChanged;
  callback(index);
}

void UITabBar::SetNormalColor(const engine::Color& color) {
  m_normalColor = color;
  if (m_awake) Show();
}

void UITabBar::SetSelectedColor(const engine::Color& color) {
  m_selectedColor = color;
  if (m_awake) Show();
}

// Template members are in place before Awake, so the tabs a template gives
// are hooked here; a bar made from code is awake from the start and hooks
// each tab as it gets it.
void UITabBar::Awake() {
  m_awake = true;
  KeepSelectionInRange();
  for (int i = 0; i < TabCount(); ++i) TakeTab(i);
}

// Clicks are not taken while the bar is off; a toggle clicked meanwhile is
// put back in step here.
void UITabBar::OnEnable() { Show(); }

void UITabBar::OnDestroy() {
  UnhookAll();
  m_ownSprites.clear();
}

void UITabBar::TakeTab(int index) {
  const TabInfo& tab = m_tabs[static_cast<size_t>(index)];
  std::shared_ptr<ui::Image> picture = PictureOf(tab);
  m_ownSprites.push_back({picture, picture != nullptr ? picture->Sprite() : nullptr});
  const std::shared_ptr<ui::Selectable>& control = tab.tab;
  if (!engine::Alive(control)) return;
  std::weak_ptr<engine::Object> self = weak_from_this();
  auto bar = [self]() -> std::shared_ptr<UITabBar> {
    auto held = self.lock();
    if (held == nullptr || !engine::Alive(held)) return nullptr;
    return std::static_pointer_cast<UITabBar>(held);
  };
  if (auto toggle = std::dynamic_pointer_cast<ui::Toggle>(control)) {
    const int id = toggle->OnValueChanged.AddListener([bar, index](bool on) {
      if (auto b = bar()) b->Toggled(index, on);
    });
    m_hooks.push_back({toggle, id, true});
  } else if (auto button = std::dynamic_pointer_cast<ui::Button>(control)) {
    const int id = button->OnClick.AddListener([bar, index] {
      if (auto b = bar()) b->Clicked(index);
    });
    m_hooks.push_back({button, id, false});
  }
  // Other selectables have no event to hear: such a tab is selected from
  // code only.
}

void UITabBar::UnhookAll() {
  for (const Hook& hook : m_hooks) {
    auto control = hook.Control.lock();
    if (control == nullptr) continue;
    if (hook.IsToggle) static_cast<ui::Toggle&>(*control).OnValueChanged.RemoveListener(hook.ListenerId);
    else static_cast<ui::Button&>(*control).OnClick.RemoveListener(hook.ListenerId);
  }
  m_hooks.clear();
}

void UITabBar::Clicked(int index) {
  if (!IsActiveAndEnabled() || index >= TabCount()) return;
  Select(index);
}

void UITabBar::Toggled(int index, bool on) {
  if (!IsActiveAndEnabled() || index >= TabCount()) return;
  if (on) {
    Select(index);
    return;
  }
  if (index != m_selected) return;
  // The selected tab's toggle went off. In a toggle group that is one step
  // of another toggle coming on (whose own event follows and moves the
  // selection); on its own it is the player clicking the selected tab,
  // which stays selected, so its toggle goes back on.
  auto toggle = std::dynamic_pointer_cast<ui::Toggle>(m_tabs[static_cast<size_t>(index)].tab);
  if (toggle == nullptr || (engine::Alive(toggle->Group()) && toggle->Group()->AnyTogglesOn())) return;
  toggle->SetIsOnWithoutNotify(true);
}

void UITabBar::Show() {
  // Toggles: the selected one on first, so a toggle group never sees all of
  // them off.
  if (m_selected >= 0)
    if (auto t = std::dynamic_pointer_cast<ui::Toggle>(m_tabs[static_cast<size_t>(m_selected)].tab); engine::Alive(t))
      t->SetIsOnWithoutNotify(true);
  for (int i = 0; i < TabCount(); ++i) {
    const TabInfo& tab = m_tabs[static_cast<size_t>(i)];
    const bool selected = i == m_selected;
    if (auto t = std::dynamic_pointer_cast<ui::Toggle>(tab.tab); engine::Alive(t) && !selected) t->SetIsOnWithoutNotify(false);
    if (auto picture = PictureOf(tab)) {
      if (tab.selectedSprite != nullptr || tab.normalSprite != nullptr) {
        std::shared_ptr<engine::Sprite> sprite = selected ? tab.selectedSprite : tab.normalSprite;
        if (sprite == nullptr && static_cast<size_t>(i) < m_ownSprites.size())
          sprite = m_ownSprites[static_cast<size_t>(i)].Sprite;
        picture->SetSprite(std::move(sprite));
      }
      picture->SetColor(selected ? m_selectedColor : m_normalColor);
    }
  }
  // Pages: the others hidden before the selected one is shown, so a page
  // that two tabs share stays up. Turning a page on or off runs its
  // components' hooks, which may change the tabs: the walk goes over a copy.
  std::shared_ptr<engine::SceneObject> shown = m_selected >= 0 ? m_tabs[static_cast<size_t>(m_selected)].page : nullptr;
  std::vector<std::shared_ptr<engine::SceneObject>> hidden;
  for (const TabInfo& tab : m_tabs)
    if (tab.page != nullptr && tab.page != shown) hidden.push_back(tab.page);
  for (const auto& page : hidden)
    if (engine::Alive(page)) page->SetActive(false);
  if (engine::Alive(shown)) shown->SetActive(true);
}
