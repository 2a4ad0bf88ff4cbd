// The asset classes as script code sees them.
#include <array>
#include <stdexcept>
#include <typeindex>

#include "assets/address_mgr.h"
#include "assets/address_reference_mgr.h"
#include "assets/asset_time.h"
#include "assets/dynamic_atlas.h"
#include "assets/scene_mgr.h"
#include "platform/engine/material.h"
#include "platform/engine/sprite.h"
#include "platform/reflect/builder.h"

using namespace AssetCenter;

namespace {

// A script callback for SetReference<T>: nil is no callback.
template <class T>
ReferenceCompleted<T> ScriptCompleted(const reflect::Value& completed) {
  // An empty function makes the record store the owner alone.
  if (completed.IsNil()) return {};
  if (completed.GetKind() != reflect::Kind::Function)
    throw std::invalid_argument("SetReference: completed must be a function, got " + completed.Describe());
  // The lambda keeps its own hold on the script function, as the load may finish long after the
  // requesting call has returned.
  return [fn = completed.AsCallable()](std::shared_ptr<T> asset) {
    // After a failed load the asset is empty and the script function is called all the same, so it
    // has to cope with that.
    const std::array<reflect::Value, 1> args{reflect::Value::Object(std::move(asset))};
    fn(args);
  };
}

// Script code names the asset type first, as it would the generic argument:
// SetReference(Engine.Sprite, owner, path, completed).
void ScriptSetReference(const reflect::TypeInfo* type, const OwnerRef& owner, const std::string& path,
                        const reflect::Value& completed) {
  // The template needs its type at compile time while script passes it at run time, so each
  // supported type has its own branch. A new asset type needs a branch here and a mention in the
  // error text below.
  if (type != nullptr && type->CppType() == std::type_index(typeid(engine::Sprite))) {
    AddressReferenceMgr::SetReference<engine::Sprite>(owner, path, ScriptCompleted<engine::Sprite>(completed));
  } else if (type != nullptr && type->CppType() == std::type_index(typeid(engine::Material))) {
    AddressReferenceMgr::SetReference<engine::Material>(owner, path, ScriptCompleted<engine::Material>(completed));
  } else {
    // A nil type ends up here as well, which is why the name is read only after a null check.
    throw std::invalid_argument("SetReference: the asset type must be Engine.Sprite or Engine.Material, got " +
                                (type != nullptr ? type->FullName() : std::string("nil")));
  }
}

}  // namespace

// Script code sees these states as numbers, for example 1 for Loading, so renumbering the enum
// changes what scripts read.
QUILL_REFLECT(AssetState, "AssetCenter.AssetState") {
  t.Value("None", AssetState::None);
  t.Value("Loading", AssetState::Loading);
  t.Value("Active", AssetState::Active);
  t.Value("Reset", AssetState::Reset);
  t.Value("Dispose", AssetState::Dispose);
}

QUILL_REFLECT(AssetTime, "AssetTime") {
  t.Static();
  t.StaticField("minute", &AssetTime::minute);
  // The timer's interval is fixed when the manager is made, so a later write changes only the
  // milliseconds added per step. Going from 1000 to 2000 then ages entries twice as fast: 90 ticks
  // instead of 180 at time scale 1.
  t.StaticField("updateTime", &AssetTime::updateTime);
  t.StaticField("Retain", &AssetTime::Retain);
  // Computed from Retain on every read, so it follows a change made through either the field or
  // the setter.
  t.StaticProperty("RetainTime", &AssetTime::RetainTime);
  t.StaticProperty("UpdateTime", &AssetTime::UpdateTime);
  t.StaticMethod("SetAssetUpdateTime", &AssetTime::SetAssetUpdateTime);
  t.StaticMethod("SetAssetRetainTime", &AssetTime::SetAssetRetainTime);
}

QUILL_REFLECT(AddressGObj, "AssetCenter.AddressGObj") {
  // Name, state and instance are bound through their getters, because the pool alone sets them;
  // the three fields below are bound directly.
  t.Property("m_AddressName", &AddressGObj::AddressName);
  t.Property("m_AssetState", &AddressGObj::State);
  t.Property("sceneObject", &AddressGObj::sceneObject);
  t.Field("m_ResetPos", &AddressGObj::m_ResetPos);
  t.Field("timer", &AddressGObj::timer);
  t.Field("Permanent", &AddressGObj::Permanent);
  t.Method("GetProgress", &AddressGObj::GetProgress);
}

QUILL_REFLECT(AddressGObjs, "AssetCenter.AddressGObjs") {
  // The lambda returns the list by value, so script gets a snapshot: changing it leaves the pool's
  // order alone, though the entries in it are the shared ones.
  t.Property("IdleObjs", [](const AddressGObjs& p) { return p.IdleObjs; });
}

QUILL_REFLECT(AddressMgr, "AssetCenter.AddressMgr") {
  t.StaticProperty("instance", [] {
    // The manager lives for the process: a handle that owns nothing.
    return std::shared_ptr<AddressMgr>(std::shared_ptr<AddressMgr>(), &AddressMgr::instance());
  });
  t.StaticMethod("InstantiateAsync", &AddressMgr::InstantiateAsync);
  t.StaticMethod("Instantiate", &AddressMgr::Instantiate);
  t.StaticMethod("ResetAddressGobj", &AddressMgr::ResetAddressGobj);
  t.StaticMethod("DisposeAddressGObj", &AddressMgr::DisposeAddressGObj);
  // UpdateState is not bound, so scripts can empty the pools but ageing stays with the timer.
  t.Method("ClearAssets", &AddressMgr::ClearAssets);
}

QUILL_REFLECT(AddressReferenceMgr, "AssetCenter.AddressReferenceMgr") {
  // Binds the wrapper, since the C++ SetReference is a template with no single address to bind.
  t.StaticMethod("SetReference", &ScriptSetReference);
}

QUILL_REFLECT(AddressSceneInst, "AddressSceneInst") {
  t.Constructor<std::string, SceneInitSuccessCb>();
  t.Field("m_SceneInitSuccessCb", &AddressSceneInst::m_SceneInitSuccessCb);
}

QUILL_REFLECT(SceneMgr, "SceneMgr") {
  t.Static();
  t.StaticField("ScenePathHead", &SceneMgr::ScenePathHead);
  t.StaticField("m_AddressSceneInst", &SceneMgr::m_AddressSceneInst);
  t.StaticMethod("LoadSceneAsync", &SceneMgr::LoadSceneAsync);
  t.StaticMethod("GetProgress", &SceneMgr::GetProgress);
}

QUILL_REFLECT(SpriteExt, "SpriteExt") {
  t.Property("x", &SpriteExt::x);
  t.Property("y", &SpriteExt::y);
  t.Property("sprite", &SpriteExt::sprite);
  // Bound through its getter; scripts change the count with AddReference and RemoveReference.
  t.Property("_referenceCount", &SpriteExt::ReferenceCount);
  t.Method("IsEmpty", &SpriteExt::IsEmpty);
  t.Method("AddReference", &SpriteExt::AddReference);
  t.Method("RemoveReference", &SpriteExt::RemoveReference);
}

QUILL_REFLECT(DynamicAtlas, "DynamicAtlas") {
  t.Constructor<>();
  t.StaticField("MAX_DYNAMIC_ATLAS_SIZE", &DynamicAtlas::MAX_DYNAMIC_ATLAS_SIZE);
  t.StaticField("DYNAMIC_ATLAS_CELL_SIZE", &DynamicAtlas::DYNAMIC_ATLAS_CELL_SIZE);
  t.StaticField("DYNAMIC_ATLAS_CELL_COUNT", &DynamicAtlas::DYNAMIC_ATLAS_CELL_COUNT);
  t.Method("GetOrLoadSprite", &DynamicAtlas::GetOrLoadSprite);
  t.Method("ReleaseSprite", &DynamicAtlas::ReleaseSprite);
  t.Method("Dispose", &DynamicAtlas::Dispose);
}

QUILL_REFLECT(DynamicAtlasMgr, "DynamicAtlasMgr") {
  t.StaticProperty("Instance", [] {
    // The same non-owning handle as for AddressMgr: dropping the last script reference does not
    // delete the manager.
    return std::shared_ptr<DynamicAtlasMgr>(std::shared_ptr<DynamicAtlasMgr>(), &DynamicAtlasMgr::Instance());
  });
  t.StaticMethod("GetSprite", &DynamicAtlasMgr::GetSprite);
}
