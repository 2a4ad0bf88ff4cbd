// Effects as script code sees them.
#include "effects/effect_camera_root.h"
#include "effects/effect_manager.h"
#include "effects/particle.h"
#include "platform/reflect/builder.h"

// m_ParticleState hands these values out, so script code compares against them.
QUILL_REFLECT(ParticleState, "ParticleState") {
  t.Value("None", ParticleState::None);
  t.Value("Loading", ParticleState::Loading);
  t.Value("Playing", ParticleState::Playing);
  t.Value("Stop", ParticleState::Stop);
}

// The four properties are bound with a getter alone and are read-only to script code. timer is a
// plain field: writing it shifts the moment at which Update reaches the life time.
QUILL_REFLECT(Particle, "Particle") {
  t.Base<EntityBase>();
  t.Constructor<>();
  t.Property("m_ParticleState", &Particle::State);
  t.Property("m_ID", &Particle::ID);
  t.Property("mLifeTime", &Particle::LifeTime);
  t.Property("mLoop", &Particle::Loop);
  t.Field("timer", &Particle::timer);
}

// Script code calls these by the exact strings given here, so a name has to change together with
// its callers.
QUILL_REFLECT(EffectManager, "EffectManager") {
  t.StaticMethod("PlayEffect", &EffectManager::PlayEffect);
  t.StaticMethod("StopEffect", &EffectManager::StopEffect);
  t.StaticMethod("StopAllEffect", &EffectManager::StopAllEffect);
  t.StaticMethod("ChangeTimeSacle", &EffectManager::ChangeTimeSacle);
}

// Marked static and given no constructor: script code uses the type name itself.
QUILL_REFLECT(EffectCameraRoot, "EffectCameraRoot") {
  t.Static();
  t.StaticProperty("Effec3DCamera", &EffectCameraRoot::Effec3DCamera);
  t.StaticProperty("Effec2DCamera", &EffectCameraRoot::Effec2DCamera);
  t.StaticProperty("Effect3DRoot", &EffectCameraRoot::Effect3DRoot);
  t.StaticProperty("Effect2DRoot", &EffectCameraRoot::Effect2DRoot);
}
