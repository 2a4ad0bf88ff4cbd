// Registering a host type: one QUILL_REFLECT block beside the type, in its
// .cpp, runs while the library loads.
//
//   QUILL_REFLECT(Ns::MyType, "Ns.MyType") {
//     t.Base<Parent>();
//     t.Field("speed", &Ns::MyType::speed);
//     t.Field("m_hidden", &Ns::MyType::m_hidden, reflect::NonPublic);
//     t.Property("Name", &Ns::MyType::GetName, &Ns::MyType::SetName);
//     t.Method("Play", &Ns::MyType::Play);
//     t.StaticMethod("Find", &Ns::MyType::Find);
//     t.Constructor<>();
//   }
//
// QUILL_REFLECT stands at global scope (outside any namespace). A type that
// registers private members names QUILL_REFLECT_ACCESS in its class body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/reflect/convert.h"
#include "platform/reflect/type_info.h"
#include "platform/reflect/type_ref.h"
#include "platform/reflect/value.h"

namespace reflect {

/// The registration body of T; QUILL_REFLECT defines Build for each type.
template <class T> struct Reflector {
  static void Build(TypeBuilder<T>& t);
};

namespace detail {

// ---- callable signatures ------------------------------------------------------

template <class F> struct Callable : Callable<decltype(&F::operator())> {
  static constexpr bool IsMember = false;  // a lambda: the call operator's class is not `self`
};
template <class R, class... A> struct Callable<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr bool IsMember = false;
};
template <class R, class... A> struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};
template <class R, class... A> struct Callable<R(A...)> : Callable<R (*)(A...)> {};
#define QUILL_REFLECT_MEMBER_CALLABLE(QUALIFIERS, CONST)            \
  template <class R, class C, class... A>                           \
  struct Callable<R (C::*)(A...) QUALIFIERS> {                      \
    using Result = R;                                               \
    using Args = std::tuple<A...>;                                  \
    using Class = C;                                                \
    static constexpr bool IsMember = true;                          \
    static constexpr bool IsConst = CONST;                          \
  };
QUILL_REFLECT_MEMBER_CALLABLE(, false)
QUILL_REFLECT_MEMBER_CALLABLE(const, true)
QUILL_REFLECT_MEMBER_CALLABLE(noexcept, false)
QUILL_REFLECT_MEMBER_CALLABLE(const noexcept, true)
QUILL_REFLECT_MEMBER_CALLABLE(&, false)
QUILL_REFLECT_MEMBER_CALLABLE(const&, true)
#undef QUILL_REFLECT_MEMBER_CALLABLE

template <class Tuple> struct TupleTail;
template <class H, class... R> struct TupleTail<std::tuple<H, R...>> {
  using Head = H;
  using Type = std::tuple<R...>;
};

// ---- argument holders -----------------------------------------------------------

// Keeps one converted argument alive for the call. References to structs
// and objects point into the Value; everything else is converted to a copy.
template <class P> class ArgHolder {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kByReference =
      std::is_lvalue_reference_v<P> && std::is_class_v<D> && !std::is_same_v<D, std::string> &&
      !IsSharedPtr<D>::value && !IsVector<D>::value && !IsStdFunction<D>::value &&
      !std::is_same_v<D, Decimal>;
  // A text taken by const reference is the Value's own string.
  static constexpr bool kTextByReference = std::is_same_v<P, const std::string&>;

 public:
  explicit ArgHolder(const Value& value) {
    if constexpr (std::is_same_v<D, Value>) {
      m_pointer = &value;
    } else if constexpr (std::is_same_v<D, std::string_view>) {
      if (value.GetKind() != Kind::String) ThrowConversion(value, TypeOf<D>());
      m_view = value.AsString();
    } else if constexpr (std::is_same_v<D, std::span<const Value>>) {
      if (value.GetKind() == Kind::Array) m_span = value.AsArray();
      else if (!value.IsNil()) ThrowConversion(value, TypeOf<std::vector<Value>>());
    } else if constexpr (kTextByReference) {
      if (value.GetKind() != Kind::String) ThrowConversion(value, TypeOf<D>());
      m_text = &value.AsString();
    } else if constexpr (kByReference) {
      m_pointer = static_cast<D*>(value.PointerTo(TypeOf<D>()));
      if (!m_pointer) ThrowConversion(value, TypeOf<D>());
    } else {
      m_copy.emplace(FromValue<D>(value));
    }
  }
  P Get() {
    if constexpr (std::is_same_v<D, Value>) return *m_pointer;
    else if constexpr (std::is_same_v<D, std::string_view>) return m_view;
    else if constexpr (std::is_same_v<D, std::span<const Value>>) return m_span;
    else if constexpr (kTextByReference) return *m_text;
    else if constexpr (kByReference) return *m_pointer;
    // A holder serves one call: a parameter taken by value gets the copy
    // itself (a callable moved is not a callable cloned).
    else if constexpr (!std::is_lvalue_reference_v<P>) return std::move(*m_copy);
    else return *m_copy;
  }

 private:
  std::conditional_t<std::is_same_v<D, Value>, const Value*, std::conditional_t<kByReference, D*, void*>>
      m_pointer = nullptr;
  std::string_view m_view;
  const std::string* m_text = nullptr;
  std::span<const Value> m_span;
  std::optional<std::conditional_t<kByReference || kTextByReference || std::is_same_v<D, Value> ||
                                       std::is_same_v<D, std::string_view> ||
                                       std::is_same_v<D, std::span<const Value>>,
                                   int, D>>
      m_copy;
};

template <class P> const TypeRef& ParamType() {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<D, std::span<const Value>>) return TypeOf<std::vector<Value>>();
  else return TypeOf<D>();
}

[[noreturn]] void ThrowArgument(int index, std::string_view method, const Value& value,
                                const TypeRef& expected);
[[noreturn]] void ThrowArgument(int index, std::string_view method, const ConversionError& error);

// Converts args into holders left to right, so the first bad argument is
// the one reported; then calls f(prefix..., converted...) and gives what it
// returns to `then` (called with nothing for a void f).
template <class Args, class Then, class F, class... Prefix>
decltype(auto) CallConvertedThen(std::string_view name, std::span<const Value> args, Then&& then, F&& f,
                                 Prefix&&... prefix) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
    std::tuple<std::optional<ArgHolder<std::tuple_element_t<I, Args>>>...> holders;
    (
        [&] {
          try {
            std::get<I>(holders).emplace(args[I]);
          } catch (const ConversionError& error) {
            ThrowArgument(static_cast<int>(I) + 1, name, error);
          }
        }(),
        ...);
    using R = std::invoke_result_t<F, Prefix..., std::tuple_element_t<I, Args>...>;
    if constexpr (std::is_void_v<R>) {
      std::invoke(f, std::forward<Prefix>(prefix)..., std::get<I>(holders)->Get()...);
      return then();
    } else {
      return then(std::invoke(f, std::forward<Prefix>(prefix)..., std::get<I>(holders)->Get()...));
    }
  }(std::make_index_sequence<std::tuple_size_v<Args>>{});
}

// The same, with the result as a Value (nil for a void f).
template <class Args, class F, class... Prefix>
Value CallConverted(std::string_view name, std::span<const Value> args, F&& f, Prefix&&... prefix) {
  const auto toValue = []<class... R>(R&&... result) -> Value {
    if constexpr (sizeof...(R) == 0) return {};
    else return ToValue(std::forward<R>(result)...);
  };
  return CallConvertedThen<Args>(name, args, toValue, std::forward<F>(f), std::forward<Prefix>(prefix)...);
}

// The same for an f that returns a std::vector: its items go to `out` one
// by one.
template <class Args, class F, class... Prefix>
void CallConvertedItems(std::string_view name, std::span<const Value> args, ItemSink& out, F&& f,
                        Prefix&&... prefix) {
  // Takes its result as a pack: CallConvertedThen also forms the no-result
  // call of `then`, which some compilers check even where f returns a list.
  const auto toItems = [&out](const auto&... items) {
    (
        [&](const auto& list) {
          out.Begin(list.size());
          for (const auto& item : list) out.Item(ToValue(item));
        }(items),
        ...);
  };
  CallConvertedThen<Args>(name, args, toItems, std::forward<F>(f), std::forward<Prefix>(prefix)...);
}

template <class Args> std::vector<const TypeRef*> ParamTypes() {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::vector<const TypeRef*>{&ParamType<std::tuple_element_t<I, Args>>()...};
  }(std::make_index_sequence<std::tuple_size_v<Args>>{});
}

// The parameters a method takes as plain values (by value or by const
// reference, not as a reflect::Value, which it may change in place), as
// MethodInfo::TakesAsInput reports them.
template <class P>
constexpr bool kInputParam = !std::is_same_v<std::remove_cvref_t<P>, Value> &&
                             !(std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>);
template <class Args> std::uint32_t InputParams() {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::uint32_t bits = 0;
    ((bits |= (I < 32 && kInputParam<std::tuple_element_t<I, Args>>) ? (1u << (I % 32)) : 0u), ...);
    return bits;
  }(std::make_index_sequence<std::tuple_size_v<Args>>{});
}

// The object an instance method is called on, as a C&.
template <class C> C& SelfOf(const Value& self, std::string_view method) {
  void* p = self.PointerTo(TypeOf<C>());
  if (!p) ThrowArgument(0, method, self, TypeOf<C>());
  return *static_cast<C*>(p);
}

}  // namespace detail

/// Fills in one registered type. Obtained only inside QUILL_REFLECT.
template <class T> class TypeBuilder {
 public:
  explicit TypeBuilder(std::string fullName) : m_type(new TypeInfo(std::move(fullName), TypeOf<T>())) {
    m_type->m_isEnum = std::is_enum_v<T>;
    m_type->m_isAbstract = std::is_abstract_v<T>;
    if constexpr (std::is_enum_v<T>) {
      m_type->m_isValueType = true;
      m_type->m_underlying = &TypeOf<std::underlying_type_t<T>>();
    }
  }

  // ---- the type itself -----------------------------------------------------

  /// The base class; it may be registered later (or never, which ends the
  /// inherited-member walk there).
  template <class B> TypeBuilder& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
    m_type->m_bases.insert(m_type->m_bases.begin(),
                           {&TypeOf<B>(), &UpcastTo<B>, false});
    return *this;
  }
  /// An interface T implements (a further base class).
  template <class I> TypeBuilder& Implements() {
    static_assert(std::is_base_of_v<I, T> && !std::is_same_v<I, T>);
    m_type->m_bases.push_back({&TypeOf<I>(), &UpcastTo<I>, true});
    return *this;
  }
  TypeBuilder& Interface() { m_type->m_isInterface = m_type->m_isAbstract = true; return *this; }
  TypeBuilder& Abstract() { m_type->m_isAbstract = true; return *this; }
  /// A value type: constructors give Struct values; Values carry copies.
  TypeBuilder& ValueType() { m_type->m_isValueType = true; return *this; }
  /// A static class: static members only, no constructor.
  TypeBuilder& Static() { m_type->m_isStatic = true; return *this; }

  // ---- fields ----------------------------------------------------------------

  /// An instance field, from a pointer to a data member of T or of a base.
  template <class C, class M>
  TypeBuilder& Field(std::string name, M C::*member, Access access = Access::Public) {
    static_assert(std::is_base_of_v<C, T>);
    FieldInfo& f = NewField(std::move(name), TypeOf<M>(), access, false);
    f.m_get = [member](const void* p) { return ToValue(static_cast<const T*>(p)->*member); };
    if constexpr (!std::is_const_v<M>) {
      f.m_set = [member](void* p, const reflect::Value& v) {
        static_cast<T*>(p)->*member = FromValue<M>(v);
      };
      f.m_address = [member](void* p) -> void* { return &(static_cast<T*>(p)->*member); };
    }
    return *this;
  }
  /// A static field, from a pointer to the variable.
  template <class M>
  TypeBuilder& StaticField(std::string name, M* variable, Access access = Access::Public) {
    FieldInfo& f = NewField(std::move(name), TypeOf<M>(), access, true);
    f.m_get = [variable](const void*) { return ToValue(*variable); };
    if constexpr (!std::is_const_v<M>) {
      f.m_set = [variable](void*, const reflect::Value& v) { *variable = FromValue<M>(v); };
    }
    return *this;
  }

  // ---- properties --------------------------------------------------------------

  /// A read-only property: a const member function, or a callable taking
  /// const T&.
  template <class G> TypeBuilder& Property(std::string name, G getter) {
    return AddProperty<false>(std::move(name), std::move(getter), nullptr, Access::Public);
  }
  /// A property with a setter: a member function taking the value, or a
  /// callable taking (T&, value).
  template <class G, class S> TypeBuilder& Property(std::string name, G getter, S setter) {
    return AddProperty<false>(std::move(name), std::move(getter), std::move(setter),
                              Access::Public);
  }
  template <class G> TypeBuilder& StaticProperty(std::string name, G getter) {
    return AddProperty<true>(std::move(name), std::move(getter), nullptr, Access::Public);
  }
  template <class G, class S> TypeBuilder& StaticProperty(std::string name, G getter, S setter) {
    return AddProperty<true>(std::move(name), std::move(getter), std::move(setter),
                             Access::Public);
  }

  // ---- methods -------------------------------------------------------------------

  /// An instance method: a member function pointer (const or not), or a
  /// callable whose first parameter is the object (T&, const T& or
  /// std::shared_ptr<T>).
  template <class F> TypeBuilder& Method(std::string name, F fn) {
    using Sig = detail::Callable<F>;
    MethodInfo& m = NewMethod(std::move(name), false);
    if constexpr (Sig::IsMember) {
      using C = typename Sig::Class;
      static_assert(std::is_base_of_v<C, T>);
      m.m_params = detail::ParamTypes<typename Sig::Args>();
      m.m_inputParams = detail::InputParams<typename Sig::Args>();
      m.m_return = &TypeOf<typename Sig::Result>();
      m.m_invoke = [fn, name = m.m_name](const reflect::Value& self, std::span<const reflect::Value> args) {
        T& object = detail::SelfOf<T>(self, name);
        return detail::CallConverted<typename Sig::Args>(name, args, fn, static_cast<C&>(object));
      };
      m.m_invokeAt = [fn, name = m.m_name](void* self, std::span<const reflect::Value> args) {
        return detail::CallConverted<typename Sig::Args>(name, args, fn, static_cast<C&>(*static_cast<T*>(self)));
      };
      if constexpr (detail::IsVector<std::remove_cvref_t<typename Sig::Result>>::value) {
        m.m_invokeItemsAt = [fn, name = m.m_name](void* self, std::span<const reflect::Value> args, ItemSink& out) {
          detail::CallConvertedItems<typename Sig::Args>(name, args, out, fn, static_cast<C&>(*static_cast<T*>(self)));
        };
      }
    } else {
      using Args = typename Sig::Args;
      static_assert(std::tuple_size_v<Args> >= 1, "an instance method takes the object first");
      using SelfParam = typename detail::TupleTail<Args>::Head;
      using Rest = typename detail::TupleTail<Args>::Type;
      m.m_params = detail::ParamTypes<Rest>();
      m.m_inputParams = detail::InputParams<Rest>();
      m.m_return = &TypeOf<typename Sig::Result>();
      m.m_invoke = [fn, name = m.m_name](const reflect::Value& self, std::span<const reflect::Value> args) {
        if constexpr (detail::IsSharedPtr<std::remove_cvref_t<SelfParam>>::value) {
          auto object = self.AsObject<T>();
          if (!object) detail::ThrowArgument(0, name, self, TypeOf<T>());
          return detail::CallConverted<Rest>(name, args, fn, std::move(object));
        } else {
          return detail::CallConverted<Rest>(name, args, fn, detail::SelfOf<T>(self, name));
        }
      };
      if constexpr (!detail::IsSharedPtr<std::remove_cvref_t<SelfParam>>::value) {
        m.m_invokeAt = [fn, name = m.m_name](void* self, std::span<const reflect::Value> args) {
          return detail::CallConverted<Rest>(name, args, fn, *static_cast<T*>(self));
        };
        if constexpr (detail::IsVector<std::remove_cvref_t<typename Sig::Result>>::value) {
          m.m_invokeItemsAt = [fn, name = m.m_name](void* self, std::span<const reflect::Value> args, ItemSink& out) {
            detail::CallConvertedItems<Rest>(name, args, out, fn, *static_cast<T*>(self));
          };
        }
      }
    }
    return *this;
  }
  /// A static method: a function pointer or any callable.
  template <class F> TypeBuilder& StaticMethod(std::string name, F fn) {
    using Sig = detail::Callable<F>;
    static_assert(!Sig::IsMember, "a static method is a free function or a callable");
    MethodInfo& m = NewMethod(std::move(name), true);
    m.m_params = detail::ParamTypes<typename Sig::Args>();
    m.m_inputParams = detail::InputParams<typename Sig::Args>();
    m.m_return = &TypeOf<typename Sig::Result>();
    m.m_invoke = [fn, name = m.m_name](const reflect::Value&, std::span<const reflect::Value> args) {
      return detail::CallConverted<typename Sig::Args>(name, args, fn);
    };
    return *this;
  }
  /// A method with a hand-written invoker on Values: `params` gives the
  /// parameter types (TypeOf<reflect::Value>() for "anything"); the invoker gets the
  /// object (nil for static ones) and exactly params.size() arguments.
  TypeBuilder& RawMethod(std::string name, bool isStatic, std::vector<const TypeRef*> params,
                         const TypeRef& returnType, Invoker invoke) {
    MethodInfo& m = NewMethod(std::move(name), isStatic);
    m.m_params = std::move(params);
    m.m_return = &returnType;
    m.m_invoke = std::move(invoke);
    return *this;
  }

  // ---- constructors ---------------------------------------------------------------

  /// A constructor T(A...): std::make_shared<T> for reference types, a
  /// Struct value for value types.
  template <class... A> TypeBuilder& Constructor() {
    static_assert(!std::is_abstract_v<T>, "an abstract type has no constructor");
    return AddFactory([](A... args) -> reflect::Value {
      if constexpr (std::is_copy_constructible_v<T>) {
        const TypeInfo* info = TypeOf<T>().Info();
        if (info && info->IsValueType())
          return reflect::Value::Struct<T>(T(std::forward<A>(args)...));
      }
      return reflect::Value::Object(std::make_shared<T>(std::forward<A>(args)...));
    });
  }
  /// A custom factory: a callable taking the arguments and returning
  /// std::shared_ptr<T> (or of a derived type) or a T.
  template <class F> TypeBuilder& Factory(F fn) { return AddFactory(std::move(fn)); }

  // ---- enumerations ---------------------------------------------------------------

  /// One enumerator of an enumeration, in declaration order.
  TypeBuilder& Value(std::string name, T enumerator)
    requires std::is_enum_v<T>
  {
    m_type->m_enumEntries.push_back({std::move(name), static_cast<int64_t>(enumerator)});
    return *this;
  }

  // Hands the finished type to the registry.
  const TypeInfo& Finish() { return detail::Register(std::move(m_type)); }

 private:
  template <class B> static void* UpcastTo(void* p) {
    return static_cast<B*>(static_cast<T*>(p));
  }

  FieldInfo& NewField(std::string name, const TypeRef& type, Access access, bool isStatic) {
    FieldInfo& f = m_type->m_fields.emplace_back(FieldInfo());
    f.m_name = std::move(name);
    f.m_type = &type;
    f.m_access = access;
    f.m_isStatic = isStatic;
    f.m_declaring = m_type.get();
    return f;
  }
  MethodInfo& NewMethod(std::string name, bool isStatic) {
    MethodInfo& m = m_type->m_methods.emplace_back(MethodInfo());
    m.m_name = std::move(name);
    m.m_isStatic = isStatic;
    m.m_declaring = m_type.get();
    return m;
  }

  template <bool IsStatic, class G, class S>
  TypeBuilder& AddProperty(std::string name, G getter, S setter, Access access) {
    using R = std::remove_cvref_t<typename detail::Callable<G>::Result>;
    PropertyInfo& p = m_type->m_properties.emplace_back(PropertyInfo());
    p.m_name = std::move(name);
    p.m_type = &TypeOf<R>();
    p.m_access = access;
    p.m_isStatic = IsStatic;
    p.m_declaring = m_type.get();
    std::string label = p.m_name;
    if constexpr (IsStatic) {
      p.m_get = [getter](const reflect::Value&) { return ToValue(std::invoke(getter)); };
    } else {
      p.m_get = [getter, label](const reflect::Value& self) {
        return ToValue(std::invoke(getter, detail::SelfOf<T>(self, label)));
      };
      p.m_getAt = [getter](void* self) { return ToValue(std::invoke(getter, *static_cast<T*>(self))); };
      if constexpr (std::is_class_v<R> && std::is_trivially_copyable_v<R>) {
        p.m_readInto = [getter](void* self, void* out) {
          *static_cast<R*>(out) = std::invoke(getter, *static_cast<T*>(self));
        };
      }
    }
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      using SetSig = detail::Callable<S>;
      // A member setter and a static setter take the value first; a callable
      // instance setter takes the object first.
      constexpr std::size_t kValueIndex = (SetSig::IsMember || IsStatic) ? 0 : 1;
      using Arg = std::remove_cvref_t<std::tuple_element_t<kValueIndex, typename SetSig::Args>>;
      p.m_set = [setter, label](const reflect::Value& self, const reflect::Value& v) {
        if constexpr (IsStatic) {
          std::invoke(setter, FromValue<Arg>(v));
        } else {
          std::invoke(setter, detail::SelfOf<T>(self, label), FromValue<Arg>(v));
        }
      };
      if constexpr (!IsStatic) {
        p.m_setAt = [setter](void* self, const reflect::Value& v) {
          std::invoke(setter, *static_cast<T*>(self), FromValue<Arg>(v));
        };
        if constexpr (std::is_same_v<Arg, R> && std::is_class_v<R> && std::is_trivially_copyable_v<R>) {
          p.m_writeFrom = [setter](void* self, const void* in) {
            std::invoke(setter, *static_cast<T*>(self), *static_cast<const R*>(in));
          };
        }
      }
    }
    return *this;
  }

  template <class F> TypeBuilder& AddFactory(F fn) {
    using Sig = detail::Callable<F>;
    using R = std::remove_cvref_t<typename Sig::Result>;
    ConstructorInfo& c = m_type->m_constructors.emplace_back(ConstructorInfo());
    c.m_params = detail::ParamTypes<typename Sig::Args>();
    c.m_declaring = m_type.get();
    c.m_invoke = [fn, name = m_type->m_fullName](std::span<const reflect::Value> args) {
      return detail::CallConverted<typename Sig::Args>(
          name, args, [&fn](auto&&... a) -> reflect::Value {
            if constexpr (std::is_same_v<R, reflect::Value>) {
              return std::invoke(fn, std::forward<decltype(a)>(a)...);
            } else if constexpr (detail::IsSharedPtr<R>::value) {
              return reflect::Value::Object(std::invoke(fn, std::forward<decltype(a)>(a)...));
            } else {
              const TypeInfo* info = TypeOf<T>().Info();
              if (info && info->IsValueType())
                return reflect::Value::Struct<R>(std::invoke(fn, std::forward<decltype(a)>(a)...));
              return reflect::Value::Object(
                  std::make_shared<R>(std::invoke(fn, std::forward<decltype(a)>(a)...)));
            }
          });
    };
    return *this;
  }

  std::unique_ptr<TypeInfo> m_type;
};

namespace detail {
template <class T> struct AutoRegister {
  explicit AutoRegister(const char* fullName) {
    TypeBuilder<T> builder(fullName);
    Reflector<T>::Build(builder);
    builder.Finish();
  }
};
}  // namespace detail

}  // namespace reflect

#define QUILL_REFLECT_CAT2(a, b) a##b
#define QUILL_REFLECT_CAT(a, b) QUILL_REFLECT_CAT2(a, b)

/// Registers Type under FullName with the block that follows (which sees
/// the builder as `t`). At global scope, in the type's .cpp.
#define QUILL_REFLECT(Type, FullName)                                                   \
  template <> void reflect::Reflector<Type>::Build(reflect::TypeBuilder<Type>& t);     \
  static const reflect::detail::AutoRegister<Type> QUILL_REFLECT_CAT(                  \
      quillReflectRegistration, __COUNTER__){FullName};                                 \
  template <> void reflect::Reflector<Type>::Build([[maybe_unused]] reflect::TypeBuilder<Type>& t)

/// In a class body: lets its QUILL_REFLECT block register private members.
#define QUILL_REFLECT_ACCESS \
  template <class> friend struct ::reflect::Reflector
