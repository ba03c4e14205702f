// The commands of the audio bridge: starting and stopping the capture, and
// the placeholder for on-device speech recognition.
#pragma once

#include "app/command_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veloro::audio_bridge {

// The page sends its blocks of mono 16 kHz audio as they come, each a
// fraction of a second; thirty seconds of them is far beyond any block and
// keeps the call's message within the bridge's size.
inline constexpr std::size_t max_transcribe_samples = 30 * 16000;

struct LocalTranscribeRequest {
  std::vector<std::int16_t> pcm;
  std::uint32_t sample_rate_hz = 0;
};

app::CommandResult start_capture(app::CommandContext& ctx, const app::Args& args);
app::CommandResult stop_capture(app::CommandContext& ctx, const app::Args& args);
app::CommandResult stt_local_transcribe(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::audio_bridge

namespace veloro::app {

template <>
struct Decode<audio_bridge::LocalTranscribeRequest> {
  static audio_bridge::LocalTranscribeRequest from(const nlohmann::json& v, const ArgPath& at);
};

}  // namespace veloro::app
