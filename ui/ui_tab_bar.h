// UITabBar: a row of tabs with pictures, one of them selected at a time.
// Each tab is a control the player clicks (a button, or a toggle that the
// bar keeps on while its tab is selected), a picture that shows whether the
// tab is selected, and optionally the page object the tab shows. Selecting
// a tab, by a click or from code, gives its picture the selected look,
// shows its page and hides the other tabs' pages; OnTabChanged hears of
// each real change, once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/sprite.h"
#include "platform/ui/image.h"
#include "platform/ui/selectable.h"

class UITabBar : public engine::Behaviour {
 public:
  struct TabInfo {
    /// What the player clicks: a button, whose click selects the tab, or a
    /// toggle, whose turning on selects it. A tab without one is selected
    /// from code only.
    std::shared_ptr<ui::Selectable> tab;
    /// The tab's picture. When none is given, the control's target graphic
    /// if that is an image.
    std::shared_ptr<ui::Image> image;
    /// The sprites the picture shows while the tab is not selected and while
    /// it is. With only one of them given, the other look is the sprite the
    /// picture had when the bar took the tab; with neither, the bar leaves
    /// the picture's sprite alone.
    std::shared_ptr<engine::Sprite> normalSprite;
    std::shared_ptr<engine::Sprite> selectedSprite;
    /// Active only while the tab is selected; may be none.
    std::shared_ptr<engine::SceneObject> page;
  };
  /// Told the newly selected tab's index.
  using TabChanged = std::function<void(int32_t)>;

  /// The text of the error Select raises for an index outside the tabs.
  static constexpr std::string_view kNoSuchTab = "no tab has the index ";

  UITabBar();
  ~UITabBar() override;

  /// Called after the selection has moved to another tab, by a click or by
  /// Select; never for selecting the tab that is already selected, nor for
  /// the first tab that a bar selects by itself.
  TabChanged OnTabChanged;

  const std::vector<TabInfo>& Tabs() const { return m_tabs; }
  /// Replaces the tabs. The selected index stays when it is still a tab,
  /// else the first tab is selected; either way without OnTabChanged.
  void SetTabs(std::vector<TabInfo> tabs);
  /// Adds a tab at the end with the control's own picture and returns its
  /// index. The first tab of a bar becomes the selected one.
  int AddTab(std::shared_ptr<ui::Selectable> tab, std::shared_ptr<engine::SceneObject> page);
  int TabCount() const { return static_cast<int>(m_tabs.size()); }

  /// The selected tab's index; -1 while the bar has no tabs.
  int SelectedIndex() const { return m_selected; }
  /// Select, once the bar is awake; before that (a template's value) the
  /// tab the bar starts on, the first when it names no tab.
  void SetSelectedIndex(int index);
  /// Selects a tab and, when that is a change, calls OnTabChanged. Throws
  /// std::out_of_range for an index that is not a tab.
  void Select(int index);
  /// The same without OnTabChanged (for restoring a saved tab, say).
  void SelectWithoutNotify(int index);

  /// The colours the tabs' pictures take while not selected and while
  /// selected (the controls' own pressed and highlighted tints come on top).
  const engine::Color& NormalColor() const { return m_normalColor; }
  void SetNormalColor(const engine::Color& color);
  const engine::Color& SelectedColor() const { return m_selectedColor; }
  void SetSelectedColor(const engine::Color& color);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  struct Hook {
    std::weak_ptr<ui::Selectable> Control;
    int ListenerId = 0;
    bool IsToggle = false;
  };
  void Change(int index, bool notify);
  void KeepSelectionInRange();
  /// Hooks the tab's control and notes its picture's own sprite.
  void TakeTab(int index);
  void UnhookAll();
  void Clicked(int index);
  void Toggled(int index, bool on);
  /// Gives every tab the look, toggle state and page of the selection.
  void Show();

  std::vector<TabInfo> m_tabs;
  std::vector<Hook> m_hooks;
  struct OwnSprite {
    std::shared_ptr<ui::Image> Picture;
    std::shared_ptr<engine::Sprite> Sprite;
  };
  /// Per tab, once taken.
  std::vector<OwnSprite> m_ownSprites;
  int m_selected = -1;
  bool m_awake = false;
  engine::Color m_normalColor{0.55f, 0.6f, 0.7f, 1};
  engine::Color m_selectedColor = engine::Color::White;
};
