/*
 * Finds the two pending-rebuild queues once by reflection in Awake, then walks both in LateUpdate
 * while m_Open is set. Report turns queued elements into lines naming the object and its canvas,
 * and either logs them or gathers them in sb. LateUpdate writes the gathered text as one entry and
 * empties sb for the next frame.
 */
#include "ui/ui_rebuild_logger.h"

#include <fmt/format.h>

#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/reflect/reflect.h"
#include "platform/ui/graphic.h"

namespace {

std::shared_ptr<ui::CanvasElementQueue> QueueNamed(const reflect::TypeInfo& registry, const reflect::Value& instance,
                                                   const char* name) {
  // Both access flags are given, so the field is found whether it is public or not. A missing
  // field yields null, and LateUpdate skips that queue.
  const reflect::FieldInfo* field =
      registry.FindField(name, reflect::Binding::Instance | reflect::Binding::NonPublic | reflect::Binding::Public);
  if (field == nullptr) return nullptr;
  return field->Get(instance).AsObject<ui::CanvasElementQueue>();
}

}  // namespace

void UIRebuildLogger::Awake() {
  const reflect::TypeInfo* registry = reflect::FindType("Engine.CanvasUpdateRegistry");
  const reflect::PropertyInfo* instance = registry != nullptr ? registry->FindProperty("Instance") : nullptr;
  // Covers a missing type as well as a missing property; the queue pointers then keep their null
  // default.
  if (instance == nullptr) {
    engine::Debug::LogError("UIRebuildLogger: the UI toolkit's canvas update registry is not registered");
    return;
  }
  const reflect::Value self = instance->Get();
  m_LayoutRebuildQueue = QueueNamed(*registry, self, "m_LayoutRebuildQueue");
  m_GraphicRebuildQueue = QueueNamed(*registry, self, "m_GraphicRebuildQueue");
}

void UIRebuildLogger::LateUpdate() {
  if (!m_Open) return;
  if (m_LayoutRebuildQueue) Report(*m_LayoutRebuildQueue, false);
  if (m_GraphicRebuildQueue) Report(*m_GraphicRebuildQueue, true);
  // Tests the text, not m_FrameMode: with nothing gathered, no bare heading is logged.
  if (!sb.empty()) {
    engine::Debug::LogError(fmt::format("当前帧<color=#66ccff>{0}</color>:\n{1}", engine::Time::FrameCount(), sb));
    sb.clear();
  }
}

void UIRebuildLogger::Report(const ui::CanvasElementQueue& queue, bool skipDebugFps) {
  for (int i = 0; i < queue.Count(); ++i) {
    const std::shared_ptr<ui::ICanvasElement> element = queue.Get(i);
    // An element can be destroyed while still queued, so this comes before its transform is asked
    // for.
    if (element == nullptr || element->IsDestroyed()) continue;
    engine::Transform* transform = element->ElementTransform();
    engine::SceneObject* object = transform != nullptr ? transform->GetSceneObject() : nullptr;
    if (object == nullptr || !engine::Alive(object->Shared())) continue;
    // An element whose object has no Graphic, such as a bare layout group, has no canvas to name
    // and is passed over.
    auto graphic = object->GetComponent<ui::Graphic>();
    auto canvas = graphic ? graphic->GetCanvas() : nullptr;
    if (canvas == nullptr) continue;
    const std::string& canvasName = canvas->GetSceneObject() != nullptr ? canvas->GetSceneObject()->Name() : canvas->Name();
    if (skipDebugFps && canvasName == "DebugFps") continue;
    std::string line = "<color=#ff0000>" + object->Name() + "</color>的LayoutRebuild引起<color=#ff0000>" + canvasName +
                       "</color>网格重建";
    if (m_FrameMode) {
      sb += line;
      sb += '\n';
    } else {
      engine::Debug::LogError(line);
    }
  }
}
