/*
 * Follows reflected types from registration to use: the QUILL_REFLECT blocks describe a small
 * family of fixtures, and the tests find those types, then read, write, invoke and construct
 * through them. The usual path is name to TypeInfo, TypeInfo to member, then a call with one Value
 * for the object, left empty for static members, and further Values for the arguments. The order
 * of the registration blocks and of the members inside them is itself asserted, so moving one
 * changes the expected lists. Camera::Count is static and shared between tests, so those that
 * write it set it back to 0.
 */
#include "platform/reflect/reflect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

// A value-type fixture: it travels inside a Value by copy, where the classes below travel by
// shared_ptr. Its three floats are small enough to be stored in the Value itself, which the
// borrowing test relies on.
struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3() = default;
  Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
  void Scale(float f) { x *= f; y *= f; z *= f; }
};

enum class State { None = 0, Loading = 1, Active = 2 };

class Object {
 public:
  // The virtual destructor makes the hierarchy polymorphic, so the run-time type of an object held
  // through a base pointer can be discovered.
  virtual ~Object() = default;
  std::string Name = "object";

 protected:
  int m_instanceId = 7;
  // Lets the registration block take the address of m_instanceId, which is protected and would
  // otherwise not compile there.
  QUILL_REFLECT_ACCESS;
};

class Component : public Object {
 public:
  bool Enabled = true;
  virtual std::string Kind() const { return "component"; }
};

// As a second, unrelated base of Camera this sits at a different address inside the object than
// the Component part. Casts to it must therefore adjust the pointer and cannot just reinterpret
// it.
class IClickable {
 public:
  virtual ~IClickable() = default;
  virtual std::string OnClick(int times) = 0;
};

// Gathers the member shapes that registration must handle: const, private and static fields,
// nested structs, vectors, overloads, virtual overrides, and functions taking shared pointers or
// callables.
class Camera : public Component, public IClickable {
 public:
  float FieldOfView = 60.0f;
  // Being const is what makes the registered field read-only; the registration below passes no
  // flag for it.
  const int Serial = 3;
  State Mode = State::None;
  Vec3 Position;
  std::vector<int> Layers;
  static inline int Count = 0;

  std::string Kind() const override { return "camera"; }
  std::string OnClick(int times) override { return Name + " clicked " + std::to_string(times); }
  // The two overloads differ in parameter count, so a look-up by name and count tells them apart.
  // The Pick overloads registered below differ only in parameter type and need ResolveMethod.
  int Play(int n) { return n * 2; }
  std::string Play(int n, const std::string& what) { return what + std::to_string(n); }
  std::string Describe() const { return Name; }
  float GetDepth() const { return m_depth; }
  void SetDepth(float d) { m_depth = d; }
  static std::shared_ptr<Camera> Make(std::string_view name) {
    auto c = std::make_shared<Camera>();
    c->Name = std::string(name);
    return c;
  }
  // Takes the base pointer so that a Camera must be upcast on the way in, and accepts null so that
  // a nil argument gives "none".
  static std::string KindOf(std::shared_ptr<Component> c) { return c ? c->Kind() : "none"; }
  static Vec3 Twice(const Vec3& v) { return {v.x * 2, v.y * 2, v.z * 2}; }
  static int Sum(const std::vector<int>& v) {
    int s = 0;
    for (int i : v) s += i;
    return s;
  }
  static int Apply(const std::function<int(int)>& fn, int v) { return fn(v); }

 private:
  float m_depth = -1.0f;
  int m_secret = 42;
  QUILL_REFLECT_ACCESS;
};

// Has static data and nothing else of interest. Its registered name has no dot, which covers the
// empty-namespace case.
struct AppSet {
  static inline std::string Channel = "dev";
};

}  // namespace fixture

using fixture::Camera;
using fixture::Component;
using fixture::State;
using fixture::Vec3;

// Camera registers before its bases on purpose: bases resolve lazily.
QUILL_REFLECT(fixture::Camera, "Engine.Camera") {
  // Names the base by its C++ type. Its TypeInfo does not exist yet at this point and is looked up
  // later.
  t.Base<Component>();
  t.Implements<fixture::IClickable>();
  t.Field("FieldOfView", &Camera::FieldOfView);
  t.Field("Serial", &Camera::Serial);
  t.Field("Mode", &Camera::Mode);
  t.Field("Position", &Camera::Position);
  t.Field("Layers", &Camera::Layers);
  // The flag affects look-ups, not access: the field still reads normally, but a search limited to
  // public members leaves it out.
  t.Field("m_secret", &Camera::m_secret, reflect::NonPublic);
  t.StaticField("Count", &Camera::Count);
  t.Property("Depth", &Camera::GetDepth, &Camera::SetDepth);
  // With no setter given, the property reports CanWrite as false and Set throws.
  t.Property("Kind", &Camera::Kind);
  // The getter adds a mark the setter does not strip, so writing "main" reads back as "main!".
  // That shows both functions really run.
  t.Property("Label", [](const Camera& c) { return c.Name + "!"; },
             [](Camera& c, const std::string& v) { c.Name = v; });
  // The cast picks one overload; &Camera::Play alone is ambiguous and would not compile.
  t.Method("Play", static_cast<int (Camera::*)(int)>(&Camera::Play));
  t.Method("Play", static_cast<std::string (Camera::*)(int, const std::string&)>(&Camera::Play));
  t.Method("Describe", &Camera::Describe);
  // For a callable, the first parameter is the object and is not counted as an argument, so Rename
  // is found with a count of 1.
  t.Method("Rename", [](Camera& c, std::string_view n) { c.Name = std::string(n); });
  // Asking for the shared_ptr instead of a reference checks that the invoker can hand over
  // ownership, not just an address.
  t.Method("Self", [](std::shared_ptr<Camera> c) { return c; });
  t.StaticMethod("Make", &Camera::Make);
  t.StaticMethod("KindOf", &Camera::KindOf);
  t.StaticMethod("Twice", &Camera::Twice);
  t.StaticMethod("Sum", &Camera::Sum);
  t.StaticMethod("Apply", &Camera::Apply);
  // Both take one argument, so the count cannot choose between them. The returned text says which
  // one ran.
  t.StaticMethod("Pick", [](int) { return std::string("int"); });
  t.StaticMethod("Pick", [](const std::string&) { return std::string("string"); });
  // Supplies the invoker by hand: it receives the Values as they are and builds its own result.
  // The method shares the name Count with a static field, and the two are looked up separately.
  t.RawMethod("Count", true, {}, reflect::TypeOf<int>(),
              [](const reflect::Value&, std::span<const reflect::Value>) {
                return reflect::Value::Int(Camera::Count);
              });
  t.Constructor<>();
}

QUILL_REFLECT(fixture::Component, "Engine.Component") {
  t.Base<fixture::Object>();
  t.Field("Enabled", &Component::Enabled);
  // The pointer refers to a virtual function, so invoking this entry on a Camera runs the override
  // and returns "camera".
  t.Method("Kind", &Component::Kind);
  t.Constructor<>();
  // Acts as a second constructor with one argument. The no-argument constructor above is told
  // apart from it by count.
  t.Factory([](const std::string& name) {
    auto c = std::make_shared<Component>();
    c->Name = name;
    return c;
  });
}

// No constructor is registered, so CreateShared returns null for this type although C++ code could
// construct it.
QUILL_REFLECT(fixture::Object, "Engine.Object") {
  t.Field("Name", &fixture::Object::Name);
  t.Field("m_instanceId", &fixture::Object::m_instanceId, reflect::NonPublic);
}

QUILL_REFLECT(fixture::IClickable, "Engine.IClickable") {
  // Marks the type as an interface, and it is then reported as abstract too.
  t.Interface();
  t.Method("OnClick", &fixture::IClickable::OnClick);
}

QUILL_REFLECT(fixture::Vec3, "Engine.Vec3") {
  // Decides that Create returns a Struct value and that CreateShared returns null, since a value
  // type has no shared object to give.
  t.ValueType();
  t.Field("x", &Vec3::x);
  t.Field("y", &Vec3::y);
  t.Field("z", &Vec3::z);
  t.Method("Dot", &Vec3::Dot);
  t.Method("Scale", &Vec3::Scale);
  t.Constructor<>();
  t.Constructor<float, float, float>();
}

QUILL_REFLECT(fixture::State, "AssetCenter.State") {
  t.Value("None", State::None);
  t.Value("Loading", State::Loading);
  t.Value("Active", State::Active);
}

QUILL_REFLECT(fixture::AppSet, "AppSet") {
  t.Static();
  t.StaticField("Channel", &fixture::AppSet::Channel);
}

namespace {

using reflect::Value;

// Throws on a missing name so that a test stops with that name in the message, and callers can use
// the reference without a null check.
const reflect::TypeInfo& TypeNamed(std::string_view name) {
  const reflect::TypeInfo* type = reflect::FindType(name);
  if (!type) throw std::runtime_error("type not registered: " + std::string(name));
  return *type;
}

// Reduces the fields to names in their original order, so that one matcher checks content and
// order together.
std::vector<std::string> Names(const std::vector<const reflect::FieldInfo*>& fields) {
  std::vector<std::string> names;
  for (const auto* f : fields) names.push_back(f->Name());
  return names;
}

// ---- the registry ------------------------------------------------------------------

TEST(Registry, FindsTypesByFullNameShortNameAndCppType) {
  const reflect::TypeInfo& camera = TypeNamed("Engine.Camera");
  EXPECT_EQ(camera.ShortName(), "Camera");
  EXPECT_EQ(camera.Namespace(), "Engine");
  // Pointer equality matters: the different look-ups must lead to one shared TypeInfo, because
  // other code compares types by address.
  EXPECT_EQ(reflect::FindType<Camera>(), &camera);
  EXPECT_EQ(reflect::FindType(typeid(Camera)), &camera);
  EXPECT_EQ(reflect::FindTypeByShortName("Camera"), &camera);
  EXPECT_EQ(TypeNamed("AppSet").Namespace(), "");
  EXPECT_EQ(reflect::FindType("Engine.Nope"), nullptr);
  // std::string can be used as a field or parameter type, but it has no registered TypeInfo, so
  // the look-up is null.
  EXPECT_EQ(reflect::FindType<std::string>(), nullptr);
}

TEST(Registry, ListsTypesInRegistrationOrder) {
  std::vector<std::string> ours;
  // Other registrations linked into the same program may be listed as well, so the list is
  // filtered to these fixtures. State is registered between Vec3 and AppSet but has the prefix
  // "AssetCenter." and is left out.
  for (const reflect::TypeInfo* type : reflect::AllTypes())
    if (type->FullName().starts_with("Engine.") || type->FullName() == "AppSet")
      ours.push_back(type->FullName());
  EXPECT_THAT(ours, testing::ElementsAre("Engine.Camera", "Engine.Component", "Engine.Object",
                                         "Engine.IClickable", "Engine.Vec3", "AppSet"));
}

TEST(Registry, BaseRegisteredLaterIsResolvedAndFlagsAreKept) {
  const reflect::TypeInfo& camera = TypeNamed("Engine.Camera");
  // Asserted rather than expected, because the next lines follow the chain of bases and would
  // dereference null.
  ASSERT_NE(camera.Base(), nullptr);
  EXPECT_EQ(camera.Base()->FullName(), "Engine.Component");
  EXPECT_EQ(camera.Base()->Base()->FullName(), "Engine.Object");
  EXPECT_EQ(camera.Base()->Base()->Base(), nullptr);
  ASSERT_EQ(camera.Interfaces().size(), 1u);
  EXPECT_TRUE(camera.IsA(TypeNamed("Engine.Object")));
  EXPECT_TRUE(camera.IsA(TypeNamed("Engine.IClickable")));
  // IsA runs from derived to base; asking the other way round must fail.
  EXPECT_FALSE(TypeNamed("Engine.Component").IsA(camera));

  struct Flags { const char* name; bool iface, value, isEnum, abstract, isStatic; };
  // The flags are not independent: an enum also counts as a value type, and an interface also
  // counts as abstract. A static type is reported as neither.
  const Flags kFlags[] = {
      {"Engine.Camera", false, false, false, false, false},
      {"Engine.IClickable", true, false, false, true, false},
      {"Engine.Vec3", false, true, false, false, false},
      {"AssetCenter.State", false, true, true, false, false},
      {"AppSet", false, false, false, false, true},
  };
  for (const Flags& f : kFlags) {
    const reflect::TypeInfo& type = TypeNamed(f.name);
    SCOPED_TRACE(f.name);
    EXPECT_EQ(type.IsInterface(), f.iface);
    EXPECT_EQ(type.IsValueType(), f.value);
    EXPECT_EQ(type.IsEnum(), f.isEnum);
    EXPECT_EQ(type.IsAbstract(), f.abstract);
    EXPECT_EQ(type.IsStatic(), f.isStatic);
  }
}

TEST(Registry, SecondRegistrationOfATypeIsDroppedAndTheFirstStays) {
  const reflect::TypeInfo& first = TypeNamed("Engine.Object");
  // Capture starts before the builder exists, so the warning is caught whichever step of the
  // registration prints it.
  testing::internal::CaptureStderr();
  reflect::TypeBuilder<fixture::Object> again("Engine.ObjectAgain");
  again.Field("Other", &fixture::Object::Name);
  // The duplicate is recognised by the C++ type, since the name is a new one. Finish returns the
  // TypeInfo already there, and the new name and the new field are both discarded instead of being
  // merged.
  EXPECT_EQ(&again.Finish(), &first);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("registered twice"));
  EXPECT_EQ(reflect::FindType("Engine.ObjectAgain"), nullptr);
  EXPECT_EQ(first.FindField("Other"), nullptr);
}

// ---- fields ----------------------------------------------------------------------------

TEST(Fields, ListBaseFieldsFirstInDeclarationOrder) {
  const reflect::TypeInfo& camera = TypeNamed("Engine.Camera");
  // With no filter the list covers public, non-public, instance and static fields, starting from
  // the root base. Count comes last because it was registered last, not because it is static.
  EXPECT_THAT(Names(camera.Fields()),
              testing::ElementsAre("Name", "m_instanceId", "Enabled", "FieldOfView", "Serial",
                                   "Mode", "Position", "Layers", "m_secret", "Count"));
  // Naming Public and Instance drops the two non-public fields, m_instanceId and m_secret, and the
  // static Count.
  EXPECT_THAT(Names(camera.Fields(reflect::Binding::Public | reflect::Binding::Instance)),
              testing::ElementsAre("Name", "Enabled", "FieldOfView", "Serial", "Mode",
                                   "Position", "Layers"));
  // What a look-up of a class's own non-public instance fields sees.
  auto own = reflect::Binding::DeclaredOnly | reflect::Binding::NonPublic |
             reflect::Binding::Instance;
  EXPECT_THAT(Names(camera.Fields(own)), testing::ElementsAre("m_secret"));
  // m_instanceId is non-public as well but belongs to Object, so DeclaredOnly hides it from a
  // search that starts at Camera. The unfiltered search on the next line finds it.
  EXPECT_EQ(camera.FindField("m_instanceId", own), nullptr);
  ASSERT_NE(camera.FindField("m_instanceId"), nullptr);
  EXPECT_EQ(&camera.FindField("m_instanceId")->DeclaringType(), &TypeNamed("Engine.Object"));
  EXPECT_FALSE(camera.FindField("m_secret")->IsPublic());
  EXPECT_TRUE(camera.FindField("Count")->IsStatic());
  EXPECT_EQ(camera.FindField("FieldOfView")->Type().Name(), "float");
  EXPECT_EQ(camera.FindField("Position")->Type().Name(), "Engine.Vec3");
  EXPECT_EQ(camera.FindField("Mode")->Type().Name(), "AssetCenter.State");
}

TEST(Fields, GetAndSetConvertCompatibleKinds) {
  auto cam = std::make_shared<Camera>();
  // The Value shares ownership of the same object, so writes made through reflection can be
  // checked directly on cam.
  Value self = Value::Object(cam);
  const reflect::TypeInfo& type = TypeNamed("Engine.Camera");

  type.FindField("FieldOfView")->Set(self, Value::Int(45));
  EXPECT_EQ(cam->FieldOfView, 45.0f);
  // A whole double is accepted for an int field and reads back as an integer. The 2.5 case in the
  // next test shows a fraction being refused.
  type.FindField("m_instanceId")->Set(self, Value::Double(9.0));
  EXPECT_EQ(type.FindField("m_instanceId")->Get(self), Value::Int(9));
  // An enum field takes a name or a number: "Active" stores 2 here, and Int 1 stores Loading
  // below.
  type.FindField("Mode")->Set(self, Value::String("Active"));
  EXPECT_EQ(cam->Mode, State::Active);
  type.FindField("Mode")->Set(self, Value::Int(1));
  EXPECT_EQ(cam->Mode, State::Loading);
  type.FindField("Position")->Set(self, Value::Struct(Vec3{1, 2, 3}));
  EXPECT_EQ(cam->Position.y, 2.0f);
  type.FindField("Layers")->Set(self, Value::Array({Value::Int(3), Value::UInt(5)}));
  EXPECT_EQ(cam->Layers, (std::vector<int>{3, 5}));
  EXPECT_EQ(type.FindField("m_secret")->Get(self), Value::Int(42));
  EXPECT_EQ(type.FindField("Name")->Get(self), Value::String("object"));

  // Static fields ignore the object, so an empty Value is passed in its place.
  type.FindField("Count")->Set({}, Value::Int(4));
  EXPECT_EQ(Camera::Count, 4);
  EXPECT_EQ(TypeNamed("AppSet").FindField("Channel")->Get(), Value::String("dev"));
  // Count outlives this test, so it is put back for those that run later.
  Camera::Count = 0;
}

TEST(Fields, BadSetsNameTheFieldAndTheKinds) {
  auto cam = std::make_shared<Camera>();
  Value self = Value::Object(cam);
  const reflect::TypeInfo& type = TypeNamed("Engine.Camera");
  struct Case { const char* field; Value value; const char* message; };
  // Messages name the declaring type, so m_instanceId is reported under Engine.Object even though
  // it was found through Engine.Camera. 1LL << 40 is 1099511627776, which a Value can hold but an
  // int32 (at most 2147483647) cannot. A bad array element is reported with the element type,
  // int32, not the vector type.
  const Case kCases[] = {
      {"FieldOfView", Value::String("wide"),
       "cannot set field 'Engine.Camera.FieldOfView' (float expected, got string)"},
      {"m_instanceId", Value::Double(2.5),
       "cannot set field 'Engine.Object.m_instanceId' (int32 expected, got number with a "
       "fraction)"},
      {"m_instanceId", Value::Int(1LL << 40),
       "cannot set field 'Engine.Object.m_instanceId' (int32 expected, got integer out of range)"},
      {"Mode", Value::String("Flying"),
       "cannot set field 'Engine.Camera.Mode' (AssetCenter.State expected, got unknown name "
       "'Flying')"},
      {"Position", Value::Nil(),
       "cannot set field 'Engine.Camera.Position' (Engine.Vec3 expected, got nil)"},
      {"Layers", Value::Array({Value::String("x")}),
       "cannot set field 'Engine.Camera.Layers' (int32 expected, got string)"},
      {"Serial", Value::Int(1), "field 'Engine.Camera.Serial' is read-only"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    try {
      type.FindField(c.field)->Set(self, c.value);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A refused value must leave the field as it was; the failed "wide" write above still leaves the
  // default of 60.
  EXPECT_EQ(cam->FieldOfView, 60.0f);
  try {
    // The object is checked before the field is read, because reading a Vec3 at the offset of
    // Enabled would return unrelated memory.
    type.FindField("Enabled")->Get(Value::Struct(Vec3{}));
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "field 'Engine.Component.Enabled' needs a Engine.Component, got Engine.Vec3");
  }
}

TEST(Fields, SetOnAStructValueChangesItInPlace) {
  Value v = Value::Struct(Vec3{1, 2, 3});
  TypeNamed("Engine.Vec3").FindField("z")->Set(v, Value::Double(9.5));
  EXPECT_EQ(v.AsStruct<Vec3>()->z, 9.5f);
  // Copying the Value copies the struct, so writing 0 through the copy must not reach the 9.5 in
  // v.
  Value copy = v;
  TypeNamed("Engine.Vec3").FindField("z")->Set(copy, Value::Int(0));
  EXPECT_EQ(v.AsStruct<Vec3>()->z, 9.5f) << "copies of a struct Value are independent";
}

TEST(Fields, ABorrowedStructIsTheOriginalAndItsCopiesAreCopies) {
  // Holding a vector makes this struct one that is kept outside the Value, so there is an address
  // to lend. A double free or a shallow copy of Keys would also show up here.
  struct Curve {
    std::vector<float> Keys;
  };
  Value v = Value::Struct(Curve{{1, 2}});
  {
    // The lent Value points into v without owning it, so v has to outlive it. The inner scope ends
    // the loan first, and v is then read again.
    const Value lent = v.Borrow();
    EXPECT_EQ(lent.AsStruct<Curve>(), v.AsStruct<Curve>()) << "lent, not copied";
    // Copying a lent Value gives an owning copy. Adding a third key to it leaves v with two.
    Value copy = lent;
    copy.AsStruct<Curve>()->Keys.push_back(3);
    EXPECT_EQ(v.AsStruct<Curve>()->Keys.size(), 2u);
  }
  EXPECT_EQ(v.AsStruct<Curve>()->Keys.size(), 2u) << "the lent Value freed nothing";
  // A small struct lives in the Value itself: lending it is copying it.
  Value small = Value::Struct(Vec3{1, 2, 3});
  Value smallLent = small.Borrow();
  smallLent.AsStruct<Vec3>()->x = 9;
  EXPECT_EQ(small.AsStruct<Vec3>()->x, 1.0f);
}

// ---- properties --------------------------------------------------------------------

TEST(Properties, GetSetAndReadOnly) {
  auto cam = std::make_shared<Camera>();
  Value self = Value::Object(cam);
  const reflect::TypeInfo& type = TypeNamed("Engine.Camera");
  const reflect::PropertyInfo* depth = type.FindProperty("Depth");
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(depth->CanWrite());
  depth->Set(self, Value::Int(5));
  // The setter took an integer, but the property is a float, so it reads back as a Double.
  EXPECT_EQ(depth->Get(self), Value::Double(5.0));
  type.FindProperty("Label")->Set(self, Value::String("main"));
  EXPECT_EQ(type.FindProperty("Label")->Get(self), Value::String("main!"));
  EXPECT_EQ(type.FindProperty("Kind")->Get(self), Value::String("camera"));
  EXPECT_FALSE(type.FindProperty("Kind")->CanWrite());
  // CanWrite is just information; a caller that skips it gets an exception, not a silent no-op.
  EXPECT_THROW(type.FindProperty("Kind")->Set(self, Value::String("x")), std::invalid_argument);
  EXPECT_THROW(depth->Set(self, Value::Bool(true)), std::invalid_argument);
}

// ---- methods -------------------------------------------------------------------------

TEST(Methods, FindByNameAndParameterCount) {
  const reflect::TypeInfo& type = TypeNamed("Engine.Camera");
  EXPECT_EQ(type.FindMethods("Play").size(), 2u);
  const reflect::MethodInfo* play1 = type.FindMethod("Play", 1);
  const reflect::MethodInfo* play2 = type.FindMethod("Play", 2);
  ASSERT_TRUE(play1 && play2);
  // The parameter is declared as const std::string&, yet it is described as plain "string": the
  // const and the reference are not part of the type reported.
  EXPECT_EQ(play2->Params()[1]->Name(), "string");
  EXPECT_EQ(play2->Params()[1]->ValueKind(), reflect::Kind::String);
  EXPECT_EQ(play1->ReturnType().Name(), "int32");
  EXPECT_EQ(type.FindMethod("Play", 3), nullptr);
  EXPECT_TRUE(type.FindMethod("Make", 1)->IsStatic());
  // Inherited and interface methods are found; DeclaredOnly leaves them out.
  EXPECT_NE(type.FindMethod("Kind", 0), nullptr);
  EXPECT_NE(type.FindMethod("OnClick", 1), nullptr);
  // Kind as a method is registered on Component, while Camera itself has just a property of that
  // name, so DeclaredOnly finds no method.
  EXPECT_EQ(type.FindMethod("Kind", 0, reflect::Binding::Default | reflect::Binding::DeclaredOnly),
            nullptr);
  // Leaving Static out of the filter hides Make, even though the name and the count match.
  EXPECT_EQ(type.FindMethod("Make", 1, reflect::Binding::Instance | reflect::Binding::Public),
            nullptr);
}

TEST(Methods, InvokeInstanceStaticAndCustomInvokers) {
  auto cam = std::make_shared<Camera>();
  cam->Name = "main";
  Value self = Value::Object(cam);
  const reflect::TypeInfo& type = TypeNamed("Engine.Camera");

  EXPECT_EQ(type.FindMethod("Play", 1)->Invoke(self, {Value::Int(21)}), Value::Int(42));
  // The whole double 3 is accepted for the int parameter, giving "x" followed by "3".
  EXPECT_EQ(type.FindMethod("Play", 2)->Invoke(self, {Value::Double(3), Value::String("x")}),
            Value::String("x3"));
  EXPECT_EQ(type.FindMethod("Describe", 0)->Invoke(self, {}), Value::String("main"));
  // A callable that returns nothing yields nil, so callers get a Value in either case.
  EXPECT_TRUE(type.FindMethod("Rename", 1)->Invoke(self, {Value::String("ui")}).IsNil());
  EXPECT_EQ(cam->Name, "ui");
  // Value equality compares object identity here, so this shows that Self returned the same object
  // and not a copy.
  EXPECT_EQ(type.FindMethod("Self", 0)->Invoke(self, {}), self);
  // Virtual calls dispatch through base and interface registrations.
  EXPECT_EQ(type.FindMethod("Kind", 0)->Invoke(self, {}), Value::String("camera"));
  EXPECT_EQ(type.FindMethod("OnClick", 1)->Invoke(self, {Value::Int(2)}),
            Value::String("ui clicked 2"));

  // A static method takes an empty Value as its object. The returned shared_ptr is wrapped in an
  // Object value that keeps the new Camera alive.
  Value made = type.FindMethod("Make", 1)->Invoke({}, {Value::String("made")});
  ASSERT_NE(made.AsObject<Camera>(), nullptr);
  EXPECT_EQ(made.AsObject<Camera>()->Name, "made");
  Camera::Count = 6;
  EXPECT_EQ(type.FindMethod("Count", 0)->Invoke({}, {}), Value::Int(6));
  Camera::Count = 0;
}

TEST(Methods, ConvertStructsVectorsAndCallables) {
  const reflect::TypeInfo& type = TypeNamed("Engine.Camera");
  // The result is kept in a local because AsStruct returns a pointer into the struct it holds.
  Value twice = type.FindMethod("Twice", 1)->Invoke({}, {Value::Struct(Vec3{1, 2, 3})});
  ASSERT_NE(twice.AsStruct<Vec3>(), nullptr);
  EXPECT_EQ(twice.AsStruct<Vec3>()->z, 6.0f);
  EXPECT_EQ(type.FindMethod("Sum", 1)->Invoke({}, {Value::Array({Value::Int(1), Value::Int(2)})}),
            Value::Int(3));
  // The host sees a std::function<int(int)>. Calling it packs the 7 into a span of Values, and the
  // Int 49 that comes back is converted to int.
  Value square = Value::Callable([](std::span<const Value> args) {
    return Value::Int(args[0].AsInt() * args[0].AsInt());
  });
  EXPECT_EQ(type.FindMethod("Apply", 2)->Invoke({}, {square, Value::Int(7)}), Value::Int(49));

  // Instance methods of a value type work on the struct in place.
  Value v = Value::Struct(Vec3{1, 2, 3});
  const reflect::TypeInfo& vec = TypeNamed("Engine.Vec3");
  // Dot reads the struct: 1*1 + 2*1 + 3*1 = 6. Scale then writes through the same Value, so x goes
  // from 1 to 2 with no result to store back.
  EXPECT_EQ(vec.FindMethod("Dot", 1)->Invoke(v, {Value::Struct(Vec3{1, 1, 1})}), Value::Double(6));
  vec.FindMethod("Scale", 1)->Invoke(v, {Value::Int(2)});
  EXPECT_EQ(v.AsStruct<Vec3>()->x, 2.0f);
}

TEST(Methods, SharedPointerParametersAcceptDerivedObjects) {
  const reflect::MethodInfo* kindOf = TypeNamed("Engine.Camera").FindMethod("KindOf", 1);
  EXPECT_EQ(kindOf->Invoke({}, {Value::Object(std::make_shared<Camera>())}),
            Value::String("camera"));
  EXPECT_EQ(kindOf->Invoke({}, {Value::Object(std::make_shared<Component>())}),
            Value::String("component"));
  // Nil becomes a null pointer and the function still runs, while the struct in the next check is
  // refused before the call.
  EXPECT_EQ(kindOf->Invoke({}, {Value::Nil()}), Value::String("none"));
  EXPECT_THROW(kindOf->Invoke({}, {Value::Struct(Vec3{})}), reflect::ArgumentError);
}

TEST(Methods, ArgumentErrorsCarryIndexAndKinds) {
  auto cam = std::make_shared<Camera>();
  Value self = Value::Object(cam);
  const reflect::TypeInfo& type = TypeNamed("Engine.Camera");
  struct Case {
    const char* method;
    std::size_t count;
    Value self;
    std::vector<Value> args;
    int index;
    const char* expected;
    const char* actual;
  };
  // Arguments count from 1, and index 0 stands for the object itself, as in the two rows with a
  // missing or wrong self. Text is not parsed into numbers, so "1" fails for an int32. A call with
  // too few values is reported at the first missing position with "no value".
  const Case kCases[] = {
      {"Play", 2, self, {Value::Int(1), Value::Int(2)}, 2, "string", "integer"},
      {"Play", 2, self, {Value::String("1"), Value::Int(2)}, 1, "int32", "string"},
      {"Play", 1, Value::Nil(), {Value::Int(1)}, 0, "Engine.Camera", "nil"},
      {"Play", 1, Value::Object(std::make_shared<Component>()), {Value::Int(1)}, 0,
       "Engine.Camera", "Engine.Component"},
      {"Play", 2, self, {Value::Int(1)}, 2, "string", "no value"},
      {"Twice", 1, {}, {Value::Object(cam)}, 1, "Engine.Vec3", "Engine.Camera"},
      {"Apply", 2, {}, {Value::Int(1), Value::Int(1)}, 1, "function", "integer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.method) + " #" + std::to_string(c.index));
    const reflect::MethodInfo* m = type.FindMethod(c.method, c.count);
    try {
      m->Invoke(c.self, c.args);
      ADD_FAILURE() << "no error";
    } catch (const reflect::ArgumentError& e) {
      EXPECT_EQ(e.Index(), c.index);
      EXPECT_EQ(e.Method(), c.method);
      EXPECT_EQ(e.Expected(), c.expected);
      EXPECT_EQ(e.Actual(), c.actual);
    }
  }
  try {
    type.FindMethod("Play", 2)->Invoke(self, {Value::Int(1), Value::Bool(true)});
    ADD_FAILURE() << "no error";
  } catch (const reflect::ArgumentError& e) {
    EXPECT_STREQ(e.what(), "bad argument #2 to 'Play' (string expected, got boolean)");
  }
  // Too many arguments cannot be blamed on one position, so this is a plain invalid_argument. The
  // more specific type is caught first, so it would be noticed even if it also counts as an
  // invalid_argument.
  try {
    type.FindMethod("Play", 1)->Invoke(self, {Value::Int(1), Value::Int(2)});
    ADD_FAILURE() << "no error";
  } catch (const reflect::ArgumentError&) {
    ADD_FAILURE() << "too many arguments is not an argument error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "wrong number of arguments to 'Play' (1 expected, got 2)");
  }
}

TEST(Methods, ResolveMethodPicksTheOverloadThatAcceptsTheArguments) {
  const reflect::TypeInfo& type = TypeNamed("Engine.Camera");
  std::vector<Value> number{Value::Int(1)}, text{Value::String("a")}, none{Value::Bool(true)};
  ASSERT_NE(type.ResolveMethod("Pick", number), nullptr);
  EXPECT_EQ(type.ResolveMethod("Pick", number)->Invoke({}, number), Value::String("int"));
  EXPECT_EQ(type.ResolveMethod("Pick", text)->Invoke({}, text), Value::String("string"));
  // A bool converts to neither an int nor a string, so no overload fits. The answer is null, not
  // an exception, and callers must check it before invoking.
  EXPECT_EQ(type.ResolveMethod("Pick", none), nullptr);
}

// ---- constructors ----------------------------------------------------------------------

TEST(Constructors, MakeObjectsForClassesAndStructsForValueTypes) {
  const reflect::TypeInfo& camera = TypeNamed("Engine.Camera");
  Value made = camera.Create();
  EXPECT_EQ(made.GetKind(), reflect::Kind::Object);
  EXPECT_EQ(made.HeldInfo(), &camera);
  // The void pointer refers to the start of the complete Camera, which is why the static_cast
  // below is valid. A cast to Component or IClickable from here would need to go through Camera
  // first.
  std::shared_ptr<void> shared = camera.CreateShared();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(static_cast<Camera*>(shared.get())->FieldOfView, 60.0f);

  const reflect::TypeInfo& vec = TypeNamed("Engine.Vec3");
  // The three arguments have different kinds and are converted to float one by one.
  Value v = vec.Create(std::vector<Value>{Value::Int(1), Value::Double(2.5), Value::UInt(3)});
  ASSERT_EQ(v.GetKind(), reflect::Kind::Struct);
  EXPECT_EQ(v.AsStruct<Vec3>()->y, 2.5f);
  EXPECT_EQ(vec.CreateShared(), nullptr);

  EXPECT_EQ(TypeNamed("AppSet").Constructors().size(), 0u);
  // Here no constructor matches the count, so the error describes the type and the number of
  // arguments.
  try {
    TypeNamed("AppSet").Create();
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "type 'AppSet' has no constructor taking 0 arguments");
  }
  EXPECT_EQ(TypeNamed("Engine.Object").CreateShared(), nullptr);

  Value named = TypeNamed("Engine.Component").Create(std::vector<Value>{Value::String("hud")});
  ASSERT_NE(named.AsObject<Component>(), nullptr);
  EXPECT_EQ(named.AsObject<Component>()->Name, "hud");
  // One argument does match the factory's count, so the failure is about that argument and arrives
  // as an ArgumentError.
  EXPECT_THROW(TypeNamed("Engine.Component").Create(std::vector<Value>{Value::Int(1)}),
               reflect::ArgumentError);
}

// ---- enumerations ----------------------------------------------------------------------

TEST(Enums, NamesAndNumbersRoundTrip) {
  const reflect::TypeInfo& state = TypeNamed("AssetCenter.State");
  ASSERT_EQ(state.EnumEntries().size(), 3u);
  EXPECT_EQ(state.EnumName(2), "Active");
  // An unknown number gives an empty name, and an unknown name gives nullopt on the lines below.
  // Matching is case-sensitive, so "loading" is unknown.
  EXPECT_EQ(state.EnumName(9), "");
  EXPECT_EQ(state.EnumNumber("Loading"), 1);
  EXPECT_EQ(state.EnumNumber("loading"), std::nullopt);
  EXPECT_EQ(state.UnderlyingType()->Name(), "int32");

  Value active = reflect::ToValue(State::Active);
  EXPECT_EQ(active.GetKind(), reflect::Kind::Enum);
  EXPECT_EQ(active.HeldInfo(), &state);
  EXPECT_EQ(active.AsInt(), 2);
  EXPECT_EQ(reflect::ToText(active), "Active");
  // A number without a name is still a valid enum Value and prints as digits.
  EXPECT_EQ(reflect::ToText(Value::Enum(9, reflect::TypeOf<State>())), "9");
  EXPECT_EQ(reflect::FromValue<State>(Value::String("Loading")), State::Loading);
  EXPECT_EQ(reflect::FromValue<State>(Value::Int(2)), State::Active);
  EXPECT_EQ(reflect::FromValue<int>(active), 2);
}

// ---- values of host objects ---------------------------------------------------------

TEST(Values, ObjectsKeepTheirMostDerivedTypeAndUpcast) {
  auto cam = std::make_shared<Camera>();
  // The static type is now Component, so the checks below show that the Value looked at the object
  // itself to find Camera.
  std::shared_ptr<Component> asComponent = cam;
  Value v = Value::Object(asComponent);
  EXPECT_EQ(v.HeldInfo(), &TypeNamed("Engine.Camera"));
  EXPECT_EQ(v.AsObject<Camera>(), cam);
  EXPECT_EQ(v.AsObject<Component>(), asComponent);
  std::shared_ptr<fixture::IClickable> clickable = v.AsObject<fixture::IClickable>();
  ASSERT_NE(clickable, nullptr);
  // Compares against the compiler's own upcast, which proves that the pointer was adjusted to the
  // IClickable part. The call below would go through the wrong virtual table otherwise.
  EXPECT_EQ(clickable.get(), static_cast<fixture::IClickable*>(cam.get()));
  EXPECT_EQ(clickable->OnClick(1), "object clicked 1");
  EXPECT_EQ(v.AsObject<Vec3>(), nullptr);
  EXPECT_EQ(Value::Object(std::make_shared<Component>()).AsObject<Camera>(), nullptr);
  // A null pointer is stored as nil, so an Object value does not need a separate null case.
  EXPECT_TRUE(Value::Object(std::shared_ptr<Camera>()).IsNil());

  // The same object compares equal however it was wrapped.
  EXPECT_EQ(v, Value::Object(cam));
  // The two pointers hold different addresses inside one object, so equality has to compare the
  // complete object rather than the raw pointers.
  EXPECT_EQ(Value::Object(clickable), Value::Object(cam));
  EXPECT_FALSE(v == Value::Object(std::make_shared<Camera>()));
  EXPECT_EQ(v.Describe(), "Engine.Camera");
}

TEST(Values, UnregisteredDerivedTypesAreRecordedAsTheStaticType) {
  // Custom has no registration, so its run-time type leads nowhere and the static type of the
  // pointer, Camera, is recorded. Upcasts and method calls then work as for a Camera.
  struct Custom : Camera {};
  std::shared_ptr<Camera> custom = std::make_shared<Custom>();
  Value v = Value::Object(custom);
  EXPECT_EQ(v.HeldInfo(), &TypeNamed("Engine.Camera"));
  EXPECT_EQ(v.AsObject<Component>().get(), static_cast<Component*>(custom.get()));
  EXPECT_EQ(TypeNamed("Engine.Camera").FindMethod("Play", 1)->Invoke(v, {Value::Int(1)}),
            Value::Int(2));
}

TEST(Values, CallablesConvertToAndFromStdFunction) {
  std::function<int(int, const std::string&)> hostFn = [](int n, const std::string& s) {
    return n + static_cast<int>(s.size());
  };
  Value v = reflect::ToValue(hostFn);
  ASSERT_EQ(v.GetKind(), reflect::Kind::Function);
  // The arguments are converted to the host signature: 1 plus the length of "abc" gives 4.
  EXPECT_EQ(v.AsCallable()(std::vector<Value>{Value::Int(1), Value::String("abc")}), Value::Int(4));
  // The trip back wraps the generic callable in a typed function again, so 2 plus the length of
  // "xy" gives 4.
  auto back = reflect::FromValue<std::function<int(int, const std::string&)>>(v);
  EXPECT_EQ(back(2, "xy"), 4);
  auto empty = reflect::FromValue<std::function<void()>>(Value::Nil());
  // Nil becomes an empty std::function, which throws if called, so callers must test it first.
  EXPECT_FALSE(empty);
  // The generic callable comes back as it is: same arguments, same identity.
  reflect::Function generic = reflect::FromValue<reflect::Function>(v);
  EXPECT_EQ(generic(std::vector<Value>{Value::Int(5), Value::String("a")}), Value::Int(6));
  int seen = 0;
  // The address of seen serves twice: as the identity attached to the callable, and as the place
  // where the call records how many arguments arrived.
  Value identified = Value::Callable(reflect::IdentifiedFunction{&seen, [&](std::span<const Value> args) {
                                                                   seen = static_cast<int>(args.size());
                                                                   return Value();
                                                                 }});
  reflect::Function same = reflect::FromValue<reflect::Function>(identified);
  same(std::vector<Value>{Value::Int(1), Value::Int(2)});
  EXPECT_EQ(seen, 2);
  // The identity survives the trip through a Value, so code holding the extracted function can
  // still recognise which callable it came from.
  EXPECT_EQ(reflect::IdentityOf(same), &seen);
}

}  // namespace
