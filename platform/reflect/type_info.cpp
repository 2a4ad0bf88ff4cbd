/*
 * Holds the process-wide table of registered types and answers questions about them: look-ups by
 * name or C++ type, member searches, pointer casts and checked calls. Register adds entries under
 * an exclusive lock, while the look-up functions take a shared one and hand out pointers that
 * outlive it. Searches start at one type and follow its base links, which are resolved to a
 * TypeInfo on each walk. Reads, writes and calls check the object or the argument count where
 * needed, then run the std::function stored in the member. Conversion failures in setters are
 * rethrown with the member's name.
 */
#include "platform/reflect/type_info.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/reflect/convert.h"

namespace reflect {
namespace {

// Together with std::equal_to<>, is_transparent lets ByName.find take a string_view without
// building a std::string. This works because the standard gives a string and a view of the same
// characters the same hash.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Written while libraries load, read from then on; the lock keeps a late
// library load from racing readers on other threads.
struct Registry {
  std::shared_mutex Mutex;
  // Holding each type by unique_ptr keeps its address fixed when the vector grows, and the three
  // containers below store that address. Nothing is ever erased from here.
  std::vector<std::unique_ptr<TypeInfo>> Owned;
  // Registration order, which the unordered maps lose; AllTypes and the first match by short name
  // depend on it.
  std::vector<const TypeInfo*> Order;
  std::unordered_map<std::string, const TypeInfo*, NameHash, std::equal_to<>> ByName;
  std::unordered_map<std::type_index, const TypeInfo*> ByType;
};

// A function-local static, so that registrations running during another
// library's static initialization never find it unconstructed.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// One bit of each pair must be set, so a filter naming only one pair matches nothing. Public |
// Instance (5) accepts a public instance member, while Public alone (4) fails the second test for
// every member.
bool Matches(Binding binding, bool isPublic, bool isStatic) {
  return HasAny(binding, isPublic ? Binding::Public : Binding::NonPublic) &&
         HasAny(binding, isStatic ? Binding::Static : Binding::Instance);
}

std::string CountText(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

// Count checks shared by methods and constructors.
void CheckCount(std::string_view name, std::span<const TypeRef* const> params,
                std::span<const Value> args) {
  if (args.size() > params.size()) {
    throw std::invalid_argument("wrong number of arguments to '" + std::string(name) + "' (" +
                                std::to_string(params.size()) + " expected, got " +
                                std::to_string(args.size()) + ")");
  }
  // The zero-based index of the first absent parameter equals the number of arguments given. With
  // 1 argument for 3 parameters, missing is 1, so the error reports argument 2 and the type of
  // params[1]. Positions count from 1 because MethodInfo::Invoke uses 0 for the object.
  if (args.size() < params.size()) {
    std::size_t missing = args.size();
    throw ArgumentError(static_cast<int>(missing) + 1, std::string(name),
                        std::string(params[missing]->Name()), "no value");
  }
}

}  // namespace

// ---- registry ---------------------------------------------------------------------

const TypeInfo* FindType(std::string_view fullName) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.Mutex);
  auto it = r.ByName.find(fullName);
  return it == r.ByName.end() ? nullptr : it->second;
}

const TypeInfo* FindType(std::type_index type) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.Mutex);
  auto it = r.ByType.find(type);
  return it == r.ByType.end() ? nullptr : it->second;
}

const TypeInfo* FindTypeByShortName(std::string_view shortName) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.Mutex);
  // Short names may repeat across namespaces: with "A.Item" registered before "B.Item", "Item"
  // gives the first. This is a linear scan, unlike the two hashed look-ups.
  for (const TypeInfo* type : r.Order)
    if (type->ShortName() == shortName) return type;
  return nullptr;
}

std::vector<const TypeInfo*> AllTypes() {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.Mutex);
  return r.Order;
}

namespace detail {
const TypeInfo& Register(std::unique_ptr<TypeInfo> type) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.Mutex);
  // Both keys are checked before anything is inserted, so the four containers always describe the
  // same set of types. If the two keys hit different entries, the one with the same C++ type is
  // returned. The rejected TypeInfo is destroyed with the parameter, so callers must go on with
  // the returned reference.
  auto byType = r.ByType.find(type->CppType());
  auto byName = r.ByName.find(type->FullName());
  if (byType != r.ByType.end() || byName != r.ByName.end()) {
    // Static initialization has nobody to throw to; keep the first and say so.
    std::fprintf(stderr, "reflect: type '%s' is registered twice; the first registration stays\n",
                 type->FullName().c_str());
    return byType != r.ByType.end() ? *byType->second : *byName->second;
  }
  // Taken before the move, which leaves `type` null.
  const TypeInfo* info = type.get();
  r.Owned.push_back(std::move(type));
  r.Order.push_back(info);
  r.ByName.emplace(info->FullName(), info);
  r.ByType.emplace(info->CppType(), info);
  // Raised only after every container is updated, and not at all for a duplicate. The release
  // order pairs with the acquire load in RegistryGeneration.
  g_registryGeneration.fetch_add(1, std::memory_order_release);
  return *info;
}

// Constant-initialized, so registrations during static initialization can raise it without a later
// initializer resetting it. Starting at 1 means a cache stamped 0 counts as stale from the outset.
std::atomic<std::uint64_t> g_registryGeneration{1};
}  // namespace detail

// ---- TypeInfo -----------------------------------------------------------------------

TypeInfo::TypeInfo(std::string fullName, const TypeRef& ref)
    : m_fullName(std::move(fullName)), m_ref(&ref) {}

// For "Engine.UI.Button" the last dot is at 9, so the view starts at 10 and reads "Button". The
// view points into m_fullName and lives as long as this type.
std::string_view TypeInfo::ShortName() const {
  std::string_view name = m_fullName;
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string_view TypeInfo::Namespace() const {
  std::string_view name = m_fullName;
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot);
}

// Relies on m_bases keeping the base class in front: if the first link is an interface, there is
// no base class at all.
const TypeInfo* TypeInfo::Base() const {
  if (m_bases.empty() || m_bases.front().IsInterface) return nullptr;
  return m_bases.front().Type->Info();
}

std::vector<const TypeInfo*> TypeInfo::Interfaces() const {
  std::vector<const TypeInfo*> result;
  for (const BaseLink& link : m_bases)
    if (link.IsInterface)
      if (const TypeInfo* info = link.Type->Info()) result.push_back(info);
  return result;
}

// Comparing addresses is enough because the registry keeps one TypeInfo per C++ type. An
// unregistered link ends its path, so types beyond it are not found.
bool TypeInfo::IsA(const TypeInfo& other) const {
  if (this == &other) return true;
  for (const BaseLink& link : m_bases)
    if (const TypeInfo* info = link.Type->Info(); info && info->IsA(other)) return true;
  return false;
}

// Each step passes the pointer through the link's Upcast, since with multiple inheritance a base
// may sit at another address than the whole object. Reusing the original pointer would then
// address the wrong part. When several paths lead to the target, the first in link order wins.
void* TypeInfo::CastTo(void* object, const TypeInfo& target) const {
  if (this == &target) return object;
  for (const BaseLink& link : m_bases) {
    const TypeInfo* info = link.Type->Info();
    if (!info) continue;
    if (void* p = info->CastTo(link.Upcast(object), target)) return p;
  }
  return nullptr;
}

namespace {
// This type, then its base, then the base's base: the primary chain only.
std::vector<const TypeInfo*> BaseChain(const TypeInfo& type) {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = &type; t; t = t->Base()) chain.push_back(t);
  return chain;
}

// This type, then every base and interface, depth first, each once.
void AllSupertypes(const TypeInfo& type, std::vector<const TypeInfo*>& out) {
  // Scanning `out` keeps an interface shared by several bases from being listed twice, and its
  // supertypes from being walked again.
  for (const TypeInfo* seen : out)
    if (seen == &type) return;
  out.push_back(&type);
  if (const TypeInfo* base = type.Base()) AllSupertypes(*base, out);
  for (const TypeInfo* i : type.Interfaces()) AllSupertypes(*i, out);
}
}  // namespace

// The chain runs from derived to base, so reading it backwards puts the root's fields first. A
// name declared on both levels appears twice, unlike in FindField, which stops at the most derived
// match.
std::vector<const FieldInfo*> TypeInfo::Fields(Binding binding) const {
  std::vector<const FieldInfo*> result;
  std::vector<const TypeInfo*> chain =
      HasAny(binding, Binding::DeclaredOnly) ? std::vector<const TypeInfo*>{this} : BaseChain(*this);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const FieldInfo& f : (*it)->m_fields)
      if (Matches(binding, f.IsPublic(), f.IsStatic())) result.push_back(&f);
  return result;
}

const FieldInfo* TypeInfo::FindField(std::string_view name, Binding binding) const {
  // With DeclaredOnly the step sets t to null, ending the loop after this type. A field that fails
  // the filter does not hide a matching one of the same name further up.
  for (const TypeInfo* t = this; t; t = HasAny(binding, Binding::DeclaredOnly) ? nullptr : t->Base())
    for (const FieldInfo& f : t->m_fields)
      if (f.Name() == name && Matches(binding, f.IsPublic(), f.IsStatic())) return &f;
  return nullptr;
}

// Follows the base chain only, so properties declared on interfaces are not listed, whereas
// Methods does include interface methods.
std::vector<const PropertyInfo*> TypeInfo::Properties(Binding binding) const {
  std::vector<const PropertyInfo*> result;
  std::vector<const TypeInfo*> chain =
      HasAny(binding, Binding::DeclaredOnly) ? std::vector<const TypeInfo*>{this} : BaseChain(*this);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const PropertyInfo& p : (*it)->m_properties)
      if (Matches(binding, p.IsPublic(), p.IsStatic())) result.push_back(&p);
  return result;
}

const PropertyInfo* TypeInfo::FindProperty(std::string_view name, Binding binding) const {
  for (const TypeInfo* t = this; t; t = HasAny(binding, Binding::DeclaredOnly) ? nullptr : t->Base())
    for (const PropertyInfo& p : t->m_properties)
      if (p.Name() == name && Matches(binding, p.IsPublic(), p.IsStatic())) return &p;
  return nullptr;
}

// Methods carry no access level and count as public here, so a filter without the Public bit
// returns an empty list.
std::vector<const MethodInfo*> TypeInfo::Methods(Binding binding) const {
  std::vector<const TypeInfo*> types;
  if (HasAny(binding, Binding::DeclaredOnly)) types.push_back(this);
  else AllSupertypes(*this, types);
  std::vector<const MethodInfo*> result;
  for (const TypeInfo* t : types)
    for (const MethodInfo& m : t->m_methods)
      if (Matches(binding, true, m.IsStatic())) result.push_back(&m);
  return result;
}

std::vector<const MethodInfo*> TypeInfo::FindMethods(std::string_view name, Binding binding) const {
  std::vector<const MethodInfo*> result;
  for (const MethodInfo* m : Methods(binding))
    if (m->Name() == name) result.push_back(m);
  return result;
}

namespace {
// The first method that `fits` in Methods() order (this type, then its base
// chain and interfaces depth first), found without listing them: the script
// bindings look methods up on calls that cannot keep what they found. A
// type reached twice is searched twice, which cannot change the first match.
template <class Fits>
const MethodInfo* FirstMethod(const TypeInfo& type, Binding binding, const Fits& fits) {
  for (const MethodInfo& m : type.DeclaredMethods())
    if (Matches(binding, true, m.IsStatic()) && fits(m)) return &m;
  // Base before interfaces, the same order as AllSupertypes; changing one without the other would
  // make FindMethod and Methods disagree on which overload comes first.
  if (HasAny(binding, Binding::DeclaredOnly)) return nullptr;
  if (const TypeInfo* base = type.Base())
    if (const MethodInfo* m = FirstMethod(*base, binding, fits)) return m;
  for (const TypeInfo* i : type.Interfaces())
    if (const MethodInfo* m = FirstMethod(*i, binding, fits)) return m;
  return nullptr;
}
}  // namespace

const MethodInfo* TypeInfo::FindMethod(std::string_view name, std::size_t paramCount,
                                       Binding binding) const {
  return FirstMethod(*this, binding,
                     [&](const MethodInfo& m) { return m.ParamCount() == paramCount && m.Name() == name; });
}

// Takes the first overload that accepts the arguments, not the closest one, so registration order
// decides between overloads that both fit. If this type's overloads all refuse, the search goes on
// to its supertypes.
const MethodInfo* TypeInfo::ResolveMethod(std::string_view name, std::span<const Value> args,
                                          Binding binding) const {
  return FirstMethod(*this, binding, [&](const MethodInfo& m) { return m.Name() == name && m.Accepts(args); });
}

const ConstructorInfo* TypeInfo::FindConstructor(std::size_t paramCount) const {
  for (const ConstructorInfo& c : m_constructors)
    if (c.ParamCount() == paramCount) return &c;
  return nullptr;
}

// Chosen by count alone: of two constructors with the same count, the one registered first is
// used, whatever the argument types.
Value TypeInfo::Create(std::span<const Value> args) const {
  const ConstructorInfo* c = FindConstructor(args.size());
  if (!c) {
    throw std::invalid_argument("type '" + m_fullName + "' has no constructor taking " +
                                CountText(args.size()));
  }
  return c->Invoke(args);
}

std::shared_ptr<void> TypeInfo::CreateShared() const {
  const ConstructorInfo* c = FindConstructor(0);
  if (!c || m_isValueType) return nullptr;
  Value made = c->Invoke({});
  void* self = made.PointerTo(*m_ref);
  if (!self) return nullptr;
  // The aliasing constructor shares ownership with the object held by `made` but points at `self`,
  // the address seen as this type. The object therefore survives when `made` goes out of scope.
  return std::shared_ptr<void>(made.SharedObject(), self);
}

// When several entries share a number, the first listed gives the name.
std::string_view TypeInfo::EnumName(int64_t number) const {
  for (const EnumEntry& e : m_enumEntries)
    if (e.Number == number) return e.Name;
  return {};
}

// An empty optional rather than 0, because 0 can be a real entry's number.
std::optional<int64_t> TypeInfo::EnumNumber(std::string_view name) const {
  for (const EnumEntry& e : m_enumEntries)
    if (e.Name == name) return e.Number;
  return std::nullopt;
}

// ---- members ------------------------------------------------------------------------

void* FieldInfo::Resolve(const Value& self) const {
  // Static fields have no object, so whatever was passed is ignored and the accessor receives
  // null.
  if (m_isStatic) return nullptr;
  void* p = self.PointerTo(m_declaring->Ref());
  if (!p) {
    throw std::invalid_argument("field '" + m_declaring->FullName() + "." + m_name + "' needs a " +
                                m_declaring->FullName() + ", got " + self.Describe());
  }
  return p;
}

Value FieldInfo::Get(const Value& self) const { return m_get(Resolve(self)); }

// No check on the pointer: it must address an instance of the declaring type, which Get ensures
// through Resolve.
Value FieldInfo::GetAt(const void* object) const { return m_get(object); }

void FieldInfo::Set(const Value& self, const Value& value) const { SetAt(Resolve(self), value); }

// The label is only built on the way to an error: setting fields is the hot
// path of every table row and scene file.
void FieldInfo::SetAt(void* object, const Value& value) const {
  auto label = [this] { return "field '" + m_declaring->FullName() + "." + m_name + "'"; };
  if (!m_set) throw std::invalid_argument(label() + " is read-only");
  // Only ConversionError is reworded to name the field; any other exception from the setter passes
  // through unchanged.
  try {
    m_set(object, value);
  } catch (const ConversionError& error) {
    throw std::invalid_argument("cannot set " + label() + " (" + error.what() + ")");
  }
}

// Unlike a field, the property passes `self` on as a Value, without resolving it to a pointer
// first.
Value PropertyInfo::Get(const Value& self) const { return m_get(self); }

void PropertyInfo::SetAt(void* object, const Value& value) const {
  auto label = [this] { return "property '" + m_declaring->FullName() + "." + m_name + "'"; };
  if (!m_setAt) throw std::invalid_argument(label() + " is read-only");
  try {
    m_setAt(object, value);
  } catch (const ConversionError& error) {
    throw std::invalid_argument("cannot set " + label() + " (" + error.what() + ")");
  }
}

void PropertyInfo::Set(const Value& self, const Value& value) const {
  auto label = [this] { return "property '" + m_declaring->FullName() + "." + m_name + "'"; };
  if (!m_set) throw std::invalid_argument(label() + " is read-only");
  try {
    m_set(self, value);
  } catch (const ConversionError& error) {
    throw std::invalid_argument("cannot set " + label() + " (" + error.what() + ")");
  }
}

Value MethodInfo::Invoke(const Value& self, std::span<const Value> args) const {
  CheckCount(m_name, m_params, args);
  // The count is checked before the object, so a call wrong in both ways reports the count. The
  // pointer found here serves only as a test; m_invoke receives the Value itself.
  if (!m_isStatic && !self.PointerTo(m_declaring->Ref()))
    throw ArgumentError(0, m_name, m_declaring->FullName(), self.Describe());
  return m_invoke(self, args);
}

// Reached only with a wrong count, for which CheckCount always throws.
void MethodInfo::ThrowArgumentCount(std::span<const Value> args) const {
  CheckCount(m_name, m_params, args);
  // CheckCount returns when the counts agree, and returning from a [[noreturn]] function is
  // undefined behaviour, so that case ends the process instead.
  std::terminate();
}

// The size test comes first because the loop indexes m_params by argument position. With no
// parameters and no arguments the loop is skipped and the answer is true.
bool MethodInfo::Accepts(std::span<const Value> args) const {
  if (args.size() != m_params.size()) return false;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!CanConvert(args[i], *m_params[i])) return false;
  return true;
}

// Constructors have no name of their own, so count errors carry the full name of the type.
Value ConstructorInfo::Invoke(std::span<const Value> args) const {
  CheckCount(m_declaring->FullName(), m_params, args);
  return m_invoke(args);
}

}  // namespace reflect
