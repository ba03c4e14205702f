// The controller: start and stop ordering, the dispatch thread and the queue.
#include "capture_fixture.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <thread>

namespace audio_capture::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;

constexpr auto kWait = 5s;

class CaptureTest : public CaptureFixture {
 protected:
  void SetUp() override {
    mic = layer->add_input("Microfone", kMicConfig);
    speakers = layer->add_output("Alto-falantes", kSpeakerConfig);
  }

  // A buffer whose first sample carries its sequence number.
  bool deliver_numbered(FakeEndpoint& endpoint, int n) {
    if (endpoint.config().format == device::SampleFormat::F32) {
      return endpoint.deliver(bytes_of<float>({static_cast<float>(n) / 32768.0f, 0.0f}));
    }
    return endpoint.deliver(bytes_of<std::int16_t>({static_cast<std::int16_t>(n)}));
  }

  static int number_of(const AudioFrame& frame) {
    return static_cast<int>(frame.samples.at(0) * 32768.0f);
  }

  // Waits, bounded, until the process has `count` dispatch threads. A joined
  // thread may still be listed for a moment: Linux clears the id that
  // pthread_join waits on before it takes the thread out of /proc.
  static bool wait_for_dispatch_threads(int count) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (dispatch_threads() != count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  std::shared_ptr<FakeEndpoint> mic;
  std::shared_ptr<FakeEndpoint> speakers;
};

TEST_F(CaptureTest, StopWhenIdleDoesNothing) {
  auto& c = make_capture();
  c.stop();
  EXPECT_THAT(capture_log.records(), IsEmpty());
  EXPECT_EQ(dispatch_threads(), 0);
}

TEST_F(CaptureTest, StartWhileRunningIsRefusedAndLeavesTheCaptureRunning) {
  auto& c = make_capture();
  c.start({}, collector.consumer());
  try {
    c.start({}, collector.consumer());
    FAIL() << "second start succeeded";
  } catch (const CaptureError& e) {
    EXPECT_EQ(e.message(),
              "operacao invalida no estado atual da captura: captura ja esta em andamento; chame "
              "stop() antes de iniciar novamente");
  }
  EXPECT_EQ(mic->live_streams(), 1);
  EXPECT_TRUE(deliver_numbered(*mic, 1));
  EXPECT_TRUE(collector.wait_for_count(1, kWait));
}

TEST_F(CaptureTest, FramesQueuedBeforeStopAreDeliveredBeforeItReturns) {
  make_capture().start({}, collector.consumer());
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(deliver_numbered(*mic, i));
  capture->stop();

  const auto frames = collector.frames();
  ASSERT_EQ(frames.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(number_of(frames[i]), i);
  EXPECT_EQ(mic->live_streams(), 0);
  EXPECT_EQ(speakers->live_streams(), 0);
  EXPECT_TRUE(wait_for_dispatch_threads(0));
}

TEST_F(CaptureTest, StalledConsumerNeitherBlocksCaptureNorLosesFrames) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> all_pushed_while_stalled{false};
  std::atomic<bool> pushing_done{false};
  make_capture().start({}, collector.consumer([&](const AudioFrame& frame) {
    if (number_of(frame) == 0) {
      released.wait_for(kWait);
      all_pushed_while_stalled = pushing_done.load();
    }
  }));

  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(deliver_numbered(i % 2 ? *speakers : *mic, i));
  }
  pushing_done = true;
  release.set_value();

  ASSERT_TRUE(collector.wait_for_count(2000, kWait));
  EXPECT_TRUE(all_pushed_while_stalled);
  const auto frames = collector.frames();
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(number_of(frames[i]), i);
    EXPECT_EQ(frames[i].source, i % 2 ? AudioSource::System : AudioSource::Microphone);
  }
}

TEST_F(CaptureTest, RestartGetsANewDispatchThreadAndKeepsTheClock) {
  auto& c = make_capture();
  c.start({}, collector.consumer());
  EXPECT_EQ(dispatch_threads(), 1);
  ASSERT_TRUE(deliver_numbered(*mic, 1));
  c.stop();
  EXPECT_TRUE(wait_for_dispatch_threads(0));

  c.start({}, collector.consumer());
  EXPECT_EQ(dispatch_threads(), 1);
  ASSERT_TRUE(deliver_numbered(*mic, 2));
  ASSERT_TRUE(collector.wait_for_count(2, kWait));
  const auto frames = collector.frames();
  EXPECT_EQ(number_of(frames[1]), 2);
  EXPECT_LE(frames[0].timestamp_ms, frames[1].timestamp_ms);
}

TEST_F(CaptureTest, ConsumerFailureEndsDispatchAndIsLoggedByStop) {
  make_capture().start({}, [](AudioFrame) { throw std::runtime_error("consumidor quebrou"); });
  ASSERT_TRUE(deliver_numbered(*mic, 1));
  ASSERT_TRUE(wait_for_dispatch_threads(0));
  EXPECT_TRUE(deliver_numbered(*mic, 2));  // capture goes on; frames fall on the floor
  capture->stop();

  const auto records = capture_log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::err);
  EXPECT_EQ(records[0].text, "audio-capture: thread de dispatch encerrou com panic");
}

TEST_F(CaptureTest, DestroyingARunningCaptureStopsIt) {
  make_capture().start({}, collector.consumer());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(deliver_numbered(*speakers, i));
  capture.reset();

  EXPECT_EQ(collector.frames().size(), 10u);
  EXPECT_EQ(mic->live_streams(), 0);
  EXPECT_EQ(speakers->live_streams(), 0);
  EXPECT_TRUE(wait_for_dispatch_threads(0));
}

TEST_F(CaptureTest, DispatchEndsByItselfWhenBothStreamsDie) {
  auto& c = make_capture();
  c.start({}, collector.consumer());
  ASSERT_TRUE(deliver_numbered(*mic, 1));
  mic->fail("microfone removido");
  speakers->fail("saida removida");
  ASSERT_TRUE(wait_for_dispatch_threads(0));
  EXPECT_EQ(collector.frames().size(), 1u);

  // Still running as far as the caller is concerned, until stop.
  EXPECT_THROW(c.start({}, collector.consumer()), CaptureError);
  c.stop();
  c.start({}, collector.consumer());
  EXPECT_TRUE(deliver_numbered(*mic, 2));
  EXPECT_TRUE(collector.wait_for_count(2, kWait));
}

}  // namespace
}  // namespace audio_capture::testing
