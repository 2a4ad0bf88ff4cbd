/*
 * Canvases look up their place in the hierarchy here, and a process-wide list of callbacks is run
 * once the engine reaches its canvas-rebuild step. Registering a callback or waking a canvas
 * installs one hook in the current engine, and that hook calls ForceUpdateCanvases, which walks
 * the list. The callbacks outlive any single engine, while the hook has to be installed again for
 * each new one. The end of the code registers the component and its members by name.
 */
#include "platform/engine/canvas.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/project_settings.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/reflect/builder.h"

namespace engine {
namespace {

struct Callback {
  int Id;
  std::function<void()> Fn;
};

// A local static is built on first use, so callbacks can be registered even while other static
// objects are still being initialised.
std::vector<Callback>& Callbacks() {
  static std::vector<Callback> callbacks;
  return callbacks;
}
// Ids only count up and are not handed out again after a removal, so an id in an old snapshot
// can't match a newer callback.
int g_nextId = 1;

// Lives inside the hook handed to an engine, so it dies with that engine's
// hook list: while it exists the engine it names is the one the step is
// installed in, even if a later engine reuses the address.
struct InstalledStep {
  Engine* Owner;
};
// This is weak on purpose: a strong pointer would keep the token alive after its engine is gone,
// and the check for an installed step would then trust a stale address.
std::weak_ptr<InstalledStep> g_installed;

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

void Canvas::Awake() { InstallRebuildStep(); }

std::string Canvas::SortingLayerName() const { return SortingLayer::IDToName(SortingLayerID); }

void Canvas::SetSortingLayerName(std::string_view name) {
  SortingLayerID = SortingLayer::NameToID(name);
}

// The walk starts at the parent, so the canvas doesn't find itself. One canvas above is enough to
// answer, and a canvas without a transform counts as a root.
bool Canvas::IsRootCanvas() const {
  Transform* t = GetTransform();
  for (Transform* p = t != nullptr ? t->Parent() : nullptr; p != nullptr; p = p->Parent()) {
    SceneObject* o = p->GetSceneObject();
    if (o != nullptr && o->GetComponent<Canvas>() != nullptr) return false;
  }
  return true;
}

std::shared_ptr<Canvas> Canvas::RootCanvas() const {
  // The canvas must already be owned by a shared_ptr. The casts are needed because
  // shared_from_this in a const method yields a pointer to a const Object.
  std::shared_ptr<Canvas> root = std::static_pointer_cast<Canvas>(
      std::const_pointer_cast<Object>(shared_from_this()));
  Transform* t = GetTransform();
  for (Transform* p = t != nullptr ? t->Parent() : nullptr; p != nullptr; p = p->Parent()) {
    SceneObject* o = p->GetSceneObject();
    if (o == nullptr) continue;
    // The walk doesn't stop at the first hit; each higher canvas replaces the last, so for A above
    // B above C, starting at C gives B and then A.
    if (auto c = o->GetComponent<Canvas>()) root = std::move(c);
  }
  return root;
}

Vector2 Canvas::ScreenSizeInUnits() const {
  // A zero or negative factor counts as 1, which avoids dividing by zero. With a factor of 2, a
  // 1920 by 1080 screen measures 960 by 540 units.
  float scale = ScaleFactor > 0.0f ? ScaleFactor : 1.0f;
  return {static_cast<float>(Screen::Width()) / scale, static_cast<float>(Screen::Height()) / scale};
}

int Canvas::AddWillRenderCanvases(std::function<void()> callback) {
  int id = g_nextId++;
  Callbacks().push_back({id, std::move(callback)});
  // Without a current engine this does nothing, but the callback stays in the list and runs once a
  // later call or a waking canvas installs the step.
  InstallRebuildStep();
  return id;
}

void Canvas::RemoveWillRenderCanvases(int id) {
  auto& callbacks = Callbacks();
  callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                 [id](const Callback& c) { return c.Id == id; }),
                  callbacks.end());
}

void Canvas::ForceUpdateCanvases() {
  // A callback may add or remove callbacks: walk a snapshot of the ids and
  // skip those removed meanwhile. The snapshots are kept, one per nesting
  // level (a deque, so a deeper level never moves a shallower one), so that a
  // steady frame allocates nothing here.
  static std::deque<std::vector<int>> snapshots;
  static std::size_t depth = 0;
  if (snapshots.size() <= depth) snapshots.emplace_back();
  std::vector<int>& ids = snapshots[depth];
  ids.clear();
  for (const Callback& c : Callbacks()) ids.push_back(c.Id);
  // The depth is raised before any callback runs, so a nested call fills the next snapshot instead
  // of overwriting this one. The destructor lowers it again even when a callback throws.
  struct Level {
    std::size_t& Depth;
    explicit Level(std::size_t& d) : Depth(++d) {}
    ~Level() { --Depth; }
  } level(depth);
  // Callbacks added during the walk are not in the snapshot, so they wait for the next call. Each
  // id is looked up afresh because earlier callbacks may have moved or erased entries.
  for (int id : ids) {
    auto& callbacks = Callbacks();
    auto it = std::find_if(callbacks.begin(), callbacks.end(),
                           [id](const Callback& c) { return c.Id == id; });
    if (it == callbacks.end()) continue;
    std::function<void()> fn = it->Fn;  // the list may change while it runs
    fn();
  }
}

void Canvas::InstallRebuildStep() {
  Engine* engine = Engine::Current();
  if (engine == nullptr) return;
  if (auto installed = g_installed.lock(); installed && installed->Owner == engine) return;
  auto token = std::make_shared<InstalledStep>(InstalledStep{engine});
  g_installed = token;
  // The lambda's copy of the token is what keeps it alive after this function returns, so the
  // capture must stay although the body never uses it.
  engine->AddCanvasRebuildHook([token] { ForceUpdateCanvases(); });
}

}  // namespace engine

QUILL_ENGINE_COMPONENT(engine::Canvas, "Engine.Canvas");

QUILL_REFLECT(engine::RenderMode, "Engine.RenderMode") {
  t.Value("ScreenSpaceOverlay", engine::RenderMode::ScreenSpaceOverlay);
  t.Value("ScreenSpaceCamera", engine::RenderMode::ScreenSpaceCamera);
  t.Value("WorldSpace", engine::RenderMode::WorldSpace);
}

QUILL_REFLECT(engine::Canvas, "Engine.Canvas") {
  using engine::Canvas;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("RenderMode", &Canvas::RenderMode);
  t.Field("WorldCamera", &Canvas::WorldCamera);
  t.Field("PlaneDistance", &Canvas::PlaneDistance);
  t.Field("SortingOrder", &Canvas::SortingOrder);
  t.Field("SortingLayerID", &Canvas::SortingLayerID);
  t.Field("OverrideSorting", &Canvas::OverrideSorting);
  t.Field("ScaleFactor", &Canvas::ScaleFactor);
  t.Field("ReferencePixelsPerUnit", &Canvas::ReferencePixelsPerUnit);
  t.Field("PixelPerfect", &Canvas::PixelPerfect);
  t.Field("TargetDisplay", &Canvas::TargetDisplay);
  // The lambda bridges the string the property passes and the string_view the setter takes. The
  // two properties below have no setter, since their values follow from the hierarchy.
  t.Property("SortingLayerName", &Canvas::SortingLayerName,
             [](Canvas& c, const std::string& name) { c.SetSortingLayerName(name); });
  t.Property("IsRootCanvas", &Canvas::IsRootCanvas);
  t.Property("RootCanvas", &Canvas::RootCanvas);
  t.StaticMethod("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);
}
