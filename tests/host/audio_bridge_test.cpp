#include "audio_bridge/audio_bridge.h"
#include "audio_bridge/capture_commands.h"
#include "command_harness.h"
#include "fake_device_layer.h"
#include "log_capture.h"
#include "log_targets.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace veloro::audio_bridge {
namespace {

using audio_capture::device::SampleFormat;
using audio_capture::testing::FakeDeviceLayer;
using audio_capture::testing::bytes_of;
using namespace std::chrono_literals;

struct Bridge {
  std::shared_ptr<FakeDeviceLayer> layer = std::make_shared<FakeDeviceLayer>();
  shell::fake::FakeShell shell;
  AudioBridgeState bridge{[this] { return std::make_unique<audio_capture::AudioCapture>(layer); }};
};

TEST(AudioBridge, FramesBecomeEventsForListeningPagesOnly) {
  Bridge b;
  const auto speakers = b.layer->add_output("Alto-falantes", {48000, 2, SampleFormat::F32});
  b.layer->add_input("Microfone", {16000, 1, SampleFormat::I16});
  b.shell.listened.insert("audio://frame");
  ASSERT_TRUE(b.bridge.start_capture(b.shell).ok());

  ASSERT_TRUE(speakers->deliver(bytes_of(std::vector<float>{0.0f, 0.5f, -0.25f, 1.0f})));
  const auto emitted = b.shell.wait_for_emitted(1, 5s);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].first, "audio://frame");
  EXPECT_TRUE(emitted[0].second.starts_with(R"({"samples":[0.0,0.5,-0.25,1.0],"sampleRate":48000,"channels":2,)"
                                            R"("source":"system","timestampMs":)"))
      << emitted[0].second;

  b.shell.listened.clear();
  ASSERT_TRUE(speakers->deliver(bytes_of(std::vector<float>{0.1f, 0.1f})));
  ASSERT_TRUE(b.bridge.stop_capture().ok());  // every delivered frame has been handled by now
  EXPECT_EQ(b.shell.wait_for_emitted(1, 0ms).size(), 1u);
  EXPECT_EQ(speakers->live_streams(), 0);
}

TEST(AudioBridge, StopWithoutCaptureAndStartTwiceRestart) {
  Bridge b;
  EXPECT_TRUE(b.bridge.stop_capture().ok());
  const auto speakers = b.layer->add_output("Alto-falantes", {48000, 2, SampleFormat::F32});
  ASSERT_TRUE(b.bridge.start_capture(b.shell).ok());
  ASSERT_TRUE(b.bridge.start_capture(b.shell).ok());
  EXPECT_EQ(speakers->live_streams(), 1);  // the first capture's stream is gone
  EXPECT_TRUE(b.bridge.stop_capture().ok());
  EXPECT_EQ(speakers->live_streams(), 0);
}

TEST(AudioBridge, AFailedStartAnswersTheLibrarysTextAndLeavesNothingRunning) {
  Bridge b;
  const auto microphone = b.layer->add_input("Microfone", {16000, 1, SampleFormat::I16});
  const auto answer = b.bridge.start_capture(b.shell);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "nenhum dispositivo de audio encontrado para System (id solicitado: None)");
  EXPECT_EQ(microphone->live_streams(), 0);
}

TEST(AudioBridge, AWorkerThatDiesSaysWhyFailsItsRequestAndRefusesTheRest) {
  audio_capture::testing::LogCapture log(log_target::audio_bridge);
  shell::fake::FakeShell shell;
  AudioBridgeState bridge{[]() -> std::unique_ptr<audio_capture::AudioCapture> {
    throw std::runtime_error("sem memória");
  }};
  EXPECT_EQ(bridge.start_capture(shell).error(), "worker de captura não respondeu");
  EXPECT_EQ(bridge.stop_capture().error(), "worker de captura indisponível (thread encerrada)");
  EXPECT_EQ(bridge.start_capture(shell).error(), "worker de captura indisponível (thread encerrada)");
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::err);
  EXPECT_EQ(records[0].text, "worker de captura encerrado: sem memória");
}

TEST(LocalTranscribe, AnswersTheFlaggedEmptyResultAndChecksItsArguments) {
  testing::CommandHarness h;
  const std::string flagged = R"({"text":"","confidence":0.0,"lang":null,"isStub":true})";
  nlohmann::json second(nlohmann::json::value_t::object);
  second["request"] = {{"pcm", std::vector<int>(16000, 7)}, {"sampleRateHz", 16000}};
  EXPECT_EQ(h.call("stt_local_transcribe", second.dump()).value(), flagged);
  EXPECT_EQ(h.call("stt_local_transcribe", R"({"request": {"pcm": [1, -2], "sampleRateHz": 0}})").value(), flagged);
  EXPECT_EQ(h.call("stt_local_transcribe", R"({"request": {"pcm": [], "sampleRateHz": 8000, "x": 1}})").value(), flagged);

  const std::pair<const char*, const char*> refused[] = {
      {R"({"request": {"pcm": [1, 40000], "sampleRateHz": 16000}})",
       "comando 'stt_local_transcribe': argumento \"request.pcm[1]\" inválido: 40000 está fora do intervalo de -32768 a "
       "32767"},
      {R"({"request": {"pcm": [1]}})", "comando 'stt_local_transcribe': falta o argumento \"request.sampleRateHz\""},
      {R"({"request": {"pcm": [1], "sampleRateHz": -1}})",
       "comando 'stt_local_transcribe': argumento \"request.sampleRateHz\" inválido: -1 está fora do intervalo de 0 a "
       "4294967295"},
      {R"({"request": [1]})",
       "comando 'stt_local_transcribe': argumento \"request\" inválido: esperado objeto {pcm, sampleRateHz}, recebido "
       "lista"},
  };
  for (const auto& [args, error] : refused) EXPECT_EQ(h.call("stt_local_transcribe", args).error(), error) << args;
}

TEST(LocalTranscribe, RefusesABlockLongerThanThirtySecondsBeforeReadingIt) {
  testing::CommandHarness h;
  const auto request = [](std::size_t samples) {
    nlohmann::json args(nlohmann::json::value_t::object);
    args["request"] = {{"pcm", std::vector<int>(samples, 1)}, {"sampleRateHz", 16000}};
    return args.dump();
  };
  EXPECT_TRUE(h.call("stt_local_transcribe", request(max_transcribe_samples)).ok());
  const auto refused = h.call("stt_local_transcribe", request(max_transcribe_samples + 1));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "comando 'stt_local_transcribe': argumento \"request.pcm\" inválido: 480001 amostras, acima do limite de "
            "480000");
}

}  // namespace
}  // namespace veloro::audio_bridge
