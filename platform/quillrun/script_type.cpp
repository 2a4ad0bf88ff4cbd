/*
 * Answers reflection queries from data held on each type, and reads or writes live script
 * instances through Lua. Type queries follow m_base upwards, so the nearest declaration wins in
 * method look-ups, while Fields() reverses the walk. Instance calls fetch the Lua state from the
 * type's domain, push the instance's table, work on it and pop it, leaving the stack at its old
 * height. They dereference m_data and so need a non-empty handle.
 */
#include "platform/quillrun/script_type.h"

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/detail/bindings.h"

namespace quillrun {

std::string ScriptMethod::FullName() const { return m_declaring->FullName() + "." + m_name; }

std::string_view ScriptType::Name() const {
  // For "Engine.Vector3" the dot is at 6, so the view starts at 7 and reads "Vector3". It points
  // into m_fullName and lives no longer than the type.
  const size_t dot = m_fullName.rfind('.');
  return dot == std::string::npos ? std::string_view(m_fullName) : std::string_view(m_fullName).substr(dot + 1);
}

std::string_view ScriptType::Namespace() const {
  const size_t dot = m_fullName.rfind('.');
  return dot == std::string::npos ? std::string_view() : std::string_view(m_fullName).substr(0, dot);
}

std::string ScriptType::BaseTypeFullName() const {
  if (m_base != nullptr) return m_base->FullName();
  if (m_hostBaseName.empty()) return {};
  if (const CrossBindingAdaptor* adaptor = m_domain->FindAdaptor(m_hostBaseName))
    if (!adaptor->AdaptorTypeName.empty()) return adaptor->AdaptorTypeName;
  return m_hostBaseName;
}

std::string ScriptType::FirstHostBaseName() const {
  for (const ScriptType* t = this; t != nullptr; t = t->m_base)
    if (!t->m_hostBaseName.empty()) return t->m_hostBaseName;
  return {};
}

bool ScriptType::IsA(const ScriptType& other) const {
  for (const ScriptType* t = this; t != nullptr; t = t->m_base)
    if (t == &other) return true;
  return false;
}

std::vector<const ScriptField*> ScriptType::Fields() const {
  std::vector<const ScriptType*> chain;
  // Collected from this type up to the root, then read backwards to put the root's fields first.
  for (const ScriptType* t = this; t != nullptr; t = t->m_base) chain.push_back(t);
  std::vector<const ScriptField*> fields;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const ScriptField& field : (*it)->m_fields) fields.push_back(&field);
  return fields;
}

std::vector<const ScriptMethod*> ScriptType::DeclaredMethods() const {
  std::vector<const ScriptMethod*> methods;
  for (const auto& method : m_methods) methods.push_back(method.get());
  return methods;
}

const ScriptMethod* ScriptType::GetMethod(std::string_view name, int parameterCount, bool declaredOnly) const {
  // With declaredOnly the step yields null, which ends the loop after this type.
  for (const ScriptType* t = this; t != nullptr; t = declaredOnly ? nullptr : t->m_base)
    for (const auto& method : t->m_methods)
      if (method->m_name == name && method->m_parameterCount == parameterCount) return method.get();
  return nullptr;
}

const ScriptMethod* ScriptType::Constructor() const {
  for (const ScriptType* t = this; t != nullptr; t = t->m_base)
    for (const auto& method : t->m_methods)
      if (method->m_name == "ctor" && !method->m_isStatic) return method.get();
  return nullptr;
}

bool ScriptObject::operator==(const ScriptObject& other) const {
  // Two empty handles are equal, an empty and a filled one are not; past this line both m_data are
  // set.
  if (!m_data || !other.m_data) return !m_data && !other.m_data;
  return m_data->Identity == other.m_data->Identity;
}

// ---- script instances ----------------------------------------------------------

reflect::Value ScriptObject::HostObject() const {
  AppDomain& domain = m_data->Type->Domain();
  lua_State* L = domain.State();
  StackGuard guard{L, 0};
  Push(L);
  bool present = false;
  reflect::Value host = domain.m_bindings->HostObjectOf(L, -1, &present);
  lua_pop(L, 1);
  // The flag decides, not the value: a nil host is returned here too when `present` is set,
  // without running the factory.
  if (present) return host;
  const std::string base = m_data->Type->FirstHostBaseName();
  if (base.empty()) return host;
  const CrossBindingAdaptor* adaptor = domain.FindAdaptor(base);
  if (adaptor == nullptr) return host;
  host = adaptor->CreateInstance(domain, *this);
  // Stored so that the next call finds it instead of making a second host object.
  SetHostObject(host);
  return host;
}

reflect::Value ScriptObject::GetField(std::string_view name) const {
  AppDomain& domain = m_data->Type->Domain();
  lua_State* L = domain.State();
  StackGuard guard{L, 0};
  Push(L);
  lua_pushlstring(L, name.data(), name.size());
  // Raw access reads the instance's own table only, bypassing metamethods and whatever they would
  // inherit.
  lua_rawget(L, -2);
  reflect::Value value = domain.ToValue(L, -1);
  lua_pop(L, 2);
  return value;
}

void ScriptObject::SetField(std::string_view name, const reflect::Value& value) const {
  AppDomain& domain = m_data->Type->Domain();
  lua_State* L = domain.State();
  StackGuard guard{L, 0};
  Push(L);
  lua_pushlstring(L, name.data(), name.size());
  domain.PushValue(L, value);
  // Table, key and value sit at -3, -2 and -1; lua_rawset pops the last two.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void ScriptObject::SetHostObject(reflect::Value object) const {
  AppDomain& domain = m_data->Type->Domain();
  lua_State* L = domain.State();
  StackGuard guard{L, 0};
  Push(L);
  domain.m_bindings->SetHostObjectOf(L, -1, object);
  lua_pop(L, 1);
}

}  // namespace quillrun
