// The "audio://frame" payload text, byte for byte.
#include "audio_bridge/frame_payload.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace veloro::audio_bridge {
namespace {

using audio_capture::AudioFrame;
using audio_capture::AudioSource;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string payload(const AudioFrame& frame) {
  std::string out;
  write_frame_payload(frame, out);
  return out;
}

std::string samples_text(std::vector<float> samples) {
  const std::string full = payload({std::move(samples), 48000, 2, AudioSource::System, 0});
  const auto open = full.find('[');
  return full.substr(open, full.find(']') - open + 1);
}

TEST(FramePayload, WritesKeysInOrderWithoutWhitespace) {
  // Each frame built in its call: GCC 12 warns falsely (-Wmaybe-uninitialized)
  // about a table of frames in optimised builds.
  EXPECT_EQ(payload({{0.0f, 0.5f, -0.25f, 1.0f}, 48000, 2, AudioSource::System, 1234}),
            R"({"samples":[0.0,0.5,-0.25,1.0],"sampleRate":48000,"channels":2,"source":"system","timestampMs":1234})");
  EXPECT_EQ(payload({{}, 16000, 1, AudioSource::Microphone, 0}),
            R"({"samples":[],"sampleRate":16000,"channels":1,"source":"microphone","timestampMs":0})");
  EXPECT_EQ(payload({{-1.0f}, 4294967295u, 65535, AudioSource::Microphone, 18446744073709551615u}),
            R"({"samples":[-1.0],"sampleRate":4294967295,"channels":65535,"source":"microphone",)"
            R"("timestampMs":18446744073709551615})");
}

TEST(FramePayload, SamplesAreShortestRoundTripText) {
  struct Case {
    float sample;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {-1.0f, "-1.0"},
      {0.5f, "0.5"},
      {0.1f, "0.1"},
      {100.0f, "100.0"},
      {16777216.0f, "16777216.0"},
      {0.999969482421875f, "0.9999695"},
      {1.0f / 32768.0f, "3.0517578e-5"},
      {0.0001f, "1e-4"},
      {1e-7f, "1e-7"},
      {1e7f, "1e7"},
      {1e20f, "1e20"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::min(), "1.1754944e-38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {-123456790.0f, "-123456790.0"},
      {kNaN, "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(samples_text({c.sample}), std::string("[") + c.text + "]") << c.sample;
  }
  EXPECT_EQ(samples_text({0.25f, kNaN, -0.5f}), "[0.25,null,-0.5]");
}

// Every finite float that a JSON reader gets back must be the same float.
TEST(FramePayload, EverySampleReadsBackBitForBit) {
  std::vector<float> samples;
  for (int s = -32768; s < 32768; ++s) samples.push_back(static_cast<float>(s) / 32768.0f);
  // Whose shortest text, 7.038531e-26, is nearer the double on the midpoint
  // to the next float than to the sample's own: read through a double, it
  // would round to that neighbour.
  for (const std::uint32_t bits : {0x15AE43FDu, 0x95AE43FDu}) samples.push_back(std::bit_cast<float>(bits));
  std::mt19937 random(7);
  while (samples.size() < 200000) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(f)) samples.push_back(f);
  }
  const AudioFrame frame{samples, 48000, 2, AudioSource::System, 1};
  const auto parsed = nlohmann::json::parse(payload(frame));
  const auto& read = parsed.at("samples");
  ASSERT_EQ(read.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float back = static_cast<float>(read[i].get<double>());
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(samples[i]))
        << read[i].dump() << " for " << samples[i];
  }
}

TEST(FramePayload, ReusedBufferHoldsOnlyTheLatestFrame) {
  std::string buffer;
  write_frame_payload({std::vector<float>(480 * 2, -0.123456f), 48000, 2, AudioSource::System, 9},
                      buffer);
  write_frame_payload({{0.5f}, 16000, 1, AudioSource::Microphone, 10}, buffer);
  EXPECT_EQ(buffer,
            R"({"samples":[0.5],"sampleRate":16000,"channels":1,"source":"microphone","timestampMs":10})");
}

}  // namespace
}  // namespace veloro::audio_bridge
