// Audio sources, headless: the playback state and position a mixer would
// keep, advanced by the frame clock; no sound is made.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/audio_clip.h"
#include "platform/engine/component.h"

namespace engine {

class AudioSource : public Behaviour {
 public:
  AudioSource();
  ~AudioSource() override;

  std::shared_ptr<AudioClip> Clip;
  /// 0..1; values outside are clamped where they are used.
  float Volume = 1.0f;
  /// Playback rate: 2 plays twice as fast (and ends twice as soon).
  float Pitch = 1.0f;
  bool Loop = false;
  bool Mute = false;
  bool PlayOnAwake = true;
  /// 0 is fully 2D, 1 fully 3D.
  float SpatialBlend = 0.0f;
  /// 0 (highest) .. 256 (lowest).
  int Priority = 128;
  /// Plays on while the listener is paused.
  bool IgnoreListenerPause = false;

  /// Starts Clip from the beginning (PlayDelayed: after `delaySeconds` of
  /// the source's time). Without a clip nothing plays.
  void Play();
  void PlayDelayed(float delaySeconds);
  void Stop();
  void Pause();
  void UnPause();
  /// Plays `clip` once alongside the main clip, at Volume * volumeScale.
  /// Stop ends one-shots too; Pause holds them.
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);

  /// The main clip is playing (or waiting for its delay), or a one-shot is.
  bool IsPlaying() const;
  bool IsPaused() const { return m_paused; }
  /// Seconds into the main clip.
  float Time() const { return m_time; }
  void SetTime(float seconds);

  struct OneShot {
    std::shared_ptr<AudioClip> Clip;
    float Volume = 1.0f;
    float Remaining = 0.0f;  // seconds
  };
  /// One-shots still sounding, oldest first.
  const std::vector<OneShot>& OneShots() const { return m_oneShots; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool m_playing = false;
  bool m_paused = false;
  float m_delay = 0.0f;
  float m_time = 0.0f;
  std::vector<OneShot> m_oneShots;
};

}  // namespace engine
