#include "ui/vertical_scroll_rect.h"

#include <cmath>

#include "platform/engine/instantiate.h"
#include "platform/engine/log.h"
#include "platform/engine/mathf.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/ui/canvas_space.h"
#include "platform/ui/layout_rebuilder.h"

namespace {

using engine::Vector2;
using engine::Vector3;

constexpr const char* kEndLoopError = " 死循环检测 ， 超过 100 次了 ";
constexpr const char* kUnlinkLoopError = " 移除最后一个  死循环检测 ， 超过 100 次了 ";
constexpr const char* kTwiceError = " 已经包含 此元素了 ？？";

std::shared_ptr<engine::RectTransform> SharedRect(engine::Transform* t) {
  auto* rect = dynamic_cast<engine::RectTransform*>(t);
  if (rect == nullptr) return nullptr;
  return std::static_pointer_cast<engine::RectTransform>(rect->shared_from_this());
}

bool Usable(const std::shared_ptr<engine::RectTransform>& rect) { return rect && engine::Alive(rect); }

}  // namespace

// --- VerticalItem ------------------------------------------------------------------

VerticalItem::VerticalItem(std::shared_ptr<engine::RectTransform> item, std::shared_ptr<engine::RectTransform> viewport_,
                           std::shared_ptr<engine::RectTransform> content_)
    : Item(std::move(item)), content(std::move(content_)), viewport(std::move(viewport_)) {
  if (Item) ItemHeight = Item->SizeDelta().y;
}

void VerticalItem::SetSiblingIndex(int index) {
  if (Usable(Item)) Item->SetSiblingIndex(index);
}

void VerticalItem::Active() {
  if (!Usable(Item) || !Usable(content)) return;
  Item->SetParent(content.get(), false);
  Item->SetLocalScale({1, 1, 1});
  Item->SetPivot({0, 1});
  Item->SetAnchorMin({0.5f, 0.5f});
  Item->SetAnchorMax({0.5f, 0.5f});
}

void VerticalItem::Reset() {
  if (!Usable(Item)) return;
  engine::Transform* parked = Usable(content) ? content->Parent() : nullptr;
  Item->SetParent(parked, false);
  Item->SetAnchoredPosition({-5000, -5000});
}

std::string VerticalItem::ToString() const {
  engine::SceneObject* o = Usable(Item) ? Item->GetSceneObject() : nullptr;
  return "VerticalItem(" + (o ? o->Name() : std::string("gone")) + ", " + std::to_string(dataIndex) + ")";
}

// --- the idle queue ----------------------------------------------------------------

bool M_VerticalScrollRect::ItemQueue::Contains(const VerticalItem* item) const {
  for (int i = 0; i < m_count; ++i)
    if (m_ring[static_cast<std::size_t>((m_head + i) % static_cast<int>(m_ring.size()))].get() == item) return true;
  return false;
}

void M_VerticalScrollRect::ItemQueue::Enqueue(std::shared_ptr<VerticalItem> item) {
  if (m_count == static_cast<int>(m_ring.size())) {
    // Full: unroll into a ring twice the size.
    std::vector<std::shared_ptr<VerticalItem>> bigger(m_ring.empty() ? 8 : m_ring.size() * 2);
    for (int i = 0; i < m_count; ++i)
      bigger[static_cast<std::size_t>(i)] = std::move(m_ring[static_cast<std::size_t>((m_head + i) % m_count)]);
    m_ring = std::move(bigger);
    m_head = 0;
  }
  m_ring[static_cast<std::size_t>((m_head + m_count) % static_cast<int>(m_ring.size()))] = std::move(item);
  ++m_count;
}

std::shared_ptr<VerticalItem> M_VerticalScrollRect::ItemQueue::Dequeue() {
  if (m_count == 0) return nullptr;
  std::shared_ptr<VerticalItem> item = std::move(m_ring[static_cast<std::size_t>(m_head)]);
  m_head = (m_head + 1) % static_cast<int>(m_ring.size());
  --m_count;
  return item;
}

std::shared_ptr<VerticalItem> M_VerticalScrollRect::ItemQueue::At(int i) const {
  if (i < 0 || i >= m_count) return nullptr;
  return m_ring[static_cast<std::size_t>((m_head + i) % static_cast<int>(m_ring.size()))];
}

// --- the list ----------------------------------------------------------------------

M_VerticalScrollRect::M_VerticalScrollRect() = default;

M_VerticalScrollRect::~M_VerticalScrollRect() { DropChain(); }

// Unlinked one row at a time: no row keeps the rest of the chain alive, and
// a chain looped back on itself comes apart as well.
void M_VerticalScrollRect::DropChain() {
  while (FirstItem) FirstItem = std::move(FirstItem->Next);
}

engine::RectTransform* M_VerticalScrollRect::ViewRect() {
  if (!Usable(m_ViewRect)) m_ViewRect = Usable(m_Viewport) ? m_Viewport : SharedRect(GetTransform());
  return m_ViewRect.get();
}

void M_VerticalScrollRect::OnEnable() {
  m_Rect = SharedRect(GetTransform());
  TakeLayoutOfContent();
}

void M_VerticalScrollRect::OnDisable() {
  m_Dragging = false;
  m_Velocity = 0;
  ui::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
}

void M_VerticalScrollRect::TakeLayoutOfContent() {
  if (!Usable(m_Content)) return;
  engine::SceneObject* o = m_Content->GetSceneObject();
  if (o == nullptr) return;
  verticalLayoutGroup = o->GetComponent<ui::VerticalLayoutGroup>();
  if (!verticalLayoutGroup) verticalLayoutGroup = o->AddComponent<ui::VerticalLayoutGroup>();
  auto fitter = o->GetComponent<ui::ContentSizeFitter>();
  if (!fitter) fitter = o->AddComponent<ui::ContentSizeFitter>();
  fitter->SetHorizontalFit(ui::ContentSizeFitter::FitMode::Unconstrained);
  fitter->SetVerticalFit(ui::ContentSizeFitter::FitMode::MinSize);
  padding = verticalLayoutGroup->Padding();
  Spacing = verticalLayoutGroup->Spacing();
}

void M_VerticalScrollRect::set_viewport(std::shared_ptr<engine::RectTransform> v) {
  m_Viewport = std::move(v);
  m_ViewRect.reset();
  if (m_Rect && engine::Alive(m_Rect)) ui::LayoutRebuilder::MarkLayoutForRebuild(*m_Rect);
  ui::CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(
      std::shared_ptr<ui::ICanvasElement>(shared_from_this(), static_cast<ui::ICanvasElement*>(this)));
}

void M_VerticalScrollRect::set_content(std::shared_ptr<engine::RectTransform> c) {
  m_Content = std::move(c);
  if (IsActive()) TakeLayoutOfContent();
}

void M_VerticalScrollRect::SetLateUpdateState(bool state) {
  if (!state) StopMovement();
  OpenLateUpdate = state;
}

void M_VerticalScrollRect::SetItemNum(int32_t n) {
  _itemNum = n;
  SetItemCount(n);
}

// A second count (the data changed) starts the list again from the top: the
// old chain's rows go with the content's children, and the idle rows, which
// are parked outside the content, wait to be reused.
void M_VerticalScrollRect::SetItemCount(int n) {
  if (Usable(m_Content)) {
    const std::vector<engine::Transform*> children = m_Content->Children();
    for (engine::Transform* child : children)
      if (engine::SceneObject* o = child->GetSceneObject()) {
        // Destroying waits for the end of the frame; inactive, the rows are
        // out of the layout at once.
        o->SetActive(false);
        engine::Destroy(o->Shared());
      }
  }
  DropChain();
  FakeContentPos = {0, 0};
  m_Velocity = 0;
  if (!Usable(m_Content) || !Usable(Item)) return;
  engine::RectTransform* view = ViewRect();
  const float viewHeight = view ? view->GetRect().height : 0.0f;
  float h = static_cast<float>(padding.Top);
  for (int i = 0; i < n; ++i) {
    h += Spacing + ItemHeight;
    AddItem(i);
    if (h > viewHeight) break;
  }
  LayOutContent();
  SetContentAnchoredPosition(FakeContentPos);
  UpdatePrevData();
}

void M_VerticalScrollRect::AddItem(int dataIndex) {
  std::shared_ptr<VerticalItem> item = GetItem();
  if (!item) return;
  if (!FirstItem) {
    FirstItem = item;
  } else if (std::shared_ptr<VerticalItem> end = EndItem()) {
    end->Next = item;
  }
  item->SetDataIndex(dataIndex);
  Filled(item);
}

std::shared_ptr<VerticalItem> M_VerticalScrollRect::GetItem() {
  std::shared_ptr<VerticalItem> item = verticalItems.Dequeue();
  if (!item) {
    if (!Usable(Item) || Item->GetSceneObject() == nullptr) return nullptr;
    std::shared_ptr<engine::SceneObject> made = engine::Instantiate(*Item->GetSceneObject(), nullptr, false);
    if (!made) return nullptr;
    made->SetActive(true);
    item = std::make_shared<VerticalItem>(SharedRect(made->GetTransform()), m_Viewport, m_Content);
  }
  item->Next.reset();
  item->Active();
  return item;
}

void M_VerticalScrollRect::DisposeItem(const std::shared_ptr<VerticalItem>& item) {
  if (!item) return;
  if (verticalItems.Contains(item.get())) {
    engine::Debug::LogError(kTwiceError + item->ToString());
    return;
  }
  item->Reset();
  item->Next.reset();
  verticalItems.Enqueue(item);
}

std::shared_ptr<VerticalItem> M_VerticalScrollRect::EndItem() const {
  const std::shared_ptr<VerticalItem>* link = &FirstItem;
  if (!*link) return nullptr;
  int links = 0;
  while ((*link)->Next) {
    link = &(*link)->Next;
    if (++links > 100) {
      engine::Debug::LogError(kEndLoopError);
      return nullptr;
    }
  }
  return *link;
}

void M_VerticalScrollRect::RemoveFirst() {
  std::shared_ptr<VerticalItem> first = FirstItem;
  if (!first) return;
  FirstItem = first->Next;
  DisposeItem(first);
}

void M_VerticalScrollRect::AddAtEnd() {
  std::shared_ptr<VerticalItem> end = EndItem();
  if (!end) return;
  std::shared_ptr<VerticalItem> item = GetItem();
  if (!item) return;
  item->SetDataIndex(end->dataIndex + 1);
  if (Usable(item->Item)) item->Item->SetAsLastSibling();
  end->Next = item;
  Filled(item);
}

// A chain of one row has no row before its end: the row stays, so that the
// list never empties itself.
void M_VerticalScrollRect::RemoveEnd() {
  std::shared_ptr<VerticalItem> end = EndItem();
  if (!end || end.get() == FirstItem.get()) return;
  end->Reset();
  VerticalItem* before = FirstItem.get();
  int steps = 0;
  while (before->Next.get() != end.get()) {
    before = before->Next.get();
    if (++steps > 100) engine::Debug::LogError(kUnlinkLoopError);
  }
  std::shared_ptr<VerticalItem> removed = std::move(before->Next);
  DisposeItem(removed);
}

void M_VerticalScrollRect::AddAtFirst() {
  if (!FirstItem) return;
  std::shared_ptr<VerticalItem> item = GetItem();
  if (!item) return;
  item->SetDataIndex(FirstItem->dataIndex - 1);
  if (Usable(item->Item)) item->Item->SetAsFirstSibling();
  item->Next = FirstItem;
  FirstItem = item;
  Filled(item);
}

void M_VerticalScrollRect::Filled(const std::shared_ptr<VerticalItem>& item) {
  if (dataChangedCb) dataChangedCb(item);
}

void M_VerticalScrollRect::SetContentAnchoredPosition(Vector2 p) {
  if (!Usable(m_Content)) return;
  const float above = FirstItem ? (ItemHeight + Spacing) * static_cast<float>(FirstItem->dataIndex) : 0.0f;
  m_Content->SetAnchoredPosition({m_Content->AnchoredPosition().x, p.y - above});
}

// The layout pass the engine would run at the end of the frame, run at once
// after rows moved: the recycling's next checks read the content's height,
// and the rows are drawn where they now belong.
void M_VerticalScrollRect::LayOutContent() {
  if (Usable(m_Content)) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*m_Content);
}

void M_VerticalScrollRect::Recycle() {
  if (!Usable(m_Content)) return;
  std::shared_ptr<VerticalItem> end = EndItem();
  const bool atEnd = !end || end->dataIndex == _itemNum - 1;
  const bool atStart = !FirstItem || FirstItem->dataIndex == 0;
  m_MovementType = atEnd || atStart ? MovementType::Elastic : MovementType::Unrestricted;
  engine::RectTransform* view = ViewRect();
  const float viewHeight = view ? view->GetRect().height : 0.0f;
  auto below = [&] { return m_Content->GetRect().height - m_Content->AnchoredPosition().y - viewHeight; };
  auto pitch = [&] { return FirstItem->ItemHeight + static_cast<float>(padding.Top) + Spacing; };

  if (!atEnd && FirstItem) {
    if (m_Content->AnchoredPosition().y > 2 * pitch()) {
      RemoveFirst();
      LayOutContent();
      SetContentAnchoredPosition(FakeContentPos);
    }
    if (FirstItem && below() < pitch()) {
      AddAtEnd();
      LayOutContent();
    }
  }
  if (!atStart && FirstItem) {
    if (below() > 2 * pitch()) {
      RemoveEnd();
      LayOutContent();
    }
    if (m_Content->AnchoredPosition().y < pitch()) {
      AddAtFirst();
      LayOutContent();
      SetContentAnchoredPosition(FakeContentPos);
    }
  }
}

void M_VerticalScrollRect::Update() {
  if (OpenLateUpdate) Recycle();
}

float M_VerticalScrollRect::CalculateOffset() const {
  if (m_MovementType == MovementType::Unrestricted) return 0;
  const float top = m_ViewBounds.Max().y - m_ContentBounds.Max().y;
  if (top > 0.001f) return top;
  const float bottom = m_ViewBounds.Min().y - m_ContentBounds.Min().y;
  if (bottom < -0.001f) return bottom;
  return 0;
}

void M_VerticalScrollRect::LateUpdate() {
  if (!OpenLateUpdate || !Usable(m_Content)) return;
  const float dt = engine::Time::UnscaledDeltaTime();
  const float offset = CalculateOffset();
  if (!m_Dragging && (offset != 0 || m_Velocity != 0)) {
    float y = FakeContentPos.y;
    if (offset != 0 && m_MovementType == MovementType::Elastic) {
      y = engine::Mathf::SmoothDamp(y, y + offset, m_Velocity, m_Elasticity, engine::Mathf::Infinity, dt);
      if (std::abs(m_Velocity) < 1) m_Velocity = 0;
    } else if (m_Inertia) {
      m_Velocity *= std::pow(DecelerationRate, dt);
      if (std::abs(m_Velocity) < 1) m_Velocity = 0;
      y += m_Velocity * dt;
    } else {
      m_Velocity = 0;
    }
    FakeContentPos = {0, y};
    SetContentAnchoredPosition(FakeContentPos);
  }
  if (m_Dragging && m_Inertia && dt > 0) {
    const float newVelocity = (FakeContentPos.y - m_PrevPosition.y) / dt;
    m_Velocity = engine::Mathf::Lerp(m_Velocity, newVelocity, dt * 10);
  }
  if (FakeContentPos != m_PrevPosition) UpdatePrevData();
}

void M_VerticalScrollRect::UpdatePrevData() {
  if (!Usable(m_Content)) {
    m_PrevPosition = {0, 0};
  } else {
    m_PrevPosition = FakeContentPos;
    if (onValueChanged) onValueChanged(m_PrevPosition);
  }
  engine::RectTransform* view = ViewRect();
  if (view == nullptr) return;
  const engine::Rect r = view->GetRect();
  m_ViewBounds = engine::Bounds({r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0}, {r.width, r.height, 0});
  if (!Usable(m_Content)) {
    m_ContentBounds = engine::Bounds();
    return;
  }
  m_Corners = m_Content->GetWorldCorners();
  Vector3 lo = view->InverseTransformPoint(m_Corners[0]), hi = lo;
  for (const Vector3& corner : m_Corners) {
    const Vector3 p = view->InverseTransformPoint(corner);
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  // Rows that do not fill the view count as filling it, grown from the
  // content's pivot. Taken as they are, the bottom end's spring would pull
  // the top row down from the view's top and the top end's push it back, a
  // sag of several units that keeps coming back while the list rests.
  const float excess = r.height - (hi.y - lo.y);
  if (excess > 0) {
    const float pivot = m_Content->Pivot().y;
    lo.y -= excess * pivot;
    hi.y += excess * (1 - pivot);
  }
  m_ContentBounds.SetMinMax(lo, hi);
}

void M_VerticalScrollRect::OnBeginDrag(ui::PointerEventData& eventData) {
  if (eventData.Button != ui::InputButton::Left) return;
  engine::RectTransform* view = ViewRect();
  m_PointerStartLocalCursor = {};
  if (view) ui::ScreenPointToLocalPointInRectangle(*view, eventData.Position, eventData.PressEventCamera(),
                                                   m_PointerStartLocalCursor);
  m_Dragging = true;
  m_Velocity = 0;
  m_ContentStartPosition = FakeContentPos;
}

void M_VerticalScrollRect::OnDrag(ui::PointerEventData& eventData) {
  if (eventData.Button != ui::InputButton::Left) return;
  if (!m_Dragging || !IsActive()) return;
  engine::RectTransform* view = ViewRect();
  if (view == nullptr ||
      !ui::ScreenPointToLocalPointInRectangle(*view, eventData.Position, eventData.PressEventCamera(), localCursor))
    return;
  FakeContentPos = {0, m_ContentStartPosition.y + localCursor.y - m_PointerStartLocalCursor.y};
  SetContentAnchoredPosition(FakeContentPos);
}

void M_VerticalScrollRect::OnEndDrag(ui::PointerEventData& eventData) {
  if (eventData.Button != ui::InputButton::Left) return;
  m_Dragging = false;
}

// Half a row pitch per notch keeps a row in sight while the wheel turns
// and leaves the recycling (one row in and one out at each end per frame)
// ahead of a quickly spun wheel. At the ends a notch stops at the edge
// rather than passing it and springing back: the spring belongs to drags
// and coasts; a notch meant to reach the end should rest there.
void M_VerticalScrollRect::OnScroll(ui::PointerEventData& eventData) {
  if (!IsActive() || !OpenLateUpdate || m_Dragging || !Usable(m_Content) || !FirstItem) return;
  const Vector2 wheel = eventData.ScrollDelta;
  const float notches = std::fabs(wheel.x) > std::fabs(wheel.y) ? wheel.x : wheel.y;
  if (notches == 0) return;
  // The wheel turned down shows the rows below: the position grows.
  const float step = 0.5f * (ItemHeight + Spacing);
  m_Velocity = 0;
  FakeContentPos = {0, FakeContentPos.y - notches * step};
  SetContentAnchoredPosition(FakeContentPos);
  UpdatePrevData();
  // The bounds just taken tell how far past an end the notch went. Which
  // end the data reaches is known from the chain, not from the movement
  // type, which the recycling sets only at its next run.
  std::shared_ptr<VerticalItem> end = EndItem();
  const bool atEnd = !end || end->dataIndex == _itemNum - 1;
  const bool atStart = FirstItem->dataIndex == 0;
  const float top = m_ViewBounds.Max().y - m_ContentBounds.Max().y;
  const float bottom = m_ViewBounds.Min().y - m_ContentBounds.Min().y;
  float back = 0;
  if (atStart && top > 0) back = top;
  else if (atEnd && bottom < 0) back = bottom;
  if (back != 0) {
    FakeContentPos = {0, FakeContentPos.y + back};
    SetContentAnchoredPosition(FakeContentPos);
    UpdatePrevData();
  }
}

void M_VerticalScrollRect::Rebuild(ui::CanvasUpdate executing) {
  if (executing == ui::CanvasUpdate::PostLayout) UpdatePrevData();
}

// Both are delivered once the list was queued for a layout rebuild (its
// viewport written). There is nothing to finish at either point; doing
// nothing keeps the frame's other rebuilds and the log quiet.
void M_VerticalScrollRect::LayoutComplete() {}
void M_VerticalScrollRect::GraphicUpdateComplete() {}
