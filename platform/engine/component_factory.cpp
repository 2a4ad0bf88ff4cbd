#include "platform/engine/component_factory.h"

#include "platform/engine/component.h"

#include <mutex>

namespace engine {

namespace {
struct Entry {
  std::string Name;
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

std::string_view ShortOf(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Exact full name first, then a unique short name.
const Entry* Lookup(Registry& r, std::string_view name) {
  for (const Entry& e : r.Entries)
    if (e.Name == name) return &e;
  if (name.find('.') != std::string_view::npos) return nullptr;
  for (const Entry& e : r.Entries)
    if (e.ShortName == name) return &e;
  return nullptr;
}
}  // namespace

void ComponentFactory::Register(std::string name, const std::type_info& type, CreateFn create,
                                IsAFn isA) {
  Registry& r = Reg();
  std::lock_guard lock(r.Mutex);
  for (Entry& e : r.Entries) {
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
    if (e == nullptr || !e->Create) return nullptr;
    create = e->Create;
  }
  return create();
}

bool ComponentFactory::IsRegistered(std::string_view name) {
  Registry& r = Reg();
  std::lock_guard lock(r.Mutex);
  return Lookup(r, name) != nullptr;
}

std::string ComponentFactory::FullName(std::string_view name) {
  Registry& r = Reg();
  std::lock_guard lock(r.Mutex);
  const Entry* e = Lookup(r, name);
  return e ? e->Name : std::string();
}

bool ComponentFactory::IsA(const Component& c, std::string_view name) {
  IsAFn isA = nullptr;
  {
    Registry& r = Reg();
    std::lock_guard lock(r.Mutex);
    const Entry* e = Lookup(r, name);
    if (e == nullptr) return false;
    isA = e->IsA;
  }
  return isA(c);
}

std::string ComponentFactory::NameOf(const Component& c) {
  Registry& r = Reg();
  std::lock_guard lock(r.Mutex);
  std::type_index t(typeid(c));
  for (const Entry& e : r.Entries)
    if (e.Type == t) return e.Name;
  return {};
}

std::vector<std::string> ComponentFactory::Names() {
  Registry& r = Reg();
  std::lock_guard lock(r.Mutex);
  std::vector<std::string> out;
  for (const Entry& e : r.Entries) out.push_back(e.Name);
  return out;
}

}  // namespace engine
