/*
 * Component types are looked up by name here, to create them, test against them or report their
 * names. Two sources are consulted in order: the factory's own entries, kept under a mutex, and
 * then the reflection registry, where a type counts only if it derives from Component. Functions
 * supplied by registrants are copied out and called after the lock is released, because they may
 * use the factory themselves and the mutex isn't recursive.
 */
#include "platform/engine/component_factory.h"

#include "platform/engine/component.h"

#include <mutex>

#include "platform/reflect/type_info.h"

namespace engine {

namespace {
struct Entry {
  std::string Name;
  // Moving an Entry can move the characters of a short string, which leaves this view dangling;
  // Register rebuilds the views after each insertion.
  std::string_view ShortName;  // into Name
  std::type_index Type;
  ComponentFactory::CreateFn Create;
  ComponentFactory::IsAFn IsA;
};

struct Registry {
  std::mutex Mutex;
  std::vector<Entry> Entries;
};

Registry& Reg() {
  static Registry r;
  return r;
}

// "Engine.Camera" gives "Camera"; a name without a dot is returned whole.
std::string_view ShortOf(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Exact full name first, then a unique short name.
const Entry* Lookup(Registry& r, std::string_view name) {
  // The returned pointer leads into the vector, so it may be used only while the caller holds the
  // mutex.
  for (const Entry& e : r.Entries)
    if (e.Name == name) return &e;
  // A dotted name is a full name, so it isn't tried against the short ones. Among entries sharing
  // a short name, the earliest registered is returned.
  if (name.find('.') != std::string_view::npos) return nullptr;
  for (const Entry& e : r.Entries)
    if (e.ShortName == name) return &e;
  return nullptr;
}

// Host types may be registered only with the type registry (QUILL_REFLECT
// with a no-argument constructor). Such a type counts as a component type
// when it derives from Engine.Component; the factory's own entries win.
const reflect::TypeInfo* ComponentBase() { return reflect::FindType<Component>(); }

const reflect::TypeInfo* ReflectedComponent(std::string_view name) {
  // Everything reflected is judged against this base, so without a reflected Component the
  // fallback finds nothing.
  const reflect::TypeInfo* base = ComponentBase();
  if (base == nullptr || name.empty()) return nullptr;
  const reflect::TypeInfo* t = reflect::FindType(name);
  if (t == nullptr && name.find('.') == std::string_view::npos)
    t = reflect::FindTypeByShortName(name);
  if (t == nullptr || !t->IsA(*base)) return nullptr;
  return t;
}

std::shared_ptr<Component> CreateReflected(const reflect::TypeInfo& type) {
  const reflect::TypeInfo* base = ComponentBase();
  if (base == nullptr || type.IsAbstract()) return nullptr;
  std::shared_ptr<void> made = type.CreateShared();
  if (!made) return nullptr;
  // CastTo turns the address of the whole object into that of its Component part, which can differ
  // under multiple inheritance; a plain static_cast from void* would miss that offset.
  auto* component = static_cast<Component*>(type.CastTo(made.get(), *base));
  if (component == nullptr) return nullptr;
  // The aliasing constructor shares ownership with the original pointer, so the object is still
  // destroyed as the type it was created as, while callers see the Component part.
  return std::shared_ptr<Component>(std::move(made), component);
}
}  // namespace

void ComponentFactory::Register(std::string name, const std::type_info& type, CreateFn create,
                                IsAFn isA) {
  Registry& r = Reg();
  std::lock_guard lock(r.Mutex);
  for (Entry& e : r.Entries) {
    // Registering a name again replaces the entry in place. Its name and position stay, so its
    // short view remains valid.
    if (e.Name == name) {
      e.Type = type;
      e.Create = std::move(create);
      e.IsA = isA;
      return;
    }
  }
  r.Entries.push_back({std::move(name), {}, std::type_index(type), std::move(create), isA});
  // Recompute the views: the vector may have moved its strings.
  for (Entry& e : r.Entries) e.ShortName = ShortOf(e.Name);
}

std::shared_ptr<Component> ComponentFactory::Create(std::string_view name) {
  CreateFn create;
  {
    Registry& r = Reg();
    std::lock_guard lock(r.Mutex);
    const Entry* e = Lookup(r, name);
    // An entry without a creator ends the search, so a reflected type of the same name isn't
    // created in its stead.
    if (e != nullptr && !e->Create) return nullptr;
    if (e != nullptr) create = e->Create;
  }
  if (create) return create();
  const reflect::TypeInfo* type = ReflectedComponent(name);
  return type ? CreateReflected(*type) : nullptr;
}

// True means the name is known, not that Create will succeed: an abstract reflected type passes
// here but yields null there.
bool ComponentFactory::IsRegistered(std::string_view name) {
  Registry& r = Reg();
  {
    std::lock_guard lock(r.Mutex);
    if (Lookup(r, name) != nullptr) return true;
  }
  return ReflectedComponent(name) != nullptr;
}

std::string ComponentFactory::FullName(std::string_view name) {
  Registry& r = Reg();
  {
    std::lock_guard lock(r.Mutex);
    if (const Entry* e = Lookup(r, name)) return e->Name;
  }
  const reflect::TypeInfo* type = ReflectedComponent(name);
  return type ? type->FullName() : std::string();
}

// An entry without a test function falls through to reflection, as does a name with no entry.
// There the object's dynamic type is compared with the wanted type, so a base name matches derived
// components.
bool ComponentFactory::IsA(const Component& c, std::string_view name) {
  IsAFn isA = nullptr;
  {
    Registry& r = Reg();
    std::lock_guard lock(r.Mutex);
    if (const Entry* e = Lookup(r, name)) isA = e->IsA;
  }
  if (isA != nullptr) return isA(c);
  const reflect::TypeInfo* wanted = ReflectedComponent(name);
  const reflect::TypeInfo* own = wanted ? reflect::FindType(std::type_index(typeid(c))) : nullptr;
  return own != nullptr && own->IsA(*wanted);
}

std::string ComponentFactory::NameOf(const Component& c) {
  Registry& r = Reg();
  // Component is polymorphic, so typeid gives the most derived type. The match is exact: a derived
  // type unknown to both registries gets an empty string, not its base's name.
  std::type_index t(typeid(c));
  {
    std::lock_guard lock(r.Mutex);
    for (const Entry& e : r.Entries)
      if (e.Type == t) return e.Name;
  }
  const reflect::TypeInfo* own = reflect::FindType(t);
  const reflect::TypeInfo* base = ComponentBase();
  return own != nullptr && base != nullptr && own->IsA(*base) ? own->FullName() : std::string();
}

// Only the factory's own entries are listed; types known through reflection alone are left out.
// The names are copied, so the result stays valid after the lock is released.
std::vector<std::string> ComponentFactory::Names() {
  Registry& r = Reg();
  std::lock_guard lock(r.Mutex);
  std::vector<std::string> out;
  for (const Entry& e : r.Entries) out.push_back(e.Name);
  return out;
}

}  // namespace engine
