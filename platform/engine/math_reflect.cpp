// Registrations of the math value types, so that scene files, script code and
// the JSON mapper can read and write them field by field.
#include "platform/engine/animation_curve.h"
#include "platform/engine/bounds.h"
#include "platform/engine/color.h"
#include "platform/engine/matrix4x4.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/rect.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/engine/vector4.h"
#include "platform/reflect/builder.h"

// The strings given to Field are the keys that JsonUtility looks up, so {"x": 1, "y": 2} fills a
// Vector2. Changing one still compiles but stops existing data from matching.
QUILL_REFLECT(engine::Vector2, "Engine.Vector2") {
  using engine::Vector2;
  t.ValueType();
  t.Constructor<>();
  t.Constructor<float, float>();
  t.Field("x", &Vector2::x);
  t.Field("y", &Vector2::y);
  // Computed from the components, so these are properties with a getter alone. JsonUtility goes
  // through fields only and does not read them.
  t.Property("magnitude", &Vector2::Magnitude);
  t.Property("sqrMagnitude", &Vector2::SqrMagnitude);
  t.Property("normalized", &Vector2::Normalized);
  t.StaticMethod("Dot", &Vector2::Dot);
  t.StaticMethod("Distance", &Vector2::Distance);
  t.StaticMethod("Lerp", &Vector2::Lerp);
  t.StaticMethod("Angle", &Vector2::Angle);
}

QUILL_REFLECT(engine::Vector3, "Engine.Vector3") {
  using engine::Vector3;
  t.ValueType();
  t.Constructor<>();
  // The two-float form stands beside the full one, so callers by reflection can leave out z as C++
  // callers can.
  t.Constructor<float, float>();
  t.Constructor<float, float, float>();
  t.Field("x", &Vector3::x);
  t.Field("y", &Vector3::y);
  t.Field("z", &Vector3::z);
  t.Property("magnitude", &Vector3::Magnitude);
  t.Property("sqrMagnitude", &Vector3::SqrMagnitude);
  t.Property("normalized", &Vector3::Normalized);
  t.StaticMethod("Dot", &Vector3::Dot);
  t.StaticMethod("Cross", &Vector3::Cross);
  t.StaticMethod("Distance", &Vector3::Distance);
  t.StaticMethod("Lerp", &Vector3::Lerp);
  t.StaticMethod("Angle", &Vector3::Angle);
}

// Plain data: the four components can be built, read and written through the registry, but no
// derived values or operations are offered.
QUILL_REFLECT(engine::Vector4, "Engine.Vector4") {
  using engine::Vector4;
  t.ValueType();
  t.Constructor<>();
  t.Constructor<float, float, float, float>();
  t.Field("x", &Vector4::x);
  t.Field("y", &Vector4::y);
  t.Field("z", &Vector4::z);
  t.Field("w", &Vector4::w);
}

QUILL_REFLECT(engine::Quaternion, "Engine.Quaternion") {
  using engine::Quaternion;
  t.ValueType();
  t.Constructor<>();
  // Takes the four raw components. A caller that has angles needs Euler below, which takes three
  // floats.
  t.Constructor<float, float, float, float>();
  t.Field("x", &Quaternion::x);
  t.Field("y", &Quaternion::y);
  t.Field("z", &Quaternion::z);
  t.Field("w", &Quaternion::w);
  t.Property("eulerAngles", &Quaternion::EulerAngles);
  // The lambda gives the registry one plain signature of three floats, whatever form Euler itself
  // is declared in.
  t.StaticMethod("Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); });
  t.StaticMethod("AngleAxis", &Quaternion::AngleAxis);
  t.StaticMethod("Inverse", &Quaternion::Inverse);
  t.StaticMethod("Slerp", &Quaternion::Slerp);
  t.StaticMethod("Angle", &Quaternion::Angle);
}

QUILL_REFLECT(engine::Color, "Engine.Color") {
  using engine::Color;
  t.ValueType();
  t.Constructor<>();
  // Both the three-channel and the four-channel form are registered, so alpha may be left out.
  t.Constructor<float, float, float>();
  t.Constructor<float, float, float, float>();
  t.Field("r", &Color::r);
  t.Field("g", &Color::g);
  t.Field("b", &Color::b);
  t.Field("a", &Color::a);
}

QUILL_REFLECT(engine::Color32, "Engine.Color32") {
  using engine::Color32;
  t.ValueType();
  t.Constructor<>();
  // Channels are passed as bytes, 0 to 255, where Color takes floats.
  t.Constructor<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>();
  t.Field("r", &Color32::r);
  t.Field("g", &Color32::g);
  t.Field("b", &Color32::b);
  t.Field("a", &Color32::a);
}

QUILL_REFLECT(engine::Rect, "Engine.Rect") {
  using engine::Rect;
  t.ValueType();
  t.Constructor<>();
  t.Constructor<float, float, float, float>();
  t.Field("x", &Rect::x);
  t.Field("y", &Rect::y);
  t.Field("width", &Rect::width);
  t.Field("height", &Rect::height);
  // The stored form is a corner with a width and height; these three are derived from it. A JSON
  // record with "center" but no "x" or "y" therefore leaves the position at its default, since
  // unknown keys are skipped.
  t.Property("center", &Rect::Center);
  t.Property("min", &Rect::Min);
  t.Property("max", &Rect::Max);
  t.Method("Contains", &Rect::Contains);
  t.Method("Overlaps", &Rect::Overlaps);
}

QUILL_REFLECT(engine::Bounds, "Engine.Bounds") {
  using engine::Bounds;
  t.ValueType();
  t.Constructor<>();
  t.Constructor<engine::Vector3, engine::Vector3>();
  // Both fields are Vector3 values and are read through that type's own registration. {"center":
  // {"x": 1}} sets one number and leaves the others at their defaults.
  t.Field("center", &Bounds::center);
  t.Field("extents", &Bounds::extents);
  // Derived, so a "size" key in JSON has no effect; the extents have to be given.
  t.Property("size", &Bounds::Size);
  t.Property("min", &Bounds::Min);
  t.Property("max", &Bounds::Max);
}

QUILL_REFLECT(engine::Keyframe, "Engine.Keyframe") {
  using engine::Keyframe;
  t.ValueType();
  t.Constructor<>();
  // The short form takes no tangents; the four-float form below takes them as well.
  t.Constructor<float, float>();
  t.Constructor<float, float, float, float>();
  t.Field("time", &Keyframe::time);
  t.Field("value", &Keyframe::value);
  t.Field("inTangent", &Keyframe::inTangent);
  t.Field("outTangent", &Keyframe::outTangent);
}

// The names serve lookups through the registry. JsonUtility accepts the number of a wrap mode and
// rejects its name.
QUILL_REFLECT(engine::WrapMode, "Engine.WrapMode") {
  t.Value("Clamp", engine::WrapMode::Clamp);
  t.Value("Loop", engine::WrapMode::Loop);
  t.Value("PingPong", engine::WrapMode::PingPong);
}

QUILL_REFLECT(engine::AnimationCurve, "Engine.AnimationCurve") {
  using engine::AnimationCurve;
  t.ValueType();
  t.Constructor<>();
  // Registered with a getter and a setter instead of a member pointer, so a new key list goes
  // through SetKeys and the curve's own code sees the change.
  t.Property("keys", &AnimationCurve::Keys, &AnimationCurve::SetKeys);
  t.Field("preWrapMode", &AnimationCurve::PreWrapMode);
  t.Field("postWrapMode", &AnimationCurve::PostWrapMode);
  t.Property("length", &AnimationCurve::Length);
  t.Method("Evaluate", &AnimationCurve::Evaluate);
  // The lambda selects the time-and-value form and hands AddKey's result back to the caller.
  t.Method("AddKey", [](AnimationCurve& c, float time, float value) { return c.AddKey(time, value); });
}
