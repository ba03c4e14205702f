#include "pulse_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace audio_capture::testing {
namespace {

double rms(const AudioFrame& frame) {
  double sum = 0;
  for (float s : frame.samples) sum += static_cast<double>(s) * s;
  return frame.samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(frame.samples.size()));
}

bool loud(const AudioFrame& frame) { return rms(frame) > 0.1; }

// Channel 0 of `frames`, one after the other.
std::vector<float> channel0(const std::vector<AudioFrame>& frames) {
  std::vector<float> signal;
  for (const auto& f : frames) {
    for (std::size_t i = 0; i < f.samples.size(); i += f.channels) signal.push_back(f.samples[i]);
  }
  return signal;
}

}  // namespace

double seconds_of(const std::vector<AudioFrame>& frames) {
  double seconds = 0;
  for (const auto& f : frames) {
    seconds += static_cast<double>(f.samples.size()) / f.channels / f.sample_rate;
  }
  return seconds;
}

// Seconds of loud System audio collected so far.
double loud_seconds(const std::vector<AudioFrame>& frames) {
  std::vector<AudioFrame> loud_frames;
  for (const auto& f : frames) {
    if (f.source == AudioSource::System && loud(f)) loud_frames.push_back(f);
  }
  return seconds_of(loud_frames);
}

// The loudness of a tone of `hz` in channel 0 of `frames`: the highest RMS
// over windows of exactly ten of its periods, which for a pure sine is its
// amplitude over sqrt(2) wherever the window falls. The frames themselves are
// no unit of measure: PulseAudio hands over fragments of any length (a few
// samples, under load), and one near a crest has an RMS up to the amplitude.
double tone_rms(const std::vector<AudioFrame>& frames, double hz) {
  const auto signal = channel0(frames);
  if (frames.empty()) return 0;
  const auto window = static_cast<std::size_t>(std::lround(10 * frames.front().sample_rate / hz));
  double sum = 0, peak = 0;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    sum += static_cast<double>(signal[i]) * signal[i];
    if (i >= window) sum -= static_cast<double>(signal[i - window]) * signal[i - window];
    if (i + 1 >= window) peak = std::max(peak, sum / static_cast<double>(window));
  }
  return std::sqrt(peak);
}

// Frequency of channel 0 over consecutive loud frames, from rising zero crossings.
double frequency(const std::vector<AudioFrame>& frames) {
  std::vector<AudioFrame> loud_frames;
  std::uint32_t rate = 0;
  for (const auto& f : frames) {
    if (!loud(f)) continue;
    rate = f.sample_rate;
    loud_frames.push_back(f);
  }
  const auto signal = channel0(loud_frames);
  int rising = 0;
  for (std::size_t i = 1; i < signal.size(); ++i) rising += signal[i - 1] < 0 && signal[i] >= 0;
  return rising / (static_cast<double>(signal.size()) / rate);
}

void expect_non_decreasing_timestamps(const std::vector<AudioFrame>& frames) {
  for (std::size_t i = 1; i < frames.size(); ++i) {
    ASSERT_LE(frames[i - 1].timestamp_ms, frames[i].timestamp_ms) << "frame " << i;
  }
}

}  // namespace audio_capture::testing
