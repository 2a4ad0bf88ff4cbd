// Building scene objects from a hierarchy description, and describing a
// live hierarchy so that it can be built again (Instantiate).

#include <map>
#include <unordered_map>

#include "platform/engine/component.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/detail/hierarchy.h"
#include "platform/engine/detail/json_read.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"

namespace engine::detail {
namespace {

// Members the engine's own base types declare (name, tag, enabled, ...) are
// plumbing of the object, not state of the component: they are copied
// through the object itself.
bool IsPlumbing(const reflect::TypeInfo& declaring) {
  // Compares the type that declares the member, not the component's own type, so members added by
  // a derived component still count as state.
  auto cpp = declaring.CppType();
  return cpp == typeid(engine::Object) || cpp == typeid(Component) || cpp == typeid(Behaviour);
}

// Builds in two passes: Make creates the whole tree and records ids, then SetMembers fills in the
// components. A member can therefore refer to an object that comes later in the description.
class Builder {
 public:
  Builder(const Hierarchy& hierarchy, const BuildOptions& options) : m_h(hierarchy), m_options(options) {}

  std::vector<std::shared_ptr<SceneObject>> Run() {
    try {
      for (const ObjectDesc& root : m_h.Roots) Make(root, nullptr);
      for (auto& [desc, component] : m_made) SetMembers(*desc, component);
    } catch (...) {
      // Roots enter m_roots as soon as they are created and children are attached to them at once,
      // so destroying the roots removes a half-built tree before the error goes on to the caller.
      Undo();
      throw;
    }
    for (auto& root : m_roots) {
      Transform* t = root->GetTransform();
      // The overrides replace what Place set, and apply to roots that have no parent yet. Only
      // then is the parent attached, with WorldPositionStays passed on to SetParent. With several
      // roots, the same values go to each.
      if (m_options.RootPosition) t->SetPosition(*m_options.RootPosition);
      if (m_options.RootRotation) t->SetRotation(*m_options.RootRotation);
      if (m_options.RootScale) t->SetLocalScale(*m_options.RootScale);
      if (m_options.Parent != nullptr) t->SetParent(m_options.Parent, m_options.WorldPositionStays);
    }
    // Comes last, so that waking components find their members set and the root at its final
    // place. Without the option the roots are returned inactive, and the caller can run Activate
    // later.
    if (m_options.Activate) engine::detail::Activate(m_h, m_roots);
    return m_roots;
  }

 private:
  void Undo() {
    for (auto& root : m_roots) DestroyImmediate(root);
    m_roots.clear();
  }

  static void Place(Transform& transform, const TransformDesc& t) {
    // The rect values are used only when both sides are rects; otherwise the plain local position
    // applies. Rotation and scale are set in either case.
    if (auto* rect = dynamic_cast<RectTransform*>(&transform); rect != nullptr && t.IsRect) {
      rect->SetAnchorMin(t.AnchorMin);
      rect->SetAnchorMax(t.AnchorMax);
      rect->SetPivot(t.Pivot);
      rect->SetSizeDelta(t.SizeDelta);
      rect->SetAnchoredPosition(t.AnchoredPosition);
      // x and y follow from the anchored position; only z is free.
      Vector3 p = rect->LocalPosition();
      p.z = t.LocalPosition.z;
      // Writes back the x and y just read, so the x and y of the described local position play no
      // part for a rect.
      rect->SetLocalPosition(p);
    } else {
      transform.SetLocalPosition(t.LocalPosition);
    }
    transform.SetLocalRotation(t.LocalRotation);
    transform.SetLocalScale(t.LocalScale);
  }

  void Make(const ObjectDesc& desc, Transform* parent) {
    // Only a root's name gets the suffix: with a suffix of "-2", "Panel" becomes "Panel-2" while
    // its child "Title" stays "Title".
    std::string name = parent == nullptr ? desc.Name + m_options.RootSuffix : desc.Name;
    auto object = desc.Transform.IsRect ? SceneObject::CreateRect(std::move(name)) : SceneObject::Create(std::move(name));
    if (parent == nullptr) {
      // Kept inactive while it is built, so that no Awake sees a half-made
      // hierarchy.
      m_roots.push_back(object);
      object->SetActive(false);
    } else {
      object->GetTransform()->SetParent(parent, false);
      // A child can take its own state right away, since the inactive root above it holds back
      // Awake. The root's described state is applied by Activate instead.
      object->SetActive(desc.Active);
    }
    object->Tag = desc.Tag;
    object->Layer = desc.Layer;
    object->IsStatic = desc.Static;
    Place(*object->GetTransform(), desc.Transform);
    // Id 0 means that the description gives no id, so nothing can refer to this object. The
    // transform has a separate id, because a member may name either of them.
    if (desc.Id != 0) m_ids[desc.Id] = reflect::Value::Object(object);
    if (desc.Transform.Id != 0) m_ids[desc.Transform.Id] = reflect::Value::Object(object->GetComponent<Transform>());

    for (const ComponentDesc& c : desc.Components) {
      std::shared_ptr<Component> component = object->AddComponent(c.TypeName);
      if (!component) Fail(m_h.Source, c.Place, "a component of type " + c.TypeName + " cannot be added");
      if (auto behaviour = std::dynamic_pointer_cast<Behaviour>(component))
        behaviour->SetEnabled(c.Enabled);
      else if (!c.Enabled)
        Fail(m_h.Source, c.Place + "/enabled", c.TypeName + " has no enabled switch");
      if (c.Id != 0) m_ids[c.Id] = reflect::Value::Object(component);
      // Keeps a pointer into the hierarchy description, which must stay unchanged until the second
      // pass has read it. Components are listed before those of the children, and members are set
      // in that order.
      m_made.emplace_back(&c, component);
    }
    for (const ObjectDesc& child : desc.Children) Make(child, object->GetTransform());
  }

  // Turns a stored value into one for this build, going down through lists and structs. It relies
  // on m_ids being complete, so it may run only after Make has finished for the roots.
  reflect::Value Resolve(const StoredValue& v) const {
    switch (v.Shape) {
      case StoredValue::Form::Plain: return v.Plain;
      case StoredValue::Form::Ref: {
        auto it = m_ids.find(v.RefId);
        // An id for which nothing was built gives an empty value here instead of an error.
        return it == m_ids.end() ? reflect::Value() : it->second;
      }
      case StoredValue::Form::List: {
        std::vector<reflect::Value> items;
        items.reserve(v.Items.size());
        for (const StoredValue& item : v.Items) items.push_back(Resolve(item));
        return reflect::Value::Array(std::move(items));
      }
      case StoredValue::Form::Struct: {
        // Copying a struct value copies the struct: builds never share one.
        reflect::Value value = v.Plain;
        // Fields and Items run in parallel. If a struct holds a target and a weight, and the
        // target was stored as id 3, Plain still names the source's target; this replaces it with
        // the new object 3, while the weight stays as copied.
        for (size_t i = 0; i < v.Fields.size(); ++i) v.Fields[i]->Set(value, Resolve(v.Items[i]));
        return value;
      }
    }
    return {};
  }

  // Sets members in their listed order. A null Field means that the member is a property, so one
  // of the two pointers must be set.
  void SetMembers(const ComponentDesc& desc, const std::shared_ptr<Component>& component) {
    reflect::Value self = reflect::Value::Object(component);
    for (const MemberDesc& m : desc.Members) {
      try {
        if (m.Field != nullptr) m.Field->Set(self, Resolve(m.Value));
        else m.Property->Set(self, Resolve(m.Value));
      } catch (const SerializationError&) {
        // Passed on as it is; the handler below adds the member's place to other exceptions, which
        // would not say where in the hierarchy they arose.
        throw;
      } catch (const std::exception& e) {
        Fail(m_h.Source, m.Place, e.what());
      }
    }
  }

  // Both references are borrowed from Build, whose arguments outlive the Builder it creates.
  const Hierarchy& m_h;
  const BuildOptions& m_options;
  std::vector<std::shared_ptr<SceneObject>> m_roots;
  std::vector<std::pair<const ComponentDesc*, std::shared_ptr<Component>>> m_made;
  std::map<int, reflect::Value> m_ids;
};

// Describes a live tree in two walks: Number hands out ids, then Describe records objects and
// turns references within the tree into those ids. Good for one Run, since the result is moved
// out.
class Capturer {
 public:
  explicit Capturer(const SceneObject& root) { m_h.Source = "copy of " + root.Name(); }

  Hierarchy Run(const SceneObject& root) {
    Number(root);
    m_h.Roots.push_back(Describe(root, root.Name()));
    return std::move(m_h);
  }

 private:
  // Every object, transform and component gets an id first, so that members
  // may point forwards as well as backwards.
  void Number(const SceneObject& object) {
    // Casting to const void* yields the address of the complete object, whichever base pointer it
    // was reached by. Ids start at 1, leaving 0 for "none": a root with two entries in
    // Components() takes 1, they take 2 and 3, and the first child takes 4.
    m_ids[dynamic_cast<const void*>(&object)] = ++m_next;
    for (const auto& c : object.Components()) m_ids[dynamic_cast<const void*>(c.get())] = ++m_next;
    for (Transform* child : object.GetTransform()->Children())
      if (SceneObject* o = child->GetSceneObject()) Number(*o);
  }

  // Keyed by the address of the whole object, which is also where a Value
  // points for an object held under its own (registered) type.
  int IdOf(const engine::Object* object) const {
    auto it = m_ids.find(dynamic_cast<const void*>(object));
    return it == m_ids.end() ? 0 : it->second;
  }

  // Picks the form of a value: a reference for an object inside the hierarchy, a list for an
  // array, a struct with replacements where fields need them, and otherwise the plain value.
  StoredValue Store(const reflect::Value& value) const {
    StoredValue out;
    if (value.GetKind() == reflect::Kind::Object) {
      auto found = m_ids.find(value.SharedObject().get());
      if (int id = found == m_ids.end() ? 0 : found->second; id != 0) {
        out.Shape = StoredValue::Form::Ref;
        out.RefId = id;
        return out;
      }
    } else if (value.GetKind() == reflect::Kind::Array) {
      out.Shape = StoredValue::Form::List;
      // An array becomes a list even if its items are all plain, so Resolve makes a new array for
      // each build.
      for (const reflect::Value& item : value.AsArray()) out.Items.push_back(Store(item));
      return out;
    } else if (value.GetKind() == reflect::Kind::Struct) {
      // A registered value type may name objects of the hierarchy in its
      // fields; those follow the copy like any other reference.
      if (const reflect::TypeInfo* info = value.HeldInfo()) {
        constexpr auto kAll = reflect::Binding::Instance | reflect::Binding::Public | reflect::Binding::NonPublic;
        for (const reflect::FieldInfo* field : info->Fields(kAll)) {
          // Static fields belong to no single copy, and read-only ones could not be set when
          // building.
          if (field->IsReadOnly() || field->IsStatic()) continue;
          StoredValue member = Store(field->Get(value));
          // Plain fields already travel inside the copied struct; only those that must be resolved
          // anew are listed. A field holding an array counts among them, as Store returns a list
          // for it.
          if (member.Shape == StoredValue::Form::Plain) continue;
          out.Fields.push_back(field);
          out.Items.push_back(std::move(member));
        }
        if (!out.Fields.empty()) {
          out.Shape = StoredValue::Form::Struct;
          out.Plain = value;
          return out;
        }
      }
    }
    // Everything else copies by value (structs and texts deeply); objects
    // outside the hierarchy (assets, managers) stay shared.
    out.Plain = value;
    return out;
  }

  // Records one object and then its children, depth first. The path grows on the way down, as in
  // "Menu/Panel", and serves as the place named in error messages.
  ObjectDesc Describe(const SceneObject& object, const std::string& path) {
    ObjectDesc o;
    o.Id = IdOf(&object);
    o.Name = object.Name();
    o.Tag = object.Tag;
    o.Layer = object.Layer;
    o.Active = object.ActiveSelf();
    o.Static = object.IsStatic;
    o.Place = path;
    const Transform& t = *object.GetTransform();
    o.Transform.Id = IdOf(&t);
    o.Transform.LocalPosition = t.LocalPosition();
    o.Transform.LocalRotation = t.LocalRotation();
    o.Transform.LocalScale = t.LocalScale();
    if (auto* rect = dynamic_cast<const RectTransform*>(&t)) {
      o.Transform.IsRect = true;
      o.Transform.AnchoredPosition = rect->AnchoredPosition();
      o.Transform.SizeDelta = rect->SizeDelta();
      o.Transform.AnchorMin = rect->AnchorMin();
      o.Transform.AnchorMax = rect->AnchorMax();
      o.Transform.Pivot = rect->Pivot();
    }

    const auto& components = object.Components();
    for (size_t i = 0; i < components.size(); ++i) {
      const auto& component = components[i];
      // The transform is skipped because it is already described above and the new object comes
      // with its own; components that are no longer alive are left out.
      if (!Alive(component) || dynamic_cast<const Transform*>(component.get()) != nullptr) continue;
      ComponentDesc c;
      c.Id = IdOf(component.get());
      // The index counts skipped entries too, so it matches the position in Components().
      c.Place = path + ": component " + std::to_string(i);
      c.TypeName = ComponentFactory::NameOf(*component);
      // Building adds components by type name, so one without a name could not be created again.
      if (c.TypeName.empty()) Fail(m_h.Source, c.Place, "a component of an unregistered type cannot be copied");
      if (auto* behaviour = dynamic_cast<const Behaviour*>(component.get())) c.Enabled = behaviour->Enabled();
      // Without a registration of its members only the component itself is
      // copied.
      c.Type = reflect::FindType(c.TypeName);
      const Component& held = *component;
      // The registration must be for the component's exact type, which typeid gives through the
      // reference. If the name leads to another type, the members are not copied, because its
      // fields may not fit this object.
      if (c.Type != nullptr && c.Type->CppType() != std::type_index(typeid(held))) c.Type = nullptr;
      if (c.Type != nullptr) Members(*c.Type, reflect::Value::Object(component), c);
      o.Components.push_back(std::move(c));
    }
    for (Transform* child : t.Children())
      if (SceneObject* childObject = child->GetSceneObject())
        o.Children.push_back(Describe(*childObject, path + "/" + childObject->Name()));
    return o;
  }

  // Lists fields before properties, and building keeps that order, so property setters run on a
  // component whose fields have been restored.
  void Members(const reflect::TypeInfo& type, const reflect::Value& self, ComponentDesc& c) const {
    constexpr auto kAll = reflect::Binding::Instance | reflect::Binding::Public | reflect::Binding::NonPublic;
    for (const reflect::FieldInfo* field : type.Fields(kAll)) {
      // Non-public fields are included as well, since private state has to survive the copy too.
      if (field->IsReadOnly() || field->IsStatic() || IsPlumbing(field->DeclaringType())) continue;
      MemberDesc m;
      m.Field = field;
      m.Place = c.Place + " (" + type.FullName() + "." + field->Name() + ")";
      m.Value = Store(field->Get(self));
      c.Members.push_back(std::move(m));
    }
    // Public writable properties carry state that has no registered field
    // behind it (a camera's settings, say); setting them again is harmless.
    for (const reflect::PropertyInfo* property : type.Properties(reflect::Binding::Instance | reflect::Binding::Public)) {
      if (!property->CanWrite() || property->IsStatic() || IsPlumbing(property->DeclaringType())) continue;
      MemberDesc m;
      m.Property = property;
      m.Place = c.Place + " (" + type.FullName() + "." + property->Name() + ")";
      m.Value = Store(property->Get(self));
      c.Members.push_back(std::move(m));
    }
  }

  Hierarchy m_h;
  std::unordered_map<const void*, int> m_ids;
  int m_next = 0;
};

}  // namespace

// Returns the new roots in the order of hierarchy.Roots, which is the order Activate relies on.
std::vector<std::shared_ptr<SceneObject>> Build(const Hierarchy& hierarchy, const BuildOptions& options) {
  return Builder(hierarchy, options).Run();
}

// Awake and OnEnable run here, once every member is in place.
void Activate(const Hierarchy& hierarchy, const std::vector<std::shared_ptr<SceneObject>>& roots) {
  // Pairs roots with descriptions by position. A root destroyed in the meantime is skipped without
  // shifting the others, and surplus entries on either side are ignored.
  for (size_t i = 0; i < roots.size() && i < hierarchy.Roots.size(); ++i)
    if (Alive(roots[i])) roots[i]->SetActive(hierarchy.Roots[i].Active);
}

// The source is only read. When the result is built, references within the source tree lead to the
// new objects, and references to things outside it stay shared.
Hierarchy Capture(const SceneObject& root) { return Capturer(root).Run(root); }

}  // namespace engine::detail
