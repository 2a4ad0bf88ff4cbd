/*
 * Keeps a playback clock per system and computes the particles from it instead of storing them.
 * Play, Pause, Stop and Clear change the state and a few marks on the m_elapsed clock; Advance
 * moves that clock and decides when emission ends and when the system counts as stopped. Update
 * feeds Advance with frame time, Simulate with the caller's time. GetParticles works out each
 * living particle from its number, the settings, the marks and the current transform. The
 * reflection blocks at the end publish the types and their members by name.
 */
#include "platform/engine/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/component_factory.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/texture.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/reflect/builder.h"

namespace engine {
namespace {

// This system, or it and every system below its object (itself first).
template <class F>
void ForEachSystem(ParticleSystem& self, bool withChildren, F&& f) {
  // A system without a scene object has no hierarchy to search, so it handles just itself.
  SceneObject* owner = self.GetSceneObject();
  if (!withChildren || owner == nullptr) {
    f(self);
    return;
  }
  for (const auto& system : owner->GetComponentsInChildren<ParticleSystem>(true)) f(*system);
}

}  // namespace

ParticleSystem::ParticleSystem() = default;
ParticleSystem::~ParticleSystem() = default;

// A negative m_stopAt means that no end of emission is set. With a start delay of 2, a system at
// 1.5 seconds is playing but not yet emitting.
bool ParticleSystem::IsEmitting() const {
  return m_state == State::Playing && m_stopAt < 0.0f &&
         m_elapsed >= Main.EffectiveStartDelay();
}

void ParticleSystem::Play(bool withChildren) {
  ForEachSystem(*this, withChildren, [](ParticleSystem& s) {
    // Resuming leaves the clock and marks alone, so a system paused while dying out goes on dying
    // out.
    if (s.m_state == State::Paused) {
      s.m_state = State::Playing;
      return;
    }
    if (s.m_state == State::Playing && s.m_stopAt < 0.0f) return;
    // Stopped, or dying out after Stop: emission starts over; particles
    // still alive from before are kept.
    s.m_state = State::Playing;
    s.m_elapsed = 0.0f;
    s.m_time = 0.0f;
    // The "no stop" mark has to be negative, because 0 is a valid stop time.
    s.m_stopAt = -1.0f;
    s.m_clearedAt = 0.0f;
    // A zero step leaves the clock where it is but runs the rest of Advance, so a system without a
    // start delay has particles at once, and a Stop right after Play lets them die out.
    s.Advance(0.0f);
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEachSystem(*this, withChildren, [](ParticleSystem& s) {
    // A stopped system stays stopped, so a later Play starts it from 0 instead of resuming it.
    if (s.m_state == State::Playing) s.m_state = State::Paused;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  ForEachSystem(*this, withChildren, [behavior](ParticleSystem& s) {
    if (s.m_state == State::Stopped) return;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
      s.m_state = State::Stopped;
      s.m_hasParticles = false;
      s.m_stopAt = -1.0f;
      return;
    }
    // Keeps the first stop time, so repeated calls do not prolong the die-out.
    if (s.m_stopAt < 0.0f) s.m_stopAt = s.m_elapsed;
    // Nothing emitted yet (still in the start delay): nothing to die out.
    if (!s.m_hasParticles) s.m_state = State::Stopped;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEachSystem(*this, withChildren, [](ParticleSystem& s) {
    s.m_hasParticles = false;
    // GetParticles takes this as the earliest birth time. A system that is still emitting carries
    // on, and its next Advance sets m_hasParticles again.
    s.m_clearedAt = s.m_elapsed;
    if (s.m_state != State::Stopped && s.m_stopAt >= 0.0f) s.m_state = State::Stopped;
  });
}

void ParticleSystem::Simulate(float seconds, bool withChildren, bool restart) {
  ForEachSystem(*this, withChildren, [seconds, restart](ParticleSystem& s) {
    // The nested Stop and Play pass false because ForEachSystem already visits the systems below;
    // true would handle those again for every system above them.
    if (restart) s.Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    if (s.m_state == State::Stopped) s.Play(false);
    State before = s.m_state;
    s.m_state = State::Playing;  // a paused system is moved on too
    s.Advance(seconds * s.Main.SimulationSpeed);
    // The pause is restored only if Advance has not stopped the system in the meantime.
    if (before == State::Paused && s.m_state == State::Playing) s.m_state = State::Paused;
  });
}

void ParticleSystem::Advance(float seconds) {
  if (m_state != State::Playing) return;
  // Zero or negative steps do not move the clock, but the checks below still run.
  if (seconds > 0.0f) m_elapsed += seconds;
  float delay = Main.EffectiveStartDelay();
  float active = m_elapsed - delay;
  if (m_stopAt < 0.0f && active >= 0.0f) {
    m_hasParticles = true;
    // The Duration test keeps fmod from dividing by zero. With a delay of 1, a Duration of 5 and
    // 13 seconds elapsed, active is 12 and m_time is 2.
    if (Main.Loop && Main.Duration > 0.0f) {
      m_time = std::fmod(active, Main.Duration);
    } else if (active < Main.Duration) {
      m_time = active;
    } else {
      m_time = Main.Duration;
      // Uses the planned end, not m_elapsed, so a long step emits nothing extra: with a delay of 1
      // and a Duration of 5, a step landing on 6.4 still ends emission at 6.
      m_stopAt = delay + Main.Duration;  // a one-shot system ends its emission here
    }
  }
  // Also tested in the step that ended the emission: with the stop at 6 and a lifetime of 5, a
  // single step to 20 passes 11 and stops the system.
  if (m_stopAt >= 0.0f &&
      (!m_hasParticles || m_elapsed >= m_stopAt + Main.EffectiveStartLifetime())) {
    m_state = State::Stopped;
    m_hasParticles = false;
  }
}

std::vector<ParticleSystem::Particle> ParticleSystem::GetParticles() const {
  std::vector<Particle> out;
  const float rate = Emission.RateOverTime;
  const float lifetime = Main.EffectiveStartLifetime();
  // Written as !(x > 0) so that NaN is refused along with zero and negatives; the code below
  // divides by both values.
  if (m_state == State::Stopped || !m_hasParticles || !(rate > 0.0f) || !(lifetime > 0.0f) ||
      Main.MaxParticles <= 0)
    return out;
  const float delay = Main.EffectiveStartDelay();
  const float emitEnd = m_stopAt >= 0.0f ? std::min(m_stopAt, m_elapsed) : m_elapsed;
  // A particle counts only if it was born after the delay, after the last Clear and less than a
  // lifetime ago.
  const float oldest = std::max({delay, m_clearedAt, m_elapsed - lifetime});
  // Particle k leaves at delay + k / rate.
  long first = static_cast<long>(std::ceil((oldest - delay) * rate));
  const long last = static_cast<long>(std::floor((emitEnd - delay) * rate));
  // Over the limit the oldest are dropped: a MaxParticles of 20 raises first from 23 to 53 in that
  // example.
  first = std::max(first, last - Main.MaxParticles + 1);
  const Transform* t = GetTransform();
  const Vector3 origin = t != nullptr ? t->Position() : Vector3();
  const Quaternion rotation = t != nullptr ? t->Rotation() : Quaternion::Identity;
  const float cone = Shape.Angle * Mathf::Deg2Rad;
  for (long k = std::max(0L, first); k <= last; ++k) {
    const float age = m_elapsed - (delay + static_cast<float>(k) / rate);
    // The window includes its edge and is subject to float rounding, so a particle exactly at its
    // lifetime can still get here.
    if (age < 0.0f || age >= lifetime) continue;
    // A fixed direction per particle number, spread evenly over the cone.
    const std::uint32_t h = static_cast<std::uint32_t>(k) * 2654435761u ^ 0x9E3779B9u;
    // Area grows roughly with the square of the angle, so without the root particles would crowd
    // around the axis. A fraction of 0.25 gives half the cone angle.
    const float theta = cone * std::sqrt(static_cast<float>(h & 0xFFFFu) / 65536.0f);
    const float phi = 2.0f * Mathf::PI * static_cast<float>(h >> 16) / 65536.0f;
    const Vector3 direction(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    Particle p;
    // Starts from the object's present position and rotation, so particles already in flight move
    // and turn with it.
    p.Position = origin + (rotation * direction) * (Main.StartSpeed * age);
    p.Size = Main.StartSize;
    p.Color = Main.StartColor;
    // Fades linearly: at age 1.25 of a lifetime of 5, alpha is 0.75 of the start colour's.
    p.Color.a *= 1.0f - age / lifetime;
    p.Age = age;
    p.Lifetime = lifetime;
    out.push_back(p);
  }
  return out;
}

void ParticleSystem::OnEnable() {
  // Leaves the systems below alone; they have this same hook for themselves.
  if (Main.PlayOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  // Clearing leaves the state at Stopped, so the Play in OnEnable starts from 0.
  Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
}

void ParticleSystem::Update() {
  float dt = Main.UseUnscaledTime ? engine::Time::UnscaledDeltaTime() : engine::Time::DeltaTime();
  // Advance takes seconds already multiplied by SimulationSpeed, so each caller applies it, as
  // Simulate does.
  Advance(dt * Main.SimulationSpeed);
}

}  // namespace engine

QUILL_ENGINE_COMPONENT(engine::ParticleSystem, "Engine.ParticleSystem");

QUILL_REFLECT(engine::ParticleSystemStopBehavior, "Engine.ParticleSystemStopBehavior") {
  t.Value("StopEmittingAndClear", engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  t.Value("StopEmitting", engine::ParticleSystemStopBehavior::StopEmitting);
}

QUILL_REFLECT(engine::ParticleSystem::MainModule, "Engine.ParticleSystem.MainModule") {
  using M = engine::ParticleSystem::MainModule;
  t.ValueType();
  t.Constructor<>();
  t.Field("Duration", &M::Duration);
  t.Field("Loop", &M::Loop);
  t.Field("StartDelay", &M::StartDelay);
  t.Field("StartDelayMultiplier", &M::StartDelayMultiplier);
  t.Field("StartLifetime", &M::StartLifetime);
  t.Field("StartLifetimeMultiplier", &M::StartLifetimeMultiplier);
  t.Field("StartSpeed", &M::StartSpeed);
  t.Field("StartSize", &M::StartSize);
  t.Field("StartColor", &M::StartColor);
  t.Field("SimulationSpeed", &M::SimulationSpeed);
  t.Field("UseUnscaledTime", &M::UseUnscaledTime);
  t.Field("PlayOnAwake", &M::PlayOnAwake);
  t.Field("MaxParticles", &M::MaxParticles);
}

QUILL_REFLECT(engine::ParticleSystem::EmissionModule, "Engine.ParticleSystem.EmissionModule") {
  t.ValueType();
  t.Constructor<>();
  t.Field("RateOverTime", &engine::ParticleSystem::EmissionModule::RateOverTime);
}

QUILL_REFLECT(engine::ParticleSystem::ShapeModule, "Engine.ParticleSystem.ShapeModule") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Angle", &engine::ParticleSystem::ShapeModule::Angle);
}

QUILL_REFLECT(engine::ParticleSystem, "Engine.ParticleSystem") {
  using engine::ParticleSystem;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Main", &ParticleSystem::Main);
  t.Field("Emission", &ParticleSystem::Emission);
  t.Field("Shape", &ParticleSystem::Shape);
  t.Field("Texture", &ParticleSystem::Texture);
  t.Property("IsPlaying", &ParticleSystem::IsPlaying);
  t.Property("IsPaused", &ParticleSystem::IsPaused);
  t.Property("IsStopped", &ParticleSystem::IsStopped);
  t.Property("IsEmitting", &ParticleSystem::IsEmitting);
  t.Property("Time", &ParticleSystem::Time);
  t.Method("Play", &ParticleSystem::Play);
  t.Method("Pause", &ParticleSystem::Pause);
  // A member pointer carries no default arguments, so the one-argument form needs a lambda, which
  // lets the C++ default StopEmitting apply.
  t.Method("Stop", [](ParticleSystem& p, bool withChildren) { p.Stop(withChildren); });
  t.Method("Stop", &ParticleSystem::Stop);
  t.Method("Clear", &ParticleSystem::Clear);
  t.Method("IsAlive", &ParticleSystem::IsAlive);
}
