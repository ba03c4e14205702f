#include "audio_bridge/capture_commands.h"

#include "log_targets.h"

#include <string>

namespace veloro::app {

audio_bridge::LocalTranscribeRequest Decode<audio_bridge::LocalTranscribeRequest>::from(const nlohmann::json& v,
                                                                                         const ArgPath& at) {
  if (!v.is_object()) at.wrong_type("objeto {pcm, sampleRateHz}", v);
  const auto field = [&](const char* name) -> const nlohmann::json& {
    const auto it = v.find(name);
    if (it == v.end()) at.missing(name);
    return *it;
  };
  audio_bridge::LocalTranscribeRequest request;
  const auto& pcm = field("pcm");
  // Checked before a single sample is read: a block is a few seconds at most.
  if (pcm.is_array() && pcm.size() > audio_bridge::max_transcribe_samples) {
    throw ArgumentError("comando '" + std::string(at.command) + "': argumento \"" + at.key + ".pcm\" inválido: " +
                        std::to_string(pcm.size()) + " amostras, acima do limite de " +
                        std::to_string(audio_bridge::max_transcribe_samples));
  }
  request.pcm = Decode<std::vector<std::int16_t>>::from(pcm, at.child("pcm"));
  request.sample_rate_hz = Decode<std::uint32_t>::from(field("sampleRateHz"), at.child("sampleRateHz"));
  return request;
}

}  // namespace veloro::app

namespace veloro::audio_bridge {

app::CommandResult start_capture(app::CommandContext& ctx, const app::Args&) {
  if (auto s = ctx.states.audio_bridge.start_capture(ctx.shell); !s) return fail(s.error());
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult stop_capture(app::CommandContext& ctx, const app::Args&) {
  if (auto s = ctx.states.audio_bridge.stop_capture(); !s) return fail(s.error());
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult stt_local_transcribe(app::CommandContext&, const app::Args& args) {
  const auto request = args.get<LocalTranscribeRequest>("request");
  const std::uint64_t samples = request.pcm.size();
  const std::uint64_t duration_ms = request.sample_rate_hz == 0 ? 0 : samples * 1000 / request.sample_rate_hz;
  if (bridge_log().enabled(log::Level::warn)) {
    bridge_log().warn(
        "stt_local_transcribe: stub — {} amostras recebidas (~{} ms de áudio); nenhuma transcrição real foi feita "
        "(uma implementação real depende de um motor local de reconhecimento de fala, tarefa em aberto)",
        samples, duration_ms);
  }
  nlohmann::ordered_json answer;
  answer["text"] = "";
  answer["confidence"] = 0.0;
  answer["lang"] = nullptr;
  answer["isStub"] = true;
  return answer;
}

}  // namespace veloro::audio_bridge
