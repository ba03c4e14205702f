// The library against a real PulseAudio daemon that lacks a device, hangs,
// dies or loses a device while it records: each failure is named, and what
// still works goes on.
#include "pulse_fixture.h"

#include "platform/linux/pulse_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>

namespace audio_capture::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(PulseCaptureTest, WithoutMicrophoneOnlySystemFramesArrive) {
  serve({kSpeakers});
  make_capture().start({}, collector.consumer());

  EXPECT_THAT(events, ElementsAre("SourceHealthChanged { source: Microphone, health: Degraded }",
                                  kSystemMode));
  const auto records = backend_log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text,
            "audio-capture: microfone indisponivel, seguindo apenas com sistema: nenhum "
            "dispositivo de audio encontrado para Microphone (id solicitado: None)");
  ASSERT_TRUE(collector.wait_for_count(20, kWait));
  capture->stop();
  EXPECT_TRUE(collector.frames_of(AudioSource::Microphone).empty());
}

TEST_F(PulseCaptureTest, StartFailuresNameTheCause) {
  struct Case {
    std::vector<std::string> modules;
    CaptureConfig config;
    std::string error;
  };
  CaptureConfig lowercase;
  lowercase.system_device = "alto-falantes";
  const std::vector<Case> cases = {
      {{kMicrophone}, {}, "nenhum dispositivo de audio encontrado para System (id solicitado: None)"},
      {{kSpeakers}, lowercase,
       "nenhum dispositivo de audio encontrado para System (id solicitado: "
       "Some(\"alto-falantes\"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    serve(c.modules);
    try {
      make_capture().start(c.config, collector.consumer());
      ADD_FAILURE() << "start succeeded";
    } catch (const CaptureError& e) {
      EXPECT_EQ(e.message(), c.error);
    }
  }
}

// A hung sound server: libpulse gives up on each question after its own time
// limit and calls back with no answer, which is a failure to report, not
// something to read. The three questions wait out that limit side by side.
TEST_F(PulseCaptureTest, QuestionsToAHungServerFailOnceLibpulseGivesUp) {
  auto& server = serve({kSpeakers, kMicrophone});
  const std::vector<std::function<void(pulse::Query&)>> questions = {
      [](pulse::Query& q) { (void)q.defaults(); },
      [](pulse::Query& q) { (void)q.sinks(); },
      [](pulse::Query& q) { (void)q.sources(); },
  };
  std::vector<std::unique_ptr<pulse::Query>> queries;
  for (std::size_t i = 0; i < questions.size(); ++i) queries.push_back(std::make_unique<pulse::Query>());
  server.freeze();
  std::vector<std::future<std::string>> outcomes;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    outcomes.push_back(std::async(std::launch::async, [&, i]() -> std::string {
      try {
        questions[i](*queries[i]);
        return "answered";
      } catch (const device::DeviceError& e) {
        return e.what();
      }
    }));
  }
  for (auto& outcome : outcomes) EXPECT_EQ(outcome.get(), "falha ao consultar o servidor de audio: Timeout");
}

TEST_F(PulseCaptureTest, WithoutAudioServerThereIsNoOutputDevice) {
  auto& server = serve({kSpeakers});
  server.kill();
  try {
    make_capture().start({}, collector.consumer());
    FAIL() << "start succeeded";
  } catch (const CaptureError& e) {
    EXPECT_EQ(e.message(), "nenhum dispositivo de audio encontrado para System (id solicitado: None)");
  }
  EXPECT_TRUE(backend_log.wait_for("falha ao conectar ao servidor de audio", 0ms));
}

TEST_F(PulseCaptureTest, ServerDeathWarnsAndANewStartWorksOnceItIsBack) {
  auto& server = serve({kSpeakers, kMicrophone});
  auto& c = make_capture();
  c.start({}, collector.consumer());
  ASSERT_TRUE(collector.wait_for_count(10, kWait));

  server.kill();
  EXPECT_TRUE(stream_log.wait_for("audio-capture: stream de System reportou erro: ", kWait));
  EXPECT_TRUE(stream_log.wait_for("audio-capture: stream de Microphone reportou erro: ", kWait));
  EXPECT_THAT(events, ElementsAre(kSystemMode));

  server.start();
  c.stop();
  const std::size_t before = collector.frames().size();
  c.start({}, collector.consumer());
  ASSERT_TRUE(collector.wait_until(
      [before](const auto& frames) {
        bool mic = false, system = false;
        for (std::size_t i = before; i < frames.size(); ++i) {
          (frames[i].source == AudioSource::System ? system : mic) = true;
        }
        return mic && system;
      },
      kWait));
}

TEST_F(PulseCaptureTest, UnpluggedOutputWarnsAndTheMicrophoneGoesOn) {
  auto& server = serve({kSpeakers, kMicrophone});
  make_capture().start({}, collector.consumer());
  ASSERT_TRUE(collector.wait_for_count(10, kWait));

  ASSERT_EQ(server.run({"pactl", "unload-module", "module-null-sink"}), 0);
  ASSERT_TRUE(stream_log.wait_for("audio-capture: stream de System reportou erro: ", kWait));
  const auto mic_frames_then = collector.frames_of(AudioSource::Microphone).size();
  ASSERT_TRUE(collector.wait_until(
      [&](const auto& frames) {
        const auto mic_frames = std::count_if(frames.begin(), frames.end(), [](const auto& f) {
          return f.source == AudioSource::Microphone;
        });
        return static_cast<std::size_t>(mic_frames) >= mic_frames_then + 10;
      },
      kWait));
  capture->stop();

  const auto records = stream_log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_THAT(records[0].text, HasSubstr("System"));
  EXPECT_THAT(events, ElementsAre(kSystemMode));
}

}  // namespace
}  // namespace audio_capture::testing
