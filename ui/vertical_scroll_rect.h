// M_VerticalScrollRect: a vertical list over many data rows that keeps only
// the rows near its viewport alive. Rows are made from one template and hung
// under a content rectangle laid out by a vertical layout group; while the
// player drags and the list coasts, rows move from one end to the other and
// a callback fills each for its new data index. The list keeps a virtual
// scroll position over all rows (FakeContentPos, only y used, growing as the
// list moves up) and places the real content so that the rows on screen sit
// where that position puts them. Speeds are units per second of unscaled
// time. Main thread only.
//
// Recycling runs in Update, the movement (spring-back at the ends, coasting
// elsewhere) in LateUpdate; both only while OpenLateUpdate is set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/bounds.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/ui_behaviour.h"
#include "platform/ui/ui_types.h"

/// One row of the list: a rectangle made from the row template and the data
/// row it shows.
class VerticalItem {
 public:
  VerticalItem(std::shared_ptr<engine::RectTransform> item, std::shared_ptr<engine::RectTransform> viewport,
               std::shared_ptr<engine::RectTransform> content);

  std::shared_ptr<engine::RectTransform> Item;
  /// The template's height when the row was made.
  float ItemHeight = 0;
  int32_t dataIndex = 0;
  /// The row below this one in the visible chain.
  std::shared_ptr<VerticalItem> Next;
  std::shared_ptr<engine::RectTransform> content;
  std::shared_ptr<engine::RectTransform> viewport;

  void SetDataIndex(int index) { dataIndex = index; }
  /// The row's place among the content's children.
  void SetSiblingIndex(int index);
  /// Hangs the row under the content: scale 1, pivot at its top left,
  /// anchors at the centre (the layout group places it from there).
  void Active();
  /// Parks the row off-screen under the content's parent.
  void Reset();
  /// "VerticalItem(<row object's name>, <data index>)", for log lines.
  std::string ToString() const;
};

class M_VerticalScrollRect : public ui::UIBehaviour,
                             public ui::IBeginDragHandler,
                             public ui::IDragHandler,
                             public ui::IEndDragHandler,
                             public ui::IScrollHandler,
                             public ui::ICanvasElement {
 public:
  enum class MovementType : int32_t { Unrestricted = 0, Elastic = 1 };
  /// Called whenever a row has been given a (new) data index.
  using DataChangeCB = std::function<void(std::shared_ptr<VerticalItem>)>;
  /// Told the virtual position.
  using m_OnValueChanged = std::function<void(engine::Vector2)>;

  M_VerticalScrollRect();
  ~M_VerticalScrollRect() override;

  std::shared_ptr<engine::RectTransform> m_Viewport;
  std::shared_ptr<engine::RectTransform> m_Rect;
  std::shared_ptr<engine::RectTransform> m_Content;
  std::shared_ptr<engine::RectTransform> m_ViewRect;
  /// The row template.
  std::shared_ptr<engine::RectTransform> Item;
  /// The row pitch the virtual position counts in (with Spacing).
  float ItemHeight = 164;
  /// Elastic at either end of the data, unrestricted between (set by the
  /// recycling every frame).
  MovementType m_MovementType = MovementType::Elastic;
  bool m_Inertia = true;
  /// Smoothing time of the spring-back, seconds.
  float m_Elasticity = 0.1f;
  /// The share of the speed left after one second of coasting.
  float DecelerationRate = 0.135f;
  m_OnValueChanged onValueChanged;
  std::shared_ptr<ui::VerticalLayoutGroup> verticalLayoutGroup;
  /// Copied from the layout group on enable; its top is used.
  ui::RectOffset padding;
  float Spacing = 0;
  int32_t _itemNum = 0;
  /// Top of the visible chain, linked downwards through Next.
  std::shared_ptr<VerticalItem> FirstItem;
  DataChangeCB dataChangedCb;

  /// Idle rows, oldest first. A ring over one vector: taking and giving
  /// back rows in steady scrolling allocates nothing.
  class ItemQueue {
   public:
    int Count() const { return m_count; }
    bool Contains(const VerticalItem* item) const;
    void Enqueue(std::shared_ptr<VerticalItem> item);
    std::shared_ptr<VerticalItem> Dequeue();
    /// The row at `i` from the oldest; null past the end.
    std::shared_ptr<VerticalItem> At(int i) const;

   private:
    std::vector<std::shared_ptr<VerticalItem>> m_ring;
    int m_head = 0;
    int m_count = 0;
  };
  ItemQueue verticalItems;

  engine::Vector2 FakeContentPos{0, 0};
  engine::Bounds m_ContentBounds, m_ViewBounds;
  float m_Velocity = 0;
  bool OpenLateUpdate = true;
  bool m_Dragging = false;
  engine::Vector2 m_PointerStartLocalCursor;
  engine::Vector2 m_ContentStartPosition{0, 0};
  engine::Vector2 localCursor;
  engine::Vector2 m_PrevPosition;
  std::array<engine::Vector3, 4> m_Corners{};

  // --- what script code calls -----------------------------------------------------

  int32_t ItemNum() const { return _itemNum; }
  /// Stores the number of data rows and rebuilds the rows (SetItemCount).
  void SetItemNum(int32_t n);
  /// Replaces the row-filling callback; set it before ItemNum.
  void OnDataChanged(DataChangeCB cb) { dataChangedCb = std::move(cb); }
  void OnValueChange(m_OnValueChanged cb) { onValueChanged = std::move(cb); }
  /// false stops the movement first; while false the list stays where it is.
  void SetLateUpdateState(bool state);
  void StopMovement() { m_Velocity = 0; }

  const std::shared_ptr<engine::RectTransform>& viewport() const { return m_Viewport; }
  /// Also marks the list for a layout rebuild.
  void set_viewport(std::shared_ptr<engine::RectTransform> v);
  const std::shared_ptr<engine::RectTransform>& content() const { return m_Content; }
  /// Takes the new content's layout group and fitter as on enable.
  void set_content(std::shared_ptr<engine::RectTransform> c);
  MovementType movementType() const { return m_MovementType; }
  void set_movementType(MovementType t) { m_MovementType = t; }
  bool inertia() const { return m_Inertia; }
  void set_inertia(bool v) { m_Inertia = v; }

  /// The end of the visible chain; null for an empty chain and, after the
  /// error line, for one that does not end within 101 links.
  std::shared_ptr<VerticalItem> EndItem() const;

  // The row moves the recycling makes, one row each.
  void RemoveFirst();
  void AddAtEnd();
  /// A chain of one row keeps its row.
  void RemoveEnd();
  void AddAtFirst();
  /// Parks a row and queues it for reuse; a row already queued is refused
  /// with an error line.
  void DisposeItem(const std::shared_ptr<VerticalItem>& item);

  // --- engine events -------------------------------------------------------------

  void OnBeginDrag(ui::PointerEventData& eventData) override;
  void OnDrag(ui::PointerEventData& eventData) override;
  void OnEndDrag(ui::PointerEventData& eventData) override;
  /// The wheel: half a row pitch per notch, stopped at either end of the
  /// data; ignored during a drag.
  void OnScroll(ui::PointerEventData& eventData) override;

  void Update() override;
  void LateUpdate() override;

  // ICanvasElement: the list takes part in the layout pass.
  void Rebuild(ui::CanvasUpdate executing) override;
  engine::Transform* ElementTransform() const override { return GetTransform(); }
  bool IsDestroyed() const override { return UIBehaviour::IsDestroyed(); }
  void LayoutComplete() override;
  void GraphicUpdateComplete() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::RectTransform* ViewRect();
  void TakeLayoutOfContent();
  void SetItemCount(int n);
  void AddItem(int dataIndex);
  std::shared_ptr<VerticalItem> GetItem();
  void SetContentAnchoredPosition(engine::Vector2 p);
  void Recycle();
  float CalculateOffset() const;
  void UpdatePrevData();
  void LayOutContent();
  void Filled(const std::shared_ptr<VerticalItem>& item);
  void DropChain();
};
