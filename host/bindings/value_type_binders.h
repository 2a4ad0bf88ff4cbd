// The value-type binders: 2D vectors, 3D vectors and rotations stay unboxed
// in script code, with their operators run natively (construction, + - * /,
// negation, equality, Dot, Cross, Distance, magnitudes, normalized, one and
// zero; rotation products, Angle, Euler, eulerAngles and identity; the
// implicit conversions between the two vector kinds).
#pragma once
#include <memory>

#include "platform/quillrun/registrations.h"

namespace HotDll {

class Vector2Binder;
class Vector3Binder;
class QuaternionBinder;

/// A binder that lends its operations from the runtime's binder of the type.
class ValueTypeBinderBase : public quillrun::ValueTypeBinder {
 public:
  explicit ValueTypeBinderBase(std::unique_ptr<quillrun::ValueTypeBinder> inner) : m_inner(std::move(inner)) {}
  const reflect::TypeRef& Type() const override { return m_inner->Type(); }
  void Register(quillrun::AppDomain& domain, lua_State* L) override { m_inner->Register(domain, L); }
  void Push(lua_State* L, const reflect::Value& value) override { m_inner->Push(L, value); }
  bool Read(lua_State* L, int index, reflect::Value& out) override { return m_inner->Read(L, index, out); }
  void* PushBlank(lua_State* L) override { return m_inner->PushBlank(L); }
  const void* StorageAt(lua_State* L, int index) override { return m_inner->StorageAt(L, index); }

 private:
  std::unique_ptr<quillrun::ValueTypeBinder> m_inner;
};

class Vector2Binder final : public ValueTypeBinderBase {
 public:
  Vector2Binder() : ValueTypeBinderBase(quillrun::MakeVector2Binder()) {}
};
class Vector3Binder final : public ValueTypeBinderBase {
 public:
  Vector3Binder() : ValueTypeBinderBase(quillrun::MakeVector3Binder()) {}
};
class QuaternionBinder final : public ValueTypeBinderBase {
 public:
  QuaternionBinder() : ValueTypeBinderBase(quillrun::MakeQuaternionBinder()) {}
};

}  // namespace HotDll
