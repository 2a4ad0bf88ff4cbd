/*
 * Checks that host classes can be reached through the reflection registry by the names they are
 * registered under. The first test walks a table and looks up types, fields, methods and
 * properties without running any of them. The second runs registered code in an engine world: it
 * invokes static methods, reads field values back and picks an overload from a list of arguments.
 * In the table loop a failed lookup ends the test before its result is dereferenced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/app_layers.h"
#include "host/scene_roots.h"
#include "host/velmo_helper.h"
#include "platform/engine/engine.h"
#include "platform/reflect/reflect.h"

namespace {

// One row for a registered type. An empty list skips its loop, so the AppPath row, with both lists
// empty, checks just that the type is found.
struct MemberCase {
  const char* Type;
  std::vector<const char*> Fields, Methods;
};

TEST(RootsRegistry, ClassesAreRegisteredWithTheirStaticMembers) {
  const MemberCase kCases[] = {
      {"AppSet", {"lowPhone", "Score", "IsInfinityDisplay", "DownDis"},
       {"AppConstSet", "QuilatySet", "InfinityDisplay", "TopAdapter", "ChangeTimeScale"}},
      {"AppConstant", {"ResolutionWidth", "ResolutionHeight"},
       {"GetStreamingAsset", "GetPersistentDataPath", "GetDataPath"}},
      {"AppLayers", {"UI", "HideUI", "Effect3D", "Default", "Effect2D", "Entity", "NameRole", "RayEntity", "Role"},
       {"InitLayers"}},
      {"AppSortLayers", {"Default", "Hud", "Role"}, {}},
      {"AppTag", {"Ball", "Obstacle"}, {}},
      {"AppPath", {}, {}},
      {"PlatformPath", {}, {"GetPlatformPath"}},
      {"LayerUtil", {}, {"UICameraAddLayer", "UICameraRemoveLayer"}},
      {"CameraMgr", {}, {"SetPosition", "SetlocalPosition", "SetRotation", "SetLocalRotation"}},
      {"RootTools", {"MainScript", "MainCamera", "Pool", "ActivePool", "ResetPool"},
       {"InitRoot", "InitMain", "CreatePool"}},
      {"UIRoot", {"Root", "UICanvas", "UICanvasRect", "UICamera"}, {"InitUIRoot", "SetParent", "SelectPos"}},
      {"AudioSourRoot", {"AudioSour", "AudioShot"}, {"InitAuioSour", "InitAudioSource", "InitAudioShot"}},
      {"HotDll.Core.Tools", {},
       {"GetHotComponent", "GetHotComponentInChildren", "DestroyHotComponent", "FindGOForHotClass",
        "ConvertSimpleType"}},
  };
  for (const MemberCase& c : kCases) {
    // Adds the type name to a failure below; a null type alone would not tell which row it came
    // from.
    SCOPED_TRACE(c.Type);
    const reflect::TypeInfo* type = reflect::FindType(c.Type);
    ASSERT_NE(type, nullptr);
    for (const char* field : c.Fields) {
      const reflect::FieldInfo* f = type->FindField(field);
      ASSERT_NE(f, nullptr) << field;
      EXPECT_TRUE(f->IsStatic() && f->IsPublic()) << field;
    }
    for (const char* method : c.Methods) {
      auto found = type->FindMethods(method);
      ASSERT_FALSE(found.empty()) << method;
      // The first overload stands for its whole group, and the assertion above keeps front() off
      // an empty list.
      EXPECT_TRUE(found.front()->IsStatic()) << method;
    }
  }
  EXPECT_NE(reflect::FindType("AppConstant")->FindProperty("ScreenWidth"), nullptr);
  EXPECT_NE(reflect::FindType("AppPath")->FindProperty("PersistentDataPath"), nullptr);
  EXPECT_EQ(reflect::FindType("HotDll.Core.Tools")->FindMethods("GetHotComponent").size(), 3u);
}

TEST(RootsRegistry, CallsThroughTheRegistryReachTheHost) {
  auto world = engine::Engine::CreateManual();
  engine::ProjectSettings::Load(QUILL_SOURCE_DIR "/app/resources/project.json");
  const reflect::TypeInfo* layers = reflect::FindType("AppLayers");
  layers->FindMethod("InitLayers", 0)->Invoke({}, {});
  EXPECT_EQ(layers->FindField("Entity")->Get(), reflect::Value::Int(11));
  EXPECT_EQ(reflect::FindType("AppSortLayers")->FindField("Hud")->Get(), reflect::Value::String("Hud"));
  EXPECT_TRUE(reflect::FindType("AppSortLayers")->FindField("Hud")->IsReadOnly());

  const reflect::TypeInfo* tools = reflect::FindType("HotDll.Core.Tools");
  // The text "12" with the type name "int32" must come back as the integer 12, not as a string.
  EXPECT_EQ(tools->FindMethod("ConvertSimpleType", 2)
                ->Invoke({}, {reflect::Value::String("12"), reflect::Value::String("int32")}),
            reflect::Value::Int(12));

  auto object = engine::SceneObject::Create("O");
  // The same array selects the overload and is then passed to it, so the choice is made from the
  // values the call really gets.
  const reflect::Value args[] = {reflect::Value::Object(object), reflect::Value::String("Enemy")};
  const reflect::MethodInfo* byName = tools->ResolveMethod("GetHotComponent", args);
  ASSERT_NE(byName, nullptr);
  // The object was created without adding a component, so the lookup for "Enemy" gives an empty
  // array rather than null.
  EXPECT_EQ(byName->Invoke({}, args), reflect::Value::Array({}));

  // The component is made by its registered name and its slots are fields.
  const reflect::TypeInfo* velmo = reflect::FindType("VelmoHelper");
  ASSERT_NE(velmo, nullptr);
  EXPECT_TRUE(velmo->IsA(*reflect::FindType("Engine.Behaviour")));
  EXPECT_NE(velmo->FindField("ClllisionEnter"), nullptr);
  EXPECT_EQ(velmo->FindMethods("RegisterOnTriggerEnter").size(), 2u);
}

}  // namespace
