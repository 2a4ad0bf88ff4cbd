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

template <class T>
std::shared_ptr<T> SharedOf(T* p) {
  if (p == nullptr) return nullptr;
  return std::static_pointer_cast<T>(p->shared_from_this());
}

}  // namespace

// --- rebuild queues ------------------------------------------------------------

QUILL_REFLECT(ui::CanvasUpdate, "Engine.CanvasUpdate") {
  using ui::CanvasUpdate;
  t.Value("Prelayout", CanvasUpdate::Prelayout);
  t.Value("Layout", CanvasUpdate::Layout);
  t.Value("PostLayout", CanvasUpdate::PostLayout);
  t.Value("PreRender", CanvasUpdate::PreRender);
  t.Value("LatePreRender", CanvasUpdate::LatePreRender);
  t.Value("MaxUpdateValue", CanvasUpdate::MaxUpdateValue);
}

QUILL_REFLECT(ui::ICanvasElement, "Engine.ICanvasElement") {
  t.Interface();
  t.Property("Transform", [](const ui::ICanvasElement& e) { return SharedOf(e.ElementTransform()); });
  t.Method("IsDestroyed", &ui::ICanvasElement::IsDestroyed);
}

QUILL_REFLECT(ui::CanvasElementQueue, "Engine.CanvasElementQueue") {
  t.Property("Count", &ui::CanvasElementQueue::Count);
  t.Method("Get", &ui::CanvasElementQueue::Get);
}

QUILL_REFLECT(ui::CanvasUpdateRegistry, "Engine.CanvasUpdateRegistry") {
  using R = ui::CanvasUpdateRegistry;
  t.StaticProperty("Instance", [] { return std::shared_ptr<R>(std::shared_ptr<R>(), &R::Instance()); });
  t.Field("m_LayoutRebuildQueue", &R::m_LayoutRebuildQueue, reflect::NonPublic);
  t.Field("m_GraphicRebuildQueue", &R::m_GraphicRebuildQueue, reflect::NonPublic);
  t.StaticMethod("IsRebuildingLayout", &R::IsRebuildingLayout);
  t.StaticMethod("IsRebuildingGraphics", &R::IsRebuildingGraphics);
}

QUILL_REFLECT(ui::LayoutRebuilder, "Engine.LayoutRebuilder") {
  t.Implements<ui::ICanvasElement>();
  t.StaticMethod("MarkLayoutForRebuild", [](std::shared_ptr<engine::RectTransform> rect) {
    if (rect) ui::LayoutRebuilder::MarkLayoutForRebuild(*rect);
  });
  t.StaticMethod("ForceRebuildLayoutImmediate", [](std::shared_ptr<engine::RectTransform> rect) {
    if (rect) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
  });
}

// --- graphics ------------------------------------------------------------------

QUILL_REFLECT(ui::UIBehaviour, "Engine.UIBehaviour") {
  t.Base<engine::Behaviour>();
  t.Method("IsActive", &ui::UIBehaviour::IsActive);
  t.Method("IsDestroyed", [](const ui::UIBehaviour& b) { return b.UIBehaviour::IsDestroyed(); });
  t.Property("RectTransform", [](const ui::UIBehaviour& b) { return SharedOf(b.GetRectTransform()); });
}

QUILL_REFLECT(ui::Graphic, "Engine.Graphic") {
  using ui::Graphic;
  t.Base<ui::UIBehaviour>();
  t.Implements<ui::ICanvasElement>();
  t.Property("Color", &Graphic::Color, &Graphic::SetColor);
  t.Property("RaycastTarget", &Graphic::RaycastTarget, &Graphic::SetRaycastTarget);
  t.Property("Canvas", &Graphic::GetCanvas);
  t.Property("MainTexture", &Graphic::MainTexture);
  t.Method("SetAllDirty", &Graphic::SetAllDirty);
  t.Method("SetVerticesDirty", &Graphic::SetVerticesDirty);
  t.Method("SetMaterialDirty", &Graphic::SetMaterialDirty);
  t.Method("SetLayoutDirty", &Graphic::SetLayoutDirty);
  t.Method("CrossFadeColor", &Graphic::CrossFadeColor);
  t.Method("GetPixelAdjustedRect", &Graphic::GetPixelAdjustedRect);
}

QUILL_REFLECT(ui::Image::Type, "Engine.Image.Type") {
  using T = ui::Image::Type;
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

QUILL_ENGINE_COMPONENT(ui::Image, "Engine.Image");
QUILL_REFLECT(ui::Image, "Engine.Image") {
  using ui::Image;
  t.Base<ui::Graphic>();
  t.Constructor<>();
  t.Property("Sprite", &Image::Sprite, &Image::SetSprite);
  t.Property("Type", &Image::GetType, &Image::SetType);
  t.Property("FillMethod", &Image::GetFillMethod, &Image::SetFillMethod);
  t.Property("FillAmount", &Image::FillAmount, &Image::SetFillAmount);
  t.Property("FillClockwise", &Image::FillClockwise, &Image::SetFillClockwise);
  t.Property("FillOrigin", &Image::FillOrigin, &Image::SetFillOrigin);
  t.Property("FillCenter", &Image::FillCenter, &Image::SetFillCenter);
  t.Property("PreserveAspect", &Image::PreserveAspect, &Image::SetPreserveAspect);
  t.Property("PixelsPerUnitMultiplier", &Image::PixelsPerUnitMultiplier, &Image::SetPixelsPerUnitMultiplier);
  t.Property("PixelsPerUnit", &Image::PixelsPerUnit);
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

QUILL_REFLECT(ui::FontStyle, "Engine.FontStyle") {
  using T = ui::FontStyle;
  t.Value("Normal", T::Normal);
  t.Value("Bold", T::Bold);
  t.Value("Italic", T::Italic);
  t.Value("BoldAndItalic", T::BoldAndItalic);
}

QUILL_REFLECT(ui::HorizontalWrapMode, "Engine.HorizontalWrapMode") {
  t.Value("Wrap", ui::HorizontalWrapMode::Wrap);
  t.Value("Overflow", ui::HorizontalWrapMode::Overflow);
}

QUILL_REFLECT(ui::VerticalWrapMode, "Engine.VerticalWrapMode") {
  t.Value("Truncate", ui::VerticalWrapMode::Truncate);
  t.Value("Overflow", ui::VerticalWrapMode::Overflow);
}

QUILL_ENGINE_COMPONENT(ui::Text, "Engine.Text");
QUILL_REFLECT(ui::Text, "Engine.Text") {
  using ui::Text;
  t.Base<ui::Graphic>();
  t.Constructor<>();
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
  t.Field("Padding", &ui::RectMask2D::Padding);
  t.Property("CanvasRect", &ui::RectMask2D::CanvasRect);
}

// --- layout --------------------------------------------------------------------

QUILL_REFLECT(ui::RectOffset, "Engine.RectOffset") {
  using ui::RectOffset;
  t.ValueType();
  t.Constructor<>();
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
  t.Property("PreferredWidth", &LayoutElement::PreferredWidth, &LayoutElement::SetPreferredWidth);
  t.Property("PreferredHeight", &LayoutElement::PreferredHeight, &LayoutElement::SetPreferredHeight);
  t.Property("FlexibleWidth", &LayoutElement::FlexibleWidth, &LayoutElement::SetFlexibleWidth);
  t.Property("FlexibleHeight", &LayoutElement::FlexibleHeight, &LayoutElement::SetFlexibleHeight);
  t.Property("LayoutPriority", &LayoutElement::LayoutPriority, &LayoutElement::SetLayoutPriority);
}

QUILL_REFLECT(ui::LayoutGroup, "Engine.LayoutGroup") {
  using ui::LayoutGroup;
  t.Base<ui::UIBehaviour>();
  t.Property("Padding", &LayoutGroup::Padding, &LayoutGroup::SetPadding);
  t.Property("ChildAlignment", &LayoutGroup::ChildAlignment, &LayoutGroup::SetChildAlignment);
  t.Property("PreferredWidth", [](const LayoutGroup& g) { return g.PreferredWidth(); });
  t.Property("PreferredHeight", [](const LayoutGroup& g) { return g.PreferredHeight(); });
}

QUILL_REFLECT(ui::HorizontalOrVerticalLayoutGroup, "Engine.HorizontalOrVerticalLayoutGroup") {
  using G = ui::HorizontalOrVerticalLayoutGroup;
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
  t.Field("UiScaleMode", &S::UiScaleMode);
  t.Field("ScaleFactor", &S::ScaleFactor);
  t.Field("ReferencePixelsPerUnit", &S::ReferencePixelsPerUnit);
  t.Field("ReferenceResolution", &S::ReferenceResolution);
  t.Field("ScreenMatchMode", &S::MatchMode);
  t.Field("MatchWidthOrHeight", &S::MatchWidthOrHeight);
  t.Method("ComputeScaleFactor", &S::ComputeScaleFactor);
}
