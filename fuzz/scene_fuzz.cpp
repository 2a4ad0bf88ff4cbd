// Template and scene files as they come out of a bundle: read, built into
// scene objects, and run for one frame.
#include <memory>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/engine/instantiate.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/serialization_error.h"
#include "platform/engine/template.h"
#include "platform/engine/world.h"

// The first byte chooses a template (instantiated twice, as pools do) or a
// scene (loaded in single mode).
QUILL_FUZZ_TARGET(scene) {
  if (input.empty()) return;
  static const bool quiet = [] {
    engine::Debug::RemoveSink(engine::Debug::Console());
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  auto world = engine::Engine::CreateManual();
  try {
    if (input[0] & 1) {
      engine::SceneManager::LoadSceneFromJson(text, "Fuzz");
    } else {
      auto original = engine::Template::FromJson(text, "Fuzz.prefab");
      if (original) {
        engine::Instantiate(*original);
        engine::Instantiate(*original);
      }
    }
    world->Step(16.0f);
  } catch (const engine::SerializationError&) {
  }
  world.reset();
  engine::SceneManager::ResetForTests();
}
