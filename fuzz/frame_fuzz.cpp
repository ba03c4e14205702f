// The frame writer on any samples: its text is valid JSON, and each sample
// reads back as a page reads it, through JSON.parse (the nearest double)
// and then a Float32Array (that double rounded to the nearest float), as
// the very float that was written. A non-finite sample is null.
#include "audio_bridge/frame_payload.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void broken(const char* what, float sample, const std::string& text) {
  std::fprintf(stderr, "%s: sample 0x%08x in %.200s\n", what, std::bit_cast<std::uint32_t>(sample), text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veloro;
  audio_capture::AudioFrame frame;
  if (size < 8) return 0;
  std::uint64_t header = 0;
  std::memcpy(&header, data, 8);
  frame.channels = static_cast<std::uint16_t>(header & 0xff);
  frame.sample_rate = static_cast<std::uint32_t>(header >> 8);
  frame.source = (header >> 40) & 1 ? audio_capture::AudioSource::System : audio_capture::AudioSource::Microphone;
  frame.timestamp_ms = header;
  frame.samples.resize((size - 8) / sizeof(float));
  if (!frame.samples.empty()) std::memcpy(frame.samples.data(), data + 8, frame.samples.size() * sizeof(float));

  std::string text;
  audio_bridge::write_frame_payload(frame, text);
  const auto payload = nlohmann::json::parse(text, nullptr, false);
  if (payload.is_discarded()) broken("not JSON", frame.samples.empty() ? 0.0f : frame.samples[0], text);
  const auto& samples = payload.at("samples");
  if (samples.size() != frame.samples.size()) broken("wrong number of samples", 0.0f, text);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float sample = frame.samples[i];
    if (!std::isfinite(sample)) {
      if (!samples[i].is_null()) broken("a non-finite sample is not null", sample, text);
      continue;
    }
    if (!samples[i].is_number()) broken("a sample is not a number", sample, text);
    const auto read = static_cast<float>(samples[i].get<double>());
    if (std::bit_cast<std::uint32_t>(read) != std::bit_cast<std::uint32_t>(sample)) {
      broken("a sample reads back as another float", sample, text);
    }
  }
  if (payload.at("sampleRate") != frame.sample_rate || payload.at("channels") != frame.channels ||
      payload.at("timestampMs") != frame.timestamp_ms) {
    broken("the fields do not read back", 0.0f, text);
  }
  return 0;
}
