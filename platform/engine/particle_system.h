// Particle systems: playback state and clock, and a small deterministic
// particle model (a steady emission rate into a cone around the object's up
// axis, straight flight at the start speed, fading out over the lifetime)
// that renderers draw, so effects can be started, timed, stopped, found
// finished and seen.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/vector3.h"

namespace engine {

enum class ParticleSystemStopBehavior {
  StopEmittingAndClear = 0,
  StopEmitting = 1,
};

class ParticleSystem : public Behaviour {
 public:
  /// The main module's settings (times in seconds).
  struct MainModule {
    float Duration = 5.0f;
    bool Loop = true;
    float StartDelay = 0.0f;
    float StartDelayMultiplier = 1.0f;
    float StartLifetime = 5.0f;
    float StartLifetimeMultiplier = 1.0f;
    float StartSpeed = 5.0f;
    float StartSize = 1.0f;
    Color StartColor{1.0f, 1.0f, 1.0f, 1.0f};
    /// Multiplies the passing of the system's time.
    float SimulationSpeed = 1.0f;
    /// Runs on unscaled time, so it plays on while the game is paused.
    bool UseUnscaledTime = false;
    /// Starts playing whenever the component becomes enabled and active.
    bool PlayOnAwake = true;
    int MaxParticles = 1000;

    float EffectiveStartDelay() const { return StartDelay * StartDelayMultiplier; }
    float EffectiveStartLifetime() const { return StartLifetime * StartLifetimeMultiplier; }
  };

  struct EmissionModule {
    /// Particles per second while emitting.
    float RateOverTime = 10.0f;
  };
  struct ShapeModule {
    /// Half-angle in degrees of the cone particles fly out in, around the
    /// object's up axis.
    float Angle = 25.0f;
  };
  /// One live particle, in world space.
  struct Particle {
    Vector3 Position;
    float Size = 1.0f;
    engine::Color Color;
    /// Seconds since it was emitted, and how long it lives.
    float Age = 0.0f;
    float Lifetime = 0.0f;
  };

  ParticleSystem();
  ~ParticleSystem() override;

  MainModule Main;
  EmissionModule Emission;
  ShapeModule Shape;
  /// What each particle shows, stretched over its square; null draws
  /// squares of the particle's colour.
  std::shared_ptr<class Texture2D> Texture;

  /// The particles alive now, oldest first, at most MaxParticles; the same
  /// for the same playback time.
  std::vector<Particle> GetParticles() const;

  /// Starts, or resumes after Pause. A stopped system starts again from 0
  /// (waiting for its start delay first). `withChildren` does the same for
  /// every particle system below this object.
  void Play(bool withChildren = true);
  /// Freezes time; IsPlaying turns false, IsPaused true.
  void Pause(bool withChildren = true);
  /// StopEmitting lets the last particles live out their lifetime before
  /// the system counts as stopped; StopEmittingAndClear stops at once.
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  /// Removes every particle: a system that no longer emits stops at once.
  void Clear(bool withChildren = true);
  /// Advances time by `seconds` as if that much had played (for tools and
  /// tests); starts the system first when it was stopped.
  void Simulate(float seconds, bool withChildren = true, bool restart = false);

  /// Playing: emitting, waiting for the start delay, or letting emitted
  /// particles die out.
  bool IsPlaying() const { return m_state == State::Playing; }
  bool IsPaused() const { return m_state == State::Paused; }
  bool IsStopped() const { return m_state == State::Stopped; }
  bool IsEmitting() const;
  /// Playing or paused with particles that may still be alive.
  bool IsAlive() const { return m_state != State::Stopped; }
  /// Seconds of playback since the start delay ended, wrapping at Duration
  /// when looping and held at Duration otherwise.
  float Time() const { return m_time; }
  /// Seconds since Play, including the start delay and the die-out time.
  float TotalTime() const { return m_elapsed; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  enum class State { Stopped, Playing, Paused };
  void Advance(float seconds);

  State m_state = State::Stopped;
  float m_elapsed = 0.0f;  // since Play
  float m_time = 0.0f;
  bool m_emitting = false;
  float m_stopAt = -1.0f;  // elapsed time at which StopEmitting was asked, or -1
  bool m_hasParticles = false;
  float m_clearedAt = 0.0f;  // elapsed time of the last Clear: nothing emitted before lives
};

}  // namespace engine
