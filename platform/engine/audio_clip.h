// Audio clips, headless: the length and format of a sound, no samples.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/object.h"

namespace engine {

class AudioClip : public Object {
 public:
  AudioClip();
  ~AudioClip() override;

  /// A clip of `lengthSamples` sample frames per channel at `frequency` Hz.
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels,
                                           int frequency);

  int Samples() const { return m_samples; }
  int Channels() const { return m_channels; }
  int Frequency() const { return m_frequency; }
  /// Seconds; 0 for a clip without a frequency.
  float Length() const {
    return m_frequency > 0 ? static_cast<float>(m_samples) / static_cast<float>(m_frequency) : 0.0f;
  }

 private:
  int m_samples = 0;
  int m_channels = 1;
  int m_frequency = 44100;
};

}  // namespace engine
