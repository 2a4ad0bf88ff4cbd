// What takes part in layout: elements that report sizes (ILayoutElement),
// controllers that set sizes (ILayoutController: groups set their
// children, self controllers their own rect), LayoutElement to override
// the sizes an object reports, and LayoutUtility to read them.
#pragma once

#include "platform/engine/transform.h"
#include "platform/ui/ui_behaviour.h"

namespace ui {

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  /// Work out the horizontal sizes; children have been asked before
  /// parents.
  virtual void CalculateLayoutInputHorizontal() = 0;
  virtual void CalculateLayoutInputVertical() = 0;
  /// Sizes in interface units; a negative value means "no opinion".
  virtual float MinWidth() const = 0;
  virtual float PreferredWidth() const = 0;
  virtual float FlexibleWidth() const = 0;
  virtual float MinHeight() const = 0;
  virtual float PreferredHeight() const = 0;
  virtual float FlexibleHeight() const = 0;
  /// Among the elements of one object, the highest priority with an
  /// opinion wins.
  virtual int LayoutPriority() const = 0;
};

class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};

/// Sets the rects of its children.
class ILayoutGroup : public ILayoutController {};
/// Sets its own rect.
class ILayoutSelfController : public ILayoutController {};

class ILayoutIgnorer {
 public:
  virtual ~ILayoutIgnorer() = default;
  virtual bool IgnoreLayout() const = 0;
};

/// The three sizes of one object along one axis.
struct LayoutSizes {
  float Min = 0;
  float Preferred = 0;
  float Flexible = 0;
};

struct LayoutUtility {
  /// Min, preferred (at least min) and flexible size of a rect along an axis
  /// (0 horizontal, 1 vertical), from the enabled layout elements on its
  /// object; zeros where none has an opinion.
  static LayoutSizes GetSizes(const engine::RectTransform& rect, int axis);
  static float GetMinSize(const engine::RectTransform& rect, int axis) { return GetSizes(rect, axis).Min; }
  static float GetPreferredSize(const engine::RectTransform& rect, int axis) {
    return GetSizes(rect, axis).Preferred;
  }
  static float GetFlexibleSize(const engine::RectTransform& rect, int axis) {
    return GetSizes(rect, axis).Flexible;
  }
  static float GetMinWidth(const engine::RectTransform& rect) { return GetMinSize(rect, 0); }
  static float GetPreferredWidth(const engine::RectTransform& rect) { return GetPreferredSize(rect, 0); }
  static float GetMinHeight(const engine::RectTransform& rect) { return GetMinSize(rect, 1); }
  static float GetPreferredHeight(const engine::RectTransform& rect) { return GetPreferredSize(rect, 1); }
  /// Whether an enabled ignorer on the object takes it out of its group.
  static bool IgnoresLayout(const engine::RectTransform& rect);
};

/// Overrides the sizes its object reports (priority 1, above graphics and
/// groups). Negative values leave a size to the others.
class LayoutElement : public UIBehaviour, public ILayoutElement, public ILayoutIgnorer {
 public:
  LayoutElement();
  ~LayoutElement() override;

  bool IgnoreLayout() const override { return m_ignoreLayout; }
  void SetIgnoreLayout(bool v);
  float MinWidth() const override { return m_minWidth; }
  void SetMinWidth(float v);
  float MinHeight() const override { return m_minHeight; }
  void SetMinHeight(float v);
  float PreferredWidth() const override { return m_preferredWidth; }
  void SetPreferredWidth(float v);
  float PreferredHeight() const override { return m_preferredHeight; }
  void SetPreferredHeight(float v);
  float FlexibleWidth() const override { return m_flexibleWidth; }
  void SetFlexibleWidth(float v);
  float FlexibleHeight() const override { return m_flexibleHeight; }
  void SetFlexibleHeight(float v);
  int LayoutPriority() const override { return m_layoutPriority; }
  void SetLayoutPriority(int v);

  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}

 protected:
  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }
  void SetDirty();

 private:
  bool m_ignoreLayout = false;
  float m_minWidth = -1, m_minHeight = -1, m_preferredWidth = -1, m_preferredHeight = -1;
  float m_flexibleWidth = -1, m_flexibleHeight = -1;
  int m_layoutPriority = 1;
};

}  // namespace ui
