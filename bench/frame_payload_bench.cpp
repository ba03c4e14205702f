// Writing one "audio://frame" payload: a 10 ms stereo frame at 48 kHz (480
// sample frames, 960 samples) of speech-like audio, against nlohmann/json
// serialising the same object. Items are samples, so the report gives
// nanoseconds per sample.
#include "audio_bridge/frame_payload.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <string>

namespace {

using veloro::audio_bridge::write_frame_payload;

// Two voices and a little noise at conversational level, as a microphone or a
// call's loopback delivers them: full-precision floats, not round numbers.
audio_capture::AudioFrame realistic_frame() {
  audio_capture::AudioFrame frame;
  frame.sample_rate = 48000;
  frame.channels = 2;
  frame.source = audio_capture::AudioSource::System;
  frame.timestamp_ms = 123456;
  std::mt19937 random(42);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  constexpr double kTwoPi = 6.283185307179586;
  for (int i = 0; i < 480; ++i) {
    const double t = i / 48000.0;
    const float voice = static_cast<float>(0.2 * std::sin(kTwoPi * 180 * t) +
                                           0.08 * std::sin(kTwoPi * 1130 * t));
    frame.samples.push_back(voice + noise(random));
    frame.samples.push_back(0.9f * voice + noise(random));
  }
  return frame;
}

void BM_NlohmannJsonBaseline(benchmark::State& state) {
  const auto frame = realistic_frame();
  std::string out;
  for (auto _ : state) {
    const nlohmann::json payload = {{"samples", frame.samples},
                                    {"sampleRate", frame.sample_rate},
                                    {"channels", frame.channels},
                                    {"source", "system"},
                                    {"timestampMs", frame.timestamp_ms}};
    out = payload.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.samples.size()));
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_NlohmannJsonBaseline);

void BM_FramePayload(benchmark::State& state) {
  const auto frame = realistic_frame();
  std::string out;
  for (auto _ : state) {
    write_frame_payload(frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.samples.size()));
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FramePayload);

}  // namespace

BENCHMARK_MAIN();
