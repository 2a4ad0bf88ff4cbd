// Audio clips and sources: playback state, advanced by the frame clock.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/audio_clip.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/component_factory.h"
#include "platform/engine/time.h"
#include "platform/reflect/builder.h"

namespace engine {

AudioClip::AudioClip() = default;
AudioClip::~AudioClip() = default;

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels,
                                             int frequency) {
  auto clip = std::make_shared<AudioClip>();
  clip->SetName(std::move(name));
  // Out-of-range figures are raised to the nearest usable value instead of being refused. 22050
  // samples at 44100 Hz give a Length of 0.5 seconds; a frequency of 0 gives a Length of 0, which
  // PlayOneShot refuses and Update stops on.
  clip->m_samples = std::max(0, lengthSamples);
  clip->m_channels = std::max(1, channels);
  clip->m_frequency = std::max(0, frequency);
  return clip;
}

AudioSource::AudioSource() = default;
AudioSource::~AudioSource() = default;

void AudioSource::Play() { PlayDelayed(0.0f); }

// Restarts the main clip even if it is already playing. With no live clip it returns before
// touching any state, so whatever was sounding or paused stays as it was. Clearing the pause also
// lets held one-shots run on.
void AudioSource::PlayDelayed(float delaySeconds) {
  if (!Alive(Clip)) return;
  m_playing = true;
  m_paused = false;
  m_delay = std::max(0.0f, delaySeconds);
  m_time = 0.0f;
}

void AudioSource::Stop() {
  m_playing = false;
  m_paused = false;
  m_time = 0.0f;
  m_delay = 0.0f;
  m_oneShots.clear();
}

void AudioSource::Pause() {
  // Pausing an idle source does nothing. PlayOneShot does not clear the flag, so a pause kept from
  // an idle moment would hold back one-shots started later.
  if (m_playing || !m_oneShots.empty()) m_paused = true;
}

void AudioSource::UnPause() { m_paused = false; }

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
  if (!Alive(clip) || clip->Length() <= 0.0f) return;
  // The volume is fixed at this moment; changing Volume afterwards does not alter a one-shot that
  // has started.
  m_oneShots.push_back({clip, Volume * volumeScale, clip->Length()});
}

bool AudioSource::IsPlaying() const {
  return !m_paused && (m_playing || !m_oneShots.empty());
}

void AudioSource::SetTime(float seconds) {
  // Without a live clip the range shrinks to 0..0, so the position becomes 0.
  float length = Alive(Clip) ? Clip->Length() : 0.0f;
  m_time = std::clamp(seconds, 0.0f, length);
}

void AudioSource::OnEnable() {
  // OnDisable has stopped everything, so a source that is enabled again starts from the beginning
  // and does not resume.
  if (PlayOnAwake) Play();
}

// A disabled source falls silent, as a real mixer would drop it.
void AudioSource::OnDisable() { Stop(); }

// Advances one frame: one-shots first, then what is left of the delay, then the main clip with the
// remaining time. Returning early while paused freezes all three.
void AudioSource::Update() {
  if (m_paused) return;
  // A negative pitch counts as 0, so the position stands still and never runs backwards.
  float pitch = std::max(0.0f, Pitch);
  float dt = engine::Time::DeltaTime();
  // One-shots run at the source's pitch as well.
  for (OneShot& shot : m_oneShots) shot.Remaining -= dt * pitch;
  // This comes before the check of m_playing so that one-shots also run out on a source with no
  // main clip playing.
  std::erase_if(m_oneShots, [](const OneShot& s) { return s.Remaining <= 0.0f || !Alive(s.Clip); });

  if (!m_playing) return;
  if (m_delay > 0.0f) {
    // The delay runs in plain frame time, without pitch, and the rest of the frame goes to the
    // clip. With 0.05 s of delay left, a 0.2 s frame and pitch 2, the clip moves on by 0.15 * 2 =
    // 0.3 s.
    float used = std::min(m_delay, dt);
    m_delay -= used;
    dt -= used;
  }
  float length = Alive(Clip) ? Clip->Length() : 0.0f;
  // The clip may have been destroyed or cleared since Play. Leaving here also keeps a zero length
  // out of the fmod below.
  if (length <= 0.0f) {
    Stop();
    return;
  }
  m_time += dt * pitch;
  if (m_time >= length) {
    if (Loop) {
      // Keeps the overshoot so that loops stay in time: 4.5 s into a 2 s clip becomes 0.5 s, even
      // though two whole rounds were passed.
      m_time = std::fmod(m_time, length);
    } else {
      m_playing = false;
      m_time = 0.0f;
    }
  }
}

}  // namespace engine

QUILL_ENGINE_COMPONENT(engine::AudioSource, "Engine.AudioSource");

QUILL_REFLECT(engine::AudioClip, "Engine.AudioClip") {
  using engine::AudioClip;
  t.Base<engine::Object>();
  t.Property("Length", &AudioClip::Length);
  t.Property("Samples", &AudioClip::Samples);
  t.Property("Channels", &AudioClip::Channels);
  t.Property("Frequency", &AudioClip::Frequency);
  t.StaticMethod("Create", &AudioClip::Create);
}

QUILL_REFLECT(engine::AudioSource, "Engine.AudioSource") {
  using engine::AudioSource;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Clip", &AudioSource::Clip);
  t.Field("Volume", &AudioSource::Volume);
  t.Field("Pitch", &AudioSource::Pitch);
  t.Field("Loop", &AudioSource::Loop);
  t.Field("Mute", &AudioSource::Mute);
  t.Field("PlayOnAwake", &AudioSource::PlayOnAwake);
  t.Field("SpatialBlend", &AudioSource::SpatialBlend);
  t.Field("Priority", &AudioSource::Priority);
  t.Field("IgnoreListenerPause", &AudioSource::IgnoreListenerPause);
  t.Property("IsPlaying", &AudioSource::IsPlaying);
  t.Property("Time", &AudioSource::Time, &AudioSource::SetTime);
  t.Method("Play", &AudioSource::Play);
  t.Method("PlayDelayed", &AudioSource::PlayDelayed);
  t.Method("Stop", &AudioSource::Stop);
  t.Method("Pause", &AudioSource::Pause);
  t.Method("UnPause", &AudioSource::UnPause);
  // A pointer to a member function does not carry default arguments, so the one-argument form
  // needs its own wrapper to get a volumeScale of 1.
  t.Method("PlayOneShot", [](AudioSource& s, const std::shared_ptr<engine::AudioClip>& clip) {
    s.PlayOneShot(clip);
  });
  t.Method("PlayOneShot", &AudioSource::PlayOneShot);
}
