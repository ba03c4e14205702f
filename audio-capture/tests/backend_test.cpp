// Device resolution, stream opening and the fallbacks, on the fake device layer.
#include "capture_fixture.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>

namespace audio_capture::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kSystemMode = "SystemModeChanged { mode: FullDeviceLoopback }";
const std::string kMicDegraded = "SourceHealthChanged { source: Microphone, health: Degraded }";

class BackendTest : public CaptureFixture {};

TEST_F(BackendTest, OpensBothSourcesAndDeliversConvertedFrames) {
  auto mic = layer->add_input("Microfone", kMicConfig);
  auto speakers = layer->add_output("Alto-falantes", kSpeakerConfig);
  make_capture().start({}, collector.consumer());

  EXPECT_THAT(events, ElementsAre(kSystemMode));
  ASSERT_TRUE(mic->deliver(bytes_of<std::int16_t>({-32768, 16384})));
  ASSERT_TRUE(speakers->deliver(bytes_of<float>({0.25f, -0.25f, 1.5f, 0.0f})));
  ASSERT_TRUE(collector.wait_for_count(2, 5s));

  const auto frames = collector.frames();
  EXPECT_EQ(frames[0].source, AudioSource::Microphone);
  EXPECT_EQ(frames[0].samples, (std::vector<float>{-1.0f, 0.5f}));
  EXPECT_EQ(frames[0].sample_rate, 16000u);
  EXPECT_EQ(frames[0].channels, 1u);
  EXPECT_EQ(frames[1].source, AudioSource::System);
  EXPECT_EQ(frames[1].samples, (std::vector<float>{0.25f, -0.25f, 1.5f, 0.0f}));
  EXPECT_EQ(frames[1].sample_rate, 48000u);
  EXPECT_EQ(frames[1].channels, 2u);
  EXPECT_LE(frames[0].timestamp_ms, frames[1].timestamp_ms);
  EXPECT_THAT(backend_log.records(), IsEmpty());
}

struct SourceFailure {
  const char* what;
  std::function<void(FakeDeviceLayer&, CaptureConfig&)> arrange;
  std::string error;
};

// Every way a source can fail to open, with the error it gives for `source`.
std::vector<SourceFailure> failures(AudioSource source) {
  const bool mic = source == AudioSource::Microphone;
  const std::string name = mic ? "Microfone" : "Alto-falantes";
  const std::string src = mic ? "Microphone" : "System";
  const std::string lowered = mic ? "microfone" : "alto-falantes";
  auto endpoint = [mic](FakeDeviceLayer& l) { return mic ? l.default_input : l.default_output; };
  auto request = [mic](CaptureConfig& c, std::string n) {
    (mic ? c.microphone_device : c.system_device) = std::move(n);
  };
  return {
      {"no device",
       [=](FakeDeviceLayer& l, CaptureConfig&) { (mic ? l.default_input : l.default_output) = nullptr; },
       "nenhum dispositivo de audio encontrado para " + src + " (id solicitado: None)"},
      {"name that differs only in case",
       [=](FakeDeviceLayer&, CaptureConfig& c) { request(c, lowered); },
       "nenhum dispositivo de audio encontrado para " + src + " (id solicitado: Some(\"" +
           lowered + "\"))"},
      {"listing fails",
       [=](FakeDeviceLayer& l, CaptureConfig& c) {
         l.list_error = "servidor caiu";
         request(c, name);
       },
       "falha ao enumerar dispositivos de audio: servidor caiu"},
      {"format cannot be read",
       [=](FakeDeviceLayer& l, CaptureConfig&) { endpoint(l)->config_error = "formato ilegivel"; },
       "falha ao construir o stream de " + src + ": formato ilegivel"},
      {"build fails",
       [=](FakeDeviceLayer& l, CaptureConfig&) { endpoint(l)->build_error = "sem memoria"; },
       "falha ao construir o stream de " + src + ": sem memoria"},
      {"play fails",
       [=](FakeDeviceLayer& l, CaptureConfig&) { endpoint(l)->play_error = "dispositivo sumiu"; },
       "falha ao iniciar o stream de " + src + ": dispositivo sumiu"},
  };
}

TEST_F(BackendTest, MicrophoneFailuresDegradeToSystemAlone) {
  for (const auto& failure : failures(AudioSource::Microphone)) {
    SCOPED_TRACE(failure.what);
    layer = std::make_shared<FakeDeviceLayer>();
    auto mic = layer->add_input("Microfone", kMicConfig);
    auto speakers = layer->add_output("Alto-falantes", kSpeakerConfig);
    CaptureConfig config;
    failure.arrange(*layer, config);
    events.clear();
    LogCapture warnings(platform::backend_log_target);

    make_capture().start(config, collector.consumer());

    EXPECT_THAT(events, ElementsAre(kMicDegraded, kSystemMode));
    const auto records = warnings.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::warn);
    EXPECT_EQ(records[0].text,
              "audio-capture: microfone indisponivel, seguindo apenas com sistema: " +
                  failure.error);
    EXPECT_EQ(mic->live_streams(), 0);
    EXPECT_TRUE(speakers->deliver(bytes_of<float>({0.5f, 0.5f})));
    capture.reset();
  }
}

TEST_F(BackendTest, SystemFailuresFailTheStartAndKeepTheMicrophoneUntilStop) {
  for (const auto& failure : failures(AudioSource::System)) {
    SCOPED_TRACE(failure.what);
    layer = std::make_shared<FakeDeviceLayer>();
    auto mic = layer->add_input("Microfone", kMicConfig);
    layer->add_output("Alto-falantes", kSpeakerConfig);
    CaptureConfig config;
    failure.arrange(*layer, config);
    auto& c = make_capture();

    try {
      c.start(config, collector.consumer());
      ADD_FAILURE() << "start succeeded";
    } catch (const CaptureError& e) {
      EXPECT_EQ(e.message(), failure.error);
    }
    EXPECT_EQ(mic->live_streams(), 1);
    try {
      c.start({}, collector.consumer());
      ADD_FAILURE() << "second start succeeded";
    } catch (const CaptureError& e) {
      EXPECT_EQ(e.message(),
                "operacao invalida no estado atual da captura: captura ja esta ativa; chame "
                "stop() antes de start() novamente");
    }
    c.stop();
    EXPECT_EQ(mic->live_streams(), 0);
  }
  EXPECT_EQ(collector.frames().size(), 0u);
}

TEST_F(BackendTest, UnsupportedSampleFormatsAreRefusedByName) {
  using device::SampleFormat;
  for (auto format : {SampleFormat::U8, SampleFormat::I32, SampleFormat::I64, SampleFormat::F64}) {
    const std::string name(device::to_string(format));
    SCOPED_TRACE(name);
    layer = std::make_shared<FakeDeviceLayer>();
    layer->add_input("Microfone", {48000, 1, format});
    layer->add_output("Alto-falantes", {48000, 2, format});
    events.clear();
    LogCapture warnings(platform::backend_log_target);
    try {
      make_capture().start({}, collector.consumer());
      ADD_FAILURE() << "start succeeded";
    } catch (const CaptureError& e) {
      EXPECT_EQ(e.kind(), CaptureErrorKind::StreamBuildFailed);
      EXPECT_EQ(e.message(),
                "falha ao construir o stream de System: formato de amostra nao suportado: " + name);
    }
    EXPECT_THAT(events, ElementsAre(kMicDegraded));
    ASSERT_EQ(warnings.records().size(), 1u);
    EXPECT_EQ(warnings.records()[0].text,
              "audio-capture: microfone indisponivel, seguindo apenas com sistema: falha ao "
              "construir o stream de Microphone: formato de amostra nao suportado: " +
                  name);
  }
}

TEST_F(BackendTest, NamedDeviceIsCapturedInItsOwnFormat) {
  layer->add_input("Microfone", kMicConfig);
  layer->add_output("Alto-falantes", kSpeakerConfig);
  auto surround = layer->add_output("Home theater", {44100, 6, device::SampleFormat::U16});
  CaptureConfig config;
  config.system_device = "Home theater";
  make_capture().start(config, collector.consumer());

  std::vector<std::uint16_t> buffer(12, 32768);
  buffer[5] = 0;
  ASSERT_TRUE(surround->deliver(bytes_of(buffer)));
  ASSERT_TRUE(collector.wait_for_count(1, 5s));
  const auto frame = collector.frames()[0];
  EXPECT_EQ(frame.channels, 6u);
  EXPECT_EQ(frame.sample_rate, 44100u);
  ASSERT_EQ(frame.samples.size(), 12u);
  EXPECT_EQ(frame.samples[5], -1.0f);
  EXPECT_EQ(frame.samples[6], 0.0f);
}

TEST_F(BackendTest, ProcessLoopbackFallsBackToTheWholeDevice) {
  layer->add_input("Microfone", kMicConfig);
  layer->add_output("Alto-falantes", kSpeakerConfig);
  CaptureConfig config;
  config.process_loopback = true;
  make_capture().start(config, collector.consumer());

  EXPECT_THAT(events, ElementsAre(kSystemMode));
  const auto records = backend_log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::info);
  EXPECT_THAT(records[0].text, ::testing::HasSubstr("loopback isolado por processo solicitado"));
}

TEST_F(BackendTest, LosingTheOutputDeviceWarnsAndLeavesTheMicrophoneRunning) {
  auto mic = layer->add_input("Microfone", kMicConfig);
  auto speakers = layer->add_output("Alto-falantes", kSpeakerConfig);
  make_capture().start({}, collector.consumer());

  speakers->fail("dispositivo removido");
  EXPECT_FALSE(speakers->deliver(bytes_of<float>({0.5f, 0.5f})));
  ASSERT_TRUE(mic->deliver(bytes_of<std::int16_t>({1, 2})));
  ASSERT_TRUE(collector.wait_for_count(1, 5s));

  const auto records = stream_log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::warn);
  EXPECT_EQ(records[0].text, "audio-capture: stream de System reportou erro: dispositivo removido");
  EXPECT_THAT(events, ElementsAre(kSystemMode));
  EXPECT_EQ(collector.frames()[0].source, AudioSource::Microphone);
}

}  // namespace
}  // namespace audio_capture::testing
