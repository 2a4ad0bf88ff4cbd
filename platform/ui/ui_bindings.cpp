// Registers the toolkit's types with the type registry under the engine's
// names ("Engine.Image", ...), so scene and template files, script code and
// the host's widgets reach them by name.
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/font.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture.h"
#include "platform/engine/transform.h"
#include "platform/reflect/builder.h"
#include "platform/ui/ui.h"

namespace {

// Turns a raw pointer returned by a getter into a shared one that joins the object's existing
// ownership. Wrapping the raw pointer in a new shared_ptr would create a second owner and delete
// the object twice. The object must already be held by a shared_ptr, because shared_from_this
// needs an owner to join.
template <class T>
std::shared_ptr<T> SharedOf(T* p) {
  // Null passes through, so the properties built on this helper read as null and do not fail when
  // a getter has nothing to return.
  if (p == nullptr) return nullptr;
  // The static cast needs no runtime check, since the pointer started out as a T*.
  return std::static_pointer_cast<T>(p->shared_from_this());
}

}  // namespace

// --- rebuild queues ------------------------------------------------------------

QUILL_REFLECT(ui::CanvasUpdate, "Engine.CanvasUpdate") {
  using ui::CanvasUpdate;
  // The strings are what scene files and scripts look up, and they are independent of the C++
  // enumerators. An enumerator can be renamed freely, while changing a string breaks whatever
  // refers to it.
  t.Value("Prelayout", CanvasUpdate::Prelayout);
  t.Value("Layout", CanvasUpdate::Layout);
  t.Value("PostLayout", CanvasUpdate::PostLayout);
  t.Value("PreRender", CanvasUpdate::PreRender);
  t.Value("LatePreRender", CanvasUpdate::LatePreRender);
  t.Value("MaxUpdateValue", CanvasUpdate::MaxUpdateValue);
}

QUILL_REFLECT(ui::ICanvasElement, "Engine.ICanvasElement") {
  // No constructor is registered for the interface. Graphic and LayoutRebuilder declare below that
  // they implement it, which is how their instances can be treated as canvas elements.
  t.Interface();
  t.Property("Transform", [](const ui::ICanvasElement& e) { return SharedOf(e.ElementTransform()); });
  t.Method("IsDestroyed", &ui::ICanvasElement::IsDestroyed);
}

QUILL_REFLECT(ui::CanvasElementQueue, "Engine.CanvasElementQueue") {
  // Only reading is offered: nothing registered here adds or removes an element, so a script can
  // inspect a rebuild queue but has to go through the marking calls to fill it.
  t.Property("Count", &ui::CanvasElementQueue::Count);
  t.Method("Get", &ui::CanvasElementQueue::Get);
}

QUILL_REFLECT(ui::CanvasUpdateRegistry, "Engine.CanvasUpdateRegistry") {
  using R = ui::CanvasUpdateRegistry;
  // Built with the aliasing constructor on an empty owner: the pointer is valid, but use_count()
  // is 0 and dropping the last copy deletes nothing, so the singleton's lifetime stays with
  // Instance(). A weak_ptr made from it counts as expired at once, so callers must not track the
  // registry that way.
  t.StaticProperty("Instance", [] { return std::shared_ptr<R>(std::shared_ptr<R>(), &R::Instance()); });
  // Both queues keep their C++ member names and carry the NonPublic flag, which marks them off
  // from the ordinary members of the registry.
  t.Field("m_LayoutRebuildQueue", &R::m_LayoutRebuildQueue, reflect::NonPublic);
  t.Field("m_GraphicRebuildQueue", &R::m_GraphicRebuildQueue, reflect::NonPublic);
  t.StaticMethod("IsRebuildingLayout", &R::IsRebuildingLayout);
  t.StaticMethod("IsRebuildingGraphics", &R::IsRebuildingGraphics);
}

QUILL_REFLECT(ui::LayoutRebuilder, "Engine.LayoutRebuilder") {
  t.Implements<ui::ICanvasElement>();
  // The C++ call takes a reference, so the lambda tests the shared pointer before dereferencing
  // it. A null rect is ignored without an error, which means a script that passes one by mistake
  // gets no sign that nothing was marked.
  t.StaticMethod("MarkLayoutForRebuild", [](std::shared_ptr<engine::RectTransform> rect) {
    if (rect) ui::LayoutRebuilder::MarkLayoutForRebuild(*rect);
  });
  // The same null rule as for marking: a null rect returns at once and no layout is rebuilt.
  t.StaticMethod("ForceRebuildLayoutImmediate", [](std::shared_ptr<engine::RectTransform> rect) {
    if (rect) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
  });
}

// --- graphics ------------------------------------------------------------------

QUILL_REFLECT(ui::UIBehaviour, "Engine.UIBehaviour") {
  // This is where the toolkit's chain of bases joins the engine's. FindCanvas and the role lookups
  // are not registered; a script reaches a canvas through the Canvas property of Graphic.
  t.Base<engine::Behaviour>();
  t.Method("IsActive", &ui::UIBehaviour::IsActive);
  // The qualified call runs UIBehaviour's own check without virtual dispatch. ICanvasElement has a
  // method of the same name, and a Graphic is both, so the qualification settles which one is
  // meant.
  t.Method("IsDestroyed", [](const ui::UIBehaviour& b) { return b.UIBehaviour::IsDestroyed(); });
  // Null when the object has a plain transform, so callers have to test it before use.
  t.Property("RectTransform", [](const ui::UIBehaviour& b) { return SharedOf(b.GetRectTransform()); });
}

QUILL_REFLECT(ui::Graphic, "Engine.Graphic") {
  using ui::Graphic;
  // Graphic has neither a constructor nor a component registration, so it cannot be created by
  // name. Image, RawImage and Text supply those and name Graphic as their base, which puts the
  // shared members in one place.
  t.Base<ui::UIBehaviour>();
  t.Implements<ui::ICanvasElement>();
  // Bound to a getter and setter pair, so a write from a script or a scene file runs SetColor just
  // as C++ code would. Binding the data directly would bypass whatever the setter does.
  t.Property("Color", &Graphic::Color, &Graphic::SetColor);
  t.Property("RaycastTarget", &Graphic::RaycastTarget, &Graphic::SetRaycastTarget);
  // Canvas and MainTexture have a getter only and cannot be assigned by name.
  t.Property("Canvas", &Graphic::GetCanvas);
  t.Property("MainTexture", &Graphic::MainTexture);
  // Scripts can mark a graphic as dirty, in whole or in part, but Graphic registers no call that
  // rebuilds it on the spot.
  t.Method("SetAllDirty", &Graphic::SetAllDirty);
  t.Method("SetVerticesDirty", &Graphic::SetVerticesDirty);
  t.Method("SetMaterialDirty", &Graphic::SetMaterialDirty);
  t.Method("SetLayoutDirty", &Graphic::SetLayoutDirty);
  t.Method("CrossFadeColor", &Graphic::CrossFadeColor);
  t.Method("GetPixelAdjustedRect", &Graphic::GetPixelAdjustedRect);
}

QUILL_REFLECT(ui::Image::Type, "Engine.Image.Type") {
  using T = ui::Image::Type;
  // A nested C++ enum gets a dotted name that repeats its nesting. Without the class part, names
  // such as Type or Direction would say nothing about their owner and could collide.
  t.Value("Simple", T::Simple);
  t.Value("Sliced", T::Sliced);
  t.Value("Tiled", T::Tiled);
  t.Value("Filled", T::Filled);
}

QUILL_REFLECT(ui::Image::FillMethod, "Engine.Image.FillMethod") {
  using T = ui::Image::FillMethod;
  t.Value("Horizontal", T::Horizontal);
  t.Value("Vertical", T::Vertical);
  t.Value("Radial90", T::Radial90);
  t.Value("Radial180", T::Radial180);
  t.Value("Radial360", T::Radial360);
}

// Each type that can be added to an object has this component registration beside its reflection
// block, and both carry the same name string. Change the two together, or one type ends up known
// under two names.
QUILL_ENGINE_COMPONENT(ui::Image, "Engine.Image");
QUILL_REFLECT(ui::Image, "Engine.Image") {
  using ui::Image;
  t.Base<ui::Graphic>();
  t.Constructor<>();
  t.Property("Sprite", &Image::Sprite, &Image::SetSprite);
  // The getter is GetType because Type already names the nested enum, and a class cannot use one
  // name for both. GetFillMethod, GetConstraint, GetTransition, GetDirection and GetContentType
  // follow the same pattern, while the registered names stay without the prefix.
  t.Property("Type", &Image::GetType, &Image::SetType);
  t.Property("FillMethod", &Image::GetFillMethod, &Image::SetFillMethod);
  t.Property("FillAmount", &Image::FillAmount, &Image::SetFillAmount);
  t.Property("FillClockwise", &Image::FillClockwise, &Image::SetFillClockwise);
  t.Property("FillOrigin", &Image::FillOrigin, &Image::SetFillOrigin);
  t.Property("FillCenter", &Image::FillCenter, &Image::SetFillCenter);
  t.Property("PreserveAspect", &Image::PreserveAspect, &Image::SetPreserveAspect);
  t.Property("PixelsPerUnitMultiplier", &Image::PixelsPerUnitMultiplier, &Image::SetPixelsPerUnitMultiplier);
  t.Property("PixelsPerUnit", &Image::PixelsPerUnit);
  // The layout interfaces are not registered, so each type that reports a preferred size lists it
  // itself. The lambda fixes the receiver as Image; a pointer to an inherited method would have
  // the type of the class that declares it.
  t.Property("PreferredWidth", [](const Image& i) { return i.PreferredWidth(); });
  t.Property("PreferredHeight", [](const Image& i) { return i.PreferredHeight(); });
  t.Method("SetNativeSize", &Image::SetNativeSize);
}

QUILL_ENGINE_COMPONENT(ui::RawImage, "Engine.RawImage");
QUILL_REFLECT(ui::RawImage, "Engine.RawImage") {
  using ui::RawImage;
  t.Base<ui::Graphic>();
  t.Constructor<>();
  t.Property("Texture", &RawImage::Texture, &RawImage::SetTexture);
  t.Property("UvRect", &RawImage::UvRect, &RawImage::SetUvRect);
  // Registered on Image and RawImage separately and not on Graphic, so a script that knows only
  // the Graphic members will not find it there.
  t.Method("SetNativeSize", &RawImage::SetNativeSize);
}

QUILL_REFLECT(ui::TextAnchor, "Engine.TextAnchor") {
  using T = ui::TextAnchor;
  t.Value("UpperLeft", T::UpperLeft);
  t.Value("UpperCenter", T::UpperCenter);
  t.Value("UpperRight", T::UpperRight);
  t.Value("MiddleLeft", T::MiddleLeft);
  t.Value("MiddleCenter", T::MiddleCenter);
  t.Value("MiddleRight", T::MiddleRight);
  t.Value("LowerLeft", T::LowerLeft);
  t.Value("LowerCenter", T::LowerCenter);
  t.Value("LowerRight", T::LowerRight);
}

// The engine's font styles: nothing else registers them, and Text's style
// is one of them.
QUILL_REFLECT(engine::FontStyle, "Engine.FontStyle") {
  using S = engine::FontStyle;
  t.Value("Normal", S::Normal);
  t.Value("Bold", S::Bold);
  t.Value("Italic", S::Italic);
  t.Value("BoldAndItalic", S::BoldAndItalic);
}

QUILL_REFLECT(ui::HorizontalWrapMode, "Engine.HorizontalWrapMode") {
  t.Value("Wrap", ui::HorizontalWrapMode::Wrap);
  t.Value("Overflow", ui::HorizontalWrapMode::Overflow);
}

// Overflow is a value of both wrap enums. The name has a meaning only together with its enum, so a
// lookup must start from the right type.
QUILL_REFLECT(ui::VerticalWrapMode, "Engine.VerticalWrapMode") {
  t.Value("Truncate", ui::VerticalWrapMode::Truncate);
  t.Value("Overflow", ui::VerticalWrapMode::Overflow);
}

QUILL_ENGINE_COMPONENT(ui::Text, "Engine.Text");
QUILL_REFLECT(ui::Text, "Engine.Text") {
  using ui::Text;
  t.Base<ui::Graphic>();
  t.Constructor<>();
  // The getter cannot be called Text, because inside class Text that name is the constructor's.
  // Only the registered name can be the plain one.
  t.Property("Text", &Text::GetText, &Text::SetText);
  t.Property("Font", &Text::Font, &Text::SetFont);
  t.Property("FontSize", &Text::FontSize, &Text::SetFontSize);
  t.Property("FontStyle", &Text::GetFontStyle, &Text::SetFontStyle);
  t.Property("Alignment", &Text::Alignment, &Text::SetAlignment);
  t.Property("LineSpacing", &Text::LineSpacing, &Text::SetLineSpacing);
  t.Property("SupportRichText", &Text::SupportRichText, &Text::SetSupportRichText);
  t.Property("HorizontalOverflow", &Text::HorizontalOverflow, &Text::SetHorizontalOverflow);
  t.Property("VerticalOverflow", &Text::VerticalOverflow, &Text::SetVerticalOverflow);
  t.Property("PreferredWidth", [](const Text& x) { return x.PreferredWidth(); });
  t.Property("PreferredHeight", [](const Text& x) { return x.PreferredHeight(); });
}

QUILL_ENGINE_COMPONENT(ui::RectMask2D, "Engine.RectMask2D");
QUILL_REFLECT(ui::RectMask2D, "Engine.RectMask2D") {
  t.Base<ui::UIBehaviour>();
  t.Constructor<>();
  // A plain field: assigning it runs no method of RectMask2D. LayoutGroup's Padding below looks
  // the same to a script but goes through a setter, so code that must react to a change can be
  // hooked in there and not here.
  t.Field("Padding", &ui::RectMask2D::Padding);
  t.Property("CanvasRect", &ui::RectMask2D::CanvasRect);
}

// --- layout --------------------------------------------------------------------

QUILL_REFLECT(ui::RectOffset, "Engine.RectOffset") {
  using ui::RectOffset;
  t.ValueType();
  t.Constructor<>();
  // The braces are positional: arguments 1, 2, 3, 4 are passed as left 1, right 2, top 3 and
  // bottom 4. All four are ints, so reordering the members of RectOffset would still compile and
  // would silently swap the sides.
  t.Factory([](int left, int right, int top, int bottom) { return RectOffset{left, right, top, bottom}; });
  t.Field("Left", &RectOffset::Left);
  t.Field("Right", &RectOffset::Right);
  t.Field("Top", &RectOffset::Top);
  t.Field("Bottom", &RectOffset::Bottom);
  t.Property("Horizontal", &RectOffset::Horizontal);
  t.Property("Vertical", &RectOffset::Vertical);
}

QUILL_ENGINE_COMPONENT(ui::LayoutElement, "Engine.LayoutElement");
QUILL_REFLECT(ui::LayoutElement, "Engine.LayoutElement") {
  using ui::LayoutElement;
  t.Base<ui::UIBehaviour>();
  t.Constructor<>();
  t.Property("IgnoreLayout", &LayoutElement::IgnoreLayout, &LayoutElement::SetIgnoreLayout);
  t.Property("MinWidth", &LayoutElement::MinWidth, &LayoutElement::SetMinWidth);
  t.Property("MinHeight", &LayoutElement::MinHeight, &LayoutElement::SetMinHeight);
  // Here the preferred size can be written, whereas Image, Text and LayoutGroup register the same
  // name with a getter only. Code that handles layout components by name cannot assume the
  // property is settable.
  t.Property("PreferredWidth", &LayoutElement::PreferredWidth, &LayoutElement::SetPreferredWidth);
  t.Property("PreferredHeight", &LayoutElement::PreferredHeight, &LayoutElement::SetPreferredHeight);
  t.Property("FlexibleWidth", &LayoutElement::FlexibleWidth, &LayoutElement::SetFlexibleWidth);
  t.Property("FlexibleHeight", &LayoutElement::FlexibleHeight, &LayoutElement::SetFlexibleHeight);
  t.Property("LayoutPriority", &LayoutElement::LayoutPriority, &LayoutElement::SetLayoutPriority);
}

QUILL_REFLECT(ui::LayoutGroup, "Engine.LayoutGroup") {
  using ui::LayoutGroup;
  t.Base<ui::UIBehaviour>();
  // Written as a whole RectOffset through SetPadding. To change one side, take the current
  // padding, alter that side and assign the result back.
  t.Property("Padding", &LayoutGroup::Padding, &LayoutGroup::SetPadding);
  t.Property("ChildAlignment", &LayoutGroup::ChildAlignment, &LayoutGroup::SetChildAlignment);
  t.Property("PreferredWidth", [](const LayoutGroup& g) { return g.PreferredWidth(); });
  t.Property("PreferredHeight", [](const LayoutGroup& g) { return g.PreferredHeight(); });
}

QUILL_REFLECT(ui::HorizontalOrVerticalLayoutGroup, "Engine.HorizontalOrVerticalLayoutGroup") {
  using G = ui::HorizontalOrVerticalLayoutGroup;
  // Like LayoutGroup, this is a shared base without a constructor. Only the horizontal, vertical
  // and grid groups can be created by name.
  t.Base<ui::LayoutGroup>();
  t.Property("Spacing", &G::Spacing, &G::SetSpacing);
  t.Property("ChildForceExpandWidth", &G::ChildForceExpandWidth, &G::SetChildForceExpandWidth);
  t.Property("ChildForceExpandHeight", &G::ChildForceExpandHeight, &G::SetChildForceExpandHeight);
  t.Property("ChildControlWidth", &G::ChildControlWidth, &G::SetChildControlWidth);
  t.Property("ChildControlHeight", &G::ChildControlHeight, &G::SetChildControlHeight);
  t.Property("ReverseArrangement", &G::ReverseArrangement, &G::SetReverseArrangement);
}

QUILL_ENGINE_COMPONENT(ui::HorizontalLayoutGroup, "Engine.HorizontalLayoutGroup");
QUILL_REFLECT(ui::HorizontalLayoutGroup, "Engine.HorizontalLayoutGroup") {
  // Adds no members of its own: everything a script can set comes from the shared base, so a
  // property added there serves the vertical group as well.
  t.Base<ui::HorizontalOrVerticalLayoutGroup>();
  t.Constructor<>();
}

QUILL_ENGINE_COMPONENT(ui::VerticalLayoutGroup, "Engine.VerticalLayoutGroup");
QUILL_REFLECT(ui::VerticalLayoutGroup, "Engine.VerticalLayoutGroup") {
  t.Base<ui::HorizontalOrVerticalLayoutGroup>();
  t.Constructor<>();
}

QUILL_REFLECT(ui::GridLayoutGroup::Corner, "Engine.GridLayoutGroup.Corner") {
  using C = ui::GridLayoutGroup::Corner;
  t.Value("UpperLeft", C::UpperLeft);
  t.Value("UpperRight", C::UpperRight);
  t.Value("LowerLeft", C::LowerLeft);
  t.Value("LowerRight", C::LowerRight);
}
QUILL_REFLECT(ui::GridLayoutGroup::Axis, "Engine.GridLayoutGroup.Axis") {
  t.Value("Horizontal", ui::GridLayoutGroup::Axis::Horizontal);
  t.Value("Vertical", ui::GridLayoutGroup::Axis::Vertical);
}
QUILL_REFLECT(ui::GridLayoutGroup::Constraint, "Engine.GridLayoutGroup.Constraint") {
  using C = ui::GridLayoutGroup::Constraint;
  t.Value("Flexible", C::Flexible);
  t.Value("FixedColumnCount", C::FixedColumnCount);
  t.Value("FixedRowCount", C::FixedRowCount);
}

QUILL_ENGINE_COMPONENT(ui::GridLayoutGroup, "Engine.GridLayoutGroup");
QUILL_REFLECT(ui::GridLayoutGroup, "Engine.GridLayoutGroup") {
  using G = ui::GridLayoutGroup;
  t.Base<ui::LayoutGroup>();
  t.Constructor<>();
  t.Property("StartCorner", &G::StartCorner, &G::SetStartCorner);
  t.Property("StartAxis", &G::StartAxis, &G::SetStartAxis);
  t.Property("CellSize", &G::CellSize, &G::SetCellSize);
  // Not the Spacing of the horizontal and vertical groups. The grid is their sibling under
  // LayoutGroup, and each side registers its own property under that name, so nothing can be set
  // through LayoutGroup for both.
  t.Property("Spacing", &G::Spacing, &G::SetSpacing);
  t.Property("Constraint", &G::GetConstraint, &G::SetConstraint);
  t.Property("ConstraintCount", &G::ConstraintCount, &G::SetConstraintCount);
}

QUILL_REFLECT(ui::ContentSizeFitter::FitMode, "Engine.ContentSizeFitter.FitMode") {
  using F = ui::ContentSizeFitter::FitMode;
  t.Value("Unconstrained", F::Unconstrained);
  t.Value("MinSize", F::MinSize);
  t.Value("PreferredSize", F::PreferredSize);
}

QUILL_ENGINE_COMPONENT(ui::ContentSizeFitter, "Engine.ContentSizeFitter");
QUILL_REFLECT(ui::ContentSizeFitter, "Engine.ContentSizeFitter") {
  using F = ui::ContentSizeFitter;
  t.Base<ui::UIBehaviour>();
  t.Constructor<>();
  t.Property("HorizontalFit", &F::HorizontalFit, &F::SetHorizontalFit);
  t.Property("VerticalFit", &F::VerticalFit, &F::SetVerticalFit);
}

QUILL_REFLECT(ui::CanvasScaler::ScaleMode, "Engine.CanvasScaler.ScaleMode") {
  t.Value("ConstantPixelSize", ui::CanvasScaler::ScaleMode::ConstantPixelSize);
  t.Value("ScaleWithScreenSize", ui::CanvasScaler::ScaleMode::ScaleWithScreenSize);
}
QUILL_REFLECT(ui::CanvasScaler::ScreenMatchMode, "Engine.CanvasScaler.ScreenMatchMode") {
  using M = ui::CanvasScaler::ScreenMatchMode;
  t.Value("MatchWidthOrHeight", M::MatchWidthOrHeight);
  t.Value("Expand", M::Expand);
  t.Value("Shrink", M::Shrink);
}

QUILL_ENGINE_COMPONENT(ui::CanvasScaler, "Engine.CanvasScaler");
QUILL_REFLECT(ui::CanvasScaler, "Engine.CanvasScaler") {
  using S = ui::CanvasScaler;
  t.Base<ui::UIBehaviour>();
  t.Constructor<>();
  // The scaler's settings are plain fields, so an assignment only stores the value and no setter
  // runs at that moment.
  t.Field("UiScaleMode", &S::UiScaleMode);
  t.Field("ScaleFactor", &S::ScaleFactor);
  t.Field("ReferencePixelsPerUnit", &S::ReferencePixelsPerUnit);
  t.Field("ReferenceResolution", &S::ReferenceResolution);
  // The registered name differs from the C++ member, which is called MatchMode because
  // ScreenMatchMode already names the nested enum.
  t.Field("ScreenMatchMode", &S::MatchMode);
  // Shares its name with a value of the ScreenMatchMode enum but is a separate thing: a field of
  // the scaler, not one of the modes.
  t.Field("MatchWidthOrHeight", &S::MatchWidthOrHeight);
  t.Method("ComputeScaleFactor", &S::ComputeScaleFactor);
}

// --- events ----------------------------------------------------------------------

namespace {

// The events a control raises, with the same members whatever their
// argument.
template <class E, class... A>
void EventMembers(reflect::TypeBuilder<E>& t) {
  // The listener is taken by value and moved into the event, which saves a second copy of the
  // callable. Whatever AddListener returns is handed back to the caller.
  t.Method("AddListener", [](E& e, typename E::Listener fn) { return e.AddListener(std::move(fn)); });
  t.Method("RemoveListener", &E::RemoveListener);
  t.Method("RemoveAllListeners", &E::RemoveAllListeners);
  t.Method("GetListenerCount", &E::GetListenerCount);
  // The pack A becomes the parameter list of the registered method: with A as bool the lambda
  // takes the event and one bool, and with an empty pack it takes the event alone.
  t.Method("Invoke", [](const E& e, A... args) { e.Invoke(args...); });
}

// A control's event as an object that keeps its control alive.
template <class C, class E>
auto EventOf(E C::*member) {
  // Only the pointer to the member is captured, not a control. One getter therefore serves each
  // instance of the class, and the control is supplied when the property is read.
  return [member](const C& c) {
    // A const control yields a shared pointer to const, so the const is cast away to get an owner
    // that fits a writable event.
    auto owner = std::const_pointer_cast<engine::Object>(c.shared_from_this());
    // The aliasing constructor makes a pointer that addresses the event but owns the control, as
    // the event is a member and has no life of its own. A listener that stores this pointer makes
    // the control hold itself, until that listener is removed.
    return std::shared_ptr<E>(owner, &(const_cast<C&>(c).*member));
  };
}

}  // namespace

// Each instantiation of the template is a separate C++ type and needs its own registration and
// name. A control that raises a new argument type needs another entry in this group.
QUILL_REFLECT(ui::UIEvent<>, "Engine.UIEvent") { EventMembers<ui::UIEvent<>>(t); }
// The argument type appears twice because the pack cannot be deduced from the builder. Left out,
// it would be empty and the lambda would call Invoke without its argument.
QUILL_REFLECT(ui::UIEvent<bool>, "Engine.UIEventBool") { EventMembers<ui::UIEvent<bool>, bool>(t); }
QUILL_REFLECT(ui::UIEvent<float>, "Engine.UIEventFloat") { EventMembers<ui::UIEvent<float>, float>(t); }
QUILL_REFLECT(ui::UIEvent<std::string>, "Engine.UIEventString") {
  EventMembers<ui::UIEvent<std::string>, std::string>(t);
}
QUILL_REFLECT(ui::UIEvent<engine::Vector2>, "Engine.UIEventVector2") {
  EventMembers<ui::UIEvent<engine::Vector2>, engine::Vector2>(t);
}

// The enum sits directly in namespace ui, but its registered name places it under
// PointerEventData. SelectionState does the same with Selectable, so do not derive registered
// names from the C++ scope.
QUILL_REFLECT(ui::InputButton, "Engine.PointerEventData.InputButton") {
  t.Value("Left", ui::InputButton::Left);
  t.Value("Right", ui::InputButton::Right);
  t.Value("Middle", ui::InputButton::Middle);
}

QUILL_REFLECT(ui::BaseEventData, "Engine.BaseEventData") {
  t.Constructor<>();
  t.Field("Used", &ui::BaseEventData::Used);
  t.Method("Use", &ui::BaseEventData::Use);
}

QUILL_REFLECT(ui::RaycastResult, "Engine.RaycastResult") {
  using R = ui::RaycastResult;
  t.ValueType();
  t.Constructor<>();
  t.Field("GameObject", &R::GameObject);
  t.Field("Distance", &R::Distance);
  t.Field("Index", &R::Index);
  t.Field("Depth", &R::Depth);
  t.Field("SortingLayer", &R::SortingLayer);
  t.Field("SortingOrder", &R::SortingOrder);
  t.Field("WorldPosition", &R::WorldPosition);
  t.Field("ScreenPosition", &R::ScreenPosition);
  // Asked from the method on each read and without a setter, so a script cannot declare a result
  // valid by assignment.
  t.Property("IsValid", &R::IsValid);
}

QUILL_REFLECT(ui::PointerEventData, "Engine.PointerEventData") {
  using P = ui::PointerEventData;
  t.Base<ui::BaseEventData>();
  t.Constructor<>();
  t.Field("PointerId", &P::PointerId);
  t.Field("Button", &P::Button);
  t.Field("Position", &P::Position);
  t.Field("Delta", &P::Delta);
  t.Field("PressPosition", &P::PressPosition);
  t.Field("ScrollDelta", &P::ScrollDelta);
  t.Field("PointerEnter", &P::PointerEnter);
  t.Field("PointerPress", &P::PointerPress);
  t.Field("RawPointerPress", &P::RawPointerPress);
  t.Field("LastPress", &P::LastPress);
  t.Field("PointerDrag", &P::PointerDrag);
  t.Field("PointerCurrentRaycast", &P::PointerCurrentRaycast);
  t.Field("PointerPressRaycast", &P::PointerPressRaycast);
  t.Field("EligibleForClick", &P::EligibleForClick);
  t.Field("ClickCount", &P::ClickCount);
  t.Field("ClickTime", &P::ClickTime);
  t.Field("Dragging", &P::Dragging);
  t.Field("UseDragThreshold", &P::UseDragThreshold);
  // SharedOf calls a member of the camera, which needs the complete type; a forward declaration in
  // place of camera.h would not compile. No camera gives null.
  t.Property("PressEventCamera", [](const P& p) { return SharedOf(p.PressEventCamera()); });
  t.Property("EnterEventCamera", [](const P& p) { return SharedOf(p.EnterEventCamera()); });
  t.Method("IsPointerMoving", &P::IsPointerMoving);
  t.Method("IsScrolling", &P::IsScrolling);
}

QUILL_REFLECT(ui::BaseRaycaster, "Engine.BaseRaycaster") {
  t.Base<ui::UIBehaviour>();
  t.Property("EventCamera", [](const ui::BaseRaycaster& r) { return SharedOf(r.EventCamera()); });
}

QUILL_ENGINE_COMPONENT(ui::GraphicRaycaster, "Engine.GraphicRaycaster");
QUILL_REFLECT(ui::GraphicRaycaster, "Engine.GraphicRaycaster") {
  t.Base<ui::BaseRaycaster>();
  t.Constructor<>();
  t.Field("IgnoreReversedGraphics", &ui::GraphicRaycaster::IgnoreReversedGraphics);
}

// No members, but the entry is needed as the link between PointerInputModule and UIBehaviour in
// the chain of registered bases.
QUILL_REFLECT(ui::BaseInputModule, "Engine.BaseInputModule") { t.Base<ui::UIBehaviour>(); }

QUILL_ENGINE_COMPONENT(ui::PointerInputModule, "Engine.PointerInputModule");
QUILL_REFLECT(ui::PointerInputModule, "Engine.PointerInputModule") {
  t.Base<ui::BaseInputModule>();
  t.Constructor<>();
  t.Method("GetPointerData", &ui::PointerInputModule::GetPointerData);
}

QUILL_ENGINE_COMPONENT(ui::EventSystem, "Engine.EventSystem");
QUILL_REFLECT(ui::EventSystem, "Engine.EventSystem") {
  using E = ui::EventSystem;
  t.Base<ui::UIBehaviour>();
  t.Constructor<>();
  // The lambda runs on each read, so the result follows a change of the current event system. Read
  // it again instead of keeping it; it is null when Current() returns null.
  t.StaticProperty("Current", [] { return SharedOf(E::Current()); });
  t.Field("PixelDragThreshold", &E::PixelDragThreshold);
  t.Field("SendNavigationEvents", &E::SendNavigationEvents);
  t.Field("FirstSelectedGameObject", &E::FirstSelectedGameObject);
  // Has no setter. The selection is changed through SetSelectedGameObject below, and
  // AlreadySelecting can be read beside it.
  t.Property("CurrentSelectedGameObject", &E::CurrentSelectedGameObject);
  t.Property("AlreadySelecting", &E::AlreadySelecting);
  t.Method("SetSelectedGameObject", [](E& e, std::shared_ptr<engine::SceneObject> o) { e.SetSelectedGameObject(o); });
  // Two forms share one name and are told apart by their parameters: without an argument, or with
  // a pointer id. Lambdas are used because a member pointer cannot carry a default argument and is
  // ambiguous for an overloaded method.
  t.Method("IsPointerOverGameObject", [](const E& e) { return e.IsPointerOverGameObject(); });
  t.Method("IsPointerOverGameObject", [](const E& e, int id) { return e.IsPointerOverGameObject(id); });
}

// --- controls --------------------------------------------------------------------

QUILL_REFLECT(ui::ColorBlock, "Engine.ColorBlock") {
  using C = ui::ColorBlock;
  t.ValueType();
  t.Constructor<>();
  t.Field("NormalColor", &C::NormalColor);
  t.Field("HighlightedColor", &C::HighlightedColor);
  t.Field("PressedColor", &C::PressedColor);
  t.Field("SelectedColor", &C::SelectedColor);
  t.Field("DisabledColor", &C::DisabledColor);
  t.Field("ColorMultiplier", &C::ColorMultiplier);
  t.Field("FadeDuration", &C::FadeDuration);
}

QUILL_REFLECT(ui::SelectionState, "Engine.Selectable.SelectionState") {
  using S = ui::SelectionState;
  t.Value("Normal", S::Normal);
  t.Value("Highlighted", S::Highlighted);
  t.Value("Pressed", S::Pressed);
  t.Value("Selected", S::Selected);
  t.Value("Disabled", S::Disabled);
}
QUILL_REFLECT(ui::Selectable::Transition, "Engine.Selectable.Transition") {
  t.Value("None", ui::Selectable::Transition::None);
  t.Value("ColorTint", ui::Selectable::Transition::ColorTint);
}
QUILL_REFLECT(ui::Selectable::NavigationMode, "Engine.Navigation.Mode") {
  // None is the only navigation mode with a registered name, so a scene file can name no other.
  t.Value("None", ui::Selectable::NavigationMode::None);
}

QUILL_ENGINE_COMPONENT(ui::Selectable, "Engine.Selectable");
QUILL_REFLECT(ui::Selectable, "Engine.Selectable") {
  using S = ui::Selectable;
  t.Base<ui::UIBehaviour>();
  t.Constructor<>();
  t.Property("Interactable", &S::Interactable, &S::SetInteractable);
  t.Property("Transition", &S::GetTransition, &S::SetTransition);
  // The state colours travel together as one ColorBlock, and a write goes through SetColors.
  // Change a single tint by altering a block and assigning it whole.
  t.Property("Colors", &S::Colors, &S::SetColors);
  t.Property("TargetGraphic", &S::TargetGraphic, &S::SetTargetGraphic);
  t.Field("Navigation", &S::Navigation);
  t.Property("CurrentSelectionState", &S::CurrentSelectionState);
  t.Method("IsInteractable", &S::IsInteractable);
  t.Method("Select", &S::Select);
}

QUILL_ENGINE_COMPONENT(ui::Button, "Engine.Button");
QUILL_REFLECT(ui::Button, "Engine.Button") {
  t.Base<ui::Selectable>();
  t.Constructor<>();
  // The event has a getter only: scripts add and remove listeners on it but cannot swap the event
  // object itself. The same holds for the OnValueChanged and OnEndEdit properties below.
  t.Property("OnClick", EventOf(&ui::Button::OnClick));
  t.Method("Press", &ui::Button::Press);
}

QUILL_ENGINE_COMPONENT(ui::ToggleGroup, "Engine.ToggleGroup");
QUILL_REFLECT(ui::ToggleGroup, "Engine.ToggleGroup") {
  using G = ui::ToggleGroup;
  t.Base<ui::UIBehaviour>();
  t.Constructor<>();
  t.Field("AllowSwitchOff", &G::AllowSwitchOff);
  t.Method("AnyTogglesOn", &G::AnyTogglesOn);
  // The call is written without arguments, so any parameter with a default takes that default and
  // scripts see a method with no parameters.
  t.Method("SetAllTogglesOff", [](G& g) { g.SetAllTogglesOff(); });
  t.Method("GetFirstActiveToggle", &G::GetFirstActiveToggle);
}

QUILL_ENGINE_COMPONENT(ui::Toggle, "Engine.Toggle");
QUILL_REFLECT(ui::Toggle, "Engine.Toggle") {
  using T = ui::Toggle;
  t.Base<ui::Selectable>();
  t.Constructor<>();
  t.Property("IsOn", &T::IsOn, &T::SetIsOn);
  t.Property("Group", &T::Group, &T::SetGroup);
  // Registered as Graphic, while the member is called CheckGraphic; a member named Graphic would
  // hide the class ui::Graphic inside Toggle.
  t.Field("Graphic", &T::CheckGraphic);
  t.Property("OnValueChanged", EventOf(&T::OnValueChanged));
  t.Method("SetIsOnWithoutNotify", &T::SetIsOnWithoutNotify);
}

QUILL_REFLECT(ui::Slider::Direction, "Engine.Slider.Direction") {
  using D = ui::Slider::Direction;
  t.Value("LeftToRight", D::LeftToRight);
  t.Value("RightToLeft", D::RightToLeft);
  t.Value("BottomToTop", D::BottomToTop);
  t.Value("TopToBottom", D::TopToBottom);
}

QUILL_ENGINE_COMPONENT(ui::Slider, "Engine.Slider");
QUILL_REFLECT(ui::Slider, "Engine.Slider") {
  using S = ui::Slider;
  t.Base<ui::Selectable>();
  t.Constructor<>();
  t.Property("FillRect", &S::FillRect, &S::SetFillRect);
  t.Property("HandleRect", &S::HandleRect, &S::SetHandleRect);
  t.Property("Direction", &S::GetDirection, &S::SetDirection);
  t.Property("MinValue", &S::MinValue, &S::SetMinValue);
  t.Property("MaxValue", &S::MaxValue, &S::SetMaxValue);
  t.Property("WholeNumbers", &S::WholeNumbers, &S::SetWholeNumbers);
  // The lambda reduces the setter to one float, the shape a property needs, and leaves any further
  // parameter of SetValue at its default. SetValueWithoutNotify below is wrapped in the same way.
  t.Property("Value", &S::Value, [](S& s, float v) { s.SetValue(v); });
  t.Property("NormalizedValue", &S::NormalizedValue, &S::SetNormalizedValue);
  t.Property("OnValueChanged", EventOf(&S::OnValueChanged));
  t.Method("SetValueWithoutNotify", [](S& s, float v) { s.SetValueWithoutNotify(v); });
}

QUILL_REFLECT(ui::ScrollRect::MovementType, "Engine.ScrollRect.MovementType") {
  using M = ui::ScrollRect::MovementType;
  t.Value("Unrestricted", M::Unrestricted);
  t.Value("Elastic", M::Elastic);
  t.Value("Clamped", M::Clamped);
}

QUILL_ENGINE_COMPONENT(ui::ScrollRect, "Engine.ScrollRect");
QUILL_REFLECT(ui::ScrollRect, "Engine.ScrollRect") {
  using S = ui::ScrollRect;
  t.Base<ui::UIBehaviour>();
  t.Constructor<>();
  t.Field("Content", &S::Content);
  t.Field("Viewport", &S::Viewport);
  t.Field("Horizontal", &S::Horizontal);
  t.Field("Vertical", &S::Vertical);
  // Bound to the member Movement, since MovementType is taken by the nested enum.
  t.Field("MovementType", &S::Movement);
  t.Field("Elasticity", &S::Elasticity);
  t.Field("Inertia", &S::Inertia);
  t.Field("DecelerationRate", &S::DecelerationRate);
  t.Field("ScrollSensitivity", &S::ScrollSensitivity);
  t.Property("OnValueChanged", EventOf(&S::OnValueChanged));
  t.Property("Velocity", &S::Velocity, &S::SetVelocity);
  // These three getters ask for a mutable ScrollRect, unlike the const getters elsewhere, so they
  // cannot be used on a const one. Do not take a read for free of side effects without checking
  // the method.
  t.Property("NormalizedPosition", [](S& s) { return s.NormalizedPosition(); }, &S::SetNormalizedPosition);
  t.Property("HorizontalNormalizedPosition", [](S& s) { return s.HorizontalNormalizedPosition(); },
             &S::SetHorizontalNormalizedPosition);
  t.Property("VerticalNormalizedPosition", [](S& s) { return s.VerticalNormalizedPosition(); },
             &S::SetVerticalNormalizedPosition);
  t.Method("StopMovement", &S::StopMovement);
}

QUILL_REFLECT(ui::InputField::ContentType, "Engine.InputField.ContentType") {
  using C = ui::InputField::ContentType;
  t.Value("Standard", C::Standard);
  t.Value("Autocorrected", C::Autocorrected);
  t.Value("IntegerNumber", C::IntegerNumber);
  t.Value("DecimalNumber", C::DecimalNumber);
  t.Value("Alphanumeric", C::Alphanumeric);
  t.Value("Name", C::Name);
  t.Value("EmailAddress", C::EmailAddress);
  t.Value("Password", C::Password);
  t.Value("Pin", C::Pin);
}

QUILL_ENGINE_COMPONENT(ui::InputField, "Engine.InputField");
QUILL_REFLECT(ui::InputField, "Engine.InputField") {
  using F = ui::InputField;
  t.Base<ui::Selectable>();
  t.Constructor<>();
  t.Property("Text", &F::GetText, &F::SetText);
  t.Property("CharacterLimit", &F::CharacterLimit, &F::SetCharacterLimit);
  t.Property("ContentType", &F::GetContentType, &F::SetContentType);
  t.Field("TextComponent", &F::TextComponent);
  t.Field("Placeholder", &F::Placeholder);
  t.Field("ReadOnly", &F::ReadOnly);
  // Focus can be read but not assigned; ActivateInputField and DeactivateInputField are the calls
  // offered for it.
  t.Property("IsFocused", &F::IsFocused);
  t.Property("OnValueChanged", EventOf(&F::OnValueChanged));
  t.Property("OnEndEdit", EventOf(&F::OnEndEdit));
  t.Method("ActivateInputField", &F::ActivateInputField);
  t.Method("DeactivateInputField", &F::DeactivateInputField);
  // The string arrives by value and is moved on, so the lambda itself adds no second copy of the
  // text.
  t.Method("SetTextWithoutNotify", [](F& f, std::string s) { f.SetTextWithoutNotify(std::move(s)); });
}
