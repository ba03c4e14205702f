#include "audio_bridge/audio_bridge.h"

#include "audio_bridge/frame_payload.h"
#include "log_targets.h"
#include "platform/thread.h"

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

namespace veloro::audio_bridge {
namespace {

void log_state(const audio_capture::CaptureEvent& event) {
  if (bridge_log().enabled(log::Level::info)) bridge_log().info("audio-capture state: {}", audio_capture::to_string(event));
}

// A frame's timestamp counts from the capture's start on the steady clock,
// which no page can read; this puts that start on the wall clock pages share,
// so a frame's delivery delay can be measured where it arrives.
void log_start_instant(const audio_capture::AudioCapture& capture) {
  if (!bridge_log().enabled(log::Level::debug)) return;
  using namespace std::chrono;
  const auto wall = system_clock::now() - (steady_clock::now() - capture.start_instant());
  bridge_log().debug("captura iniciada; os timestamps dos quadros contam de {:.3f} ms da época Unix",
                     duration<double, std::milli>(wall.time_since_epoch()).count());
}

class FramePayload final : public shell::SamplesPayload {
 public:
  explicit FramePayload(const audio_capture::AudioFrame& frame) : frame_(frame) {}
  std::span<const float> samples() const override { return frame_.samples; }
  void write_fields(std::string& out) const override { write_frame_fields(frame_, out); }
  void write_json(std::string& out) const override { write_frame_payload(frame_, out); }
  double seconds() const override {
    if (frame_.channels == 0 || frame_.sample_rate == 0) return 0;
    return static_cast<double>(frame_.samples.size()) / frame_.channels / frame_.sample_rate;
  }

 private:
  const audio_capture::AudioFrame& frame_;
};

// Runs on the capture's dispatch thread, once per frame.
audio_capture::AudioCapture::FrameConsumer frame_consumer(shell::Shell& shell) {
  return [&shell](audio_capture::AudioFrame frame) {
    if (!shell.has_listeners("audio://frame")) return;
    const auto sent = shell.emit_samples("audio://frame", FramePayload(frame));
    if (!sent && bridge_log().enabled(log::Level::warn)) {
      bridge_log().warn("falha ao emitir audio://frame: {}", sent.error());
    }
  };
}

class Worker {
 public:
  Worker(std::shared_ptr<RequestQueue<BridgeRequest>> queue, CaptureFactory make_capture)
      : queue_(std::move(queue)), make_capture_(std::move(make_capture)) {}

  void run() {
    platform::name_current_thread("audio-bridge-worker");
    while (auto request = queue_->receive()) {
      try {
        handle(*request);
      } catch (const std::exception& e) {
        die(e.what());
        return;
      } catch (...) {
        die("exceção desconhecida");
        return;
      }
    }
    release();
  }

 private:
  // Whatever ends the worker takes its captures with it. The queue closes
  // before the request in hand goes unanswered, so every later request is
  // refused rather than lost; only this record says why.
  void die(std::string_view cause) {
    bridge_log().error("worker de captura encerrado: {}", cause);
    queue_->abandon();
    release();
  }

  void release() {
    if (current_) current_->stop();
    current_.reset();
  }

  void handle(BridgeRequest& request) {
    release();
    if (request.kind == BridgeRequest::Kind::stop) {
      request.reply.set_value({});
      return;
    }
    auto capture = make_capture_();
    capture->set_state_callback(log_state);
    try {
      capture->start(audio_capture::CaptureConfig{}, frame_consumer(*request.shell));
    } catch (const audio_capture::CaptureError& e) {
      capture.reset();
      request.reply.set_value(fail(e.message()));
      return;
    }
    log_start_instant(*capture);
    current_ = std::move(capture);
    request.reply.set_value({});
  }

  std::shared_ptr<RequestQueue<BridgeRequest>> queue_;
  CaptureFactory make_capture_;
  std::unique_ptr<audio_capture::AudioCapture> current_;
};

}  // namespace

std::unique_ptr<audio_capture::AudioCapture> AudioBridgeState::default_capture() {
  return std::make_unique<audio_capture::AudioCapture>();
}

AudioBridgeState::AudioBridgeState(CaptureFactory make_capture)
    : queue_(std::make_shared<RequestQueue<BridgeRequest>>()),
      worker_([queue = queue_, make = std::move(make_capture)]() mutable { Worker(queue, std::move(make)).run(); }) {}

AudioBridgeState::~AudioBridgeState() { shutdown(); }

void AudioBridgeState::shutdown() {
  queue_->close();
  if (worker_.joinable()) worker_.join();
}

Status AudioBridgeState::request(BridgeRequest request, std::future<Status> answer) {
  {
    std::lock_guard lock(sender_mutex_);
    if (!queue_->send(std::move(request))) return fail("worker de captura indisponível (thread encerrada)");
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return fail("worker de captura não respondeu");
  }
}

Status AudioBridgeState::start_capture(shell::Shell& shell) {
  std::promise<Status> reply;
  auto answer = reply.get_future();
  return request({BridgeRequest::Kind::start, &shell, std::move(reply)}, std::move(answer));
}

Status AudioBridgeState::stop_capture() {
  std::promise<Status> reply;
  auto answer = reply.get_future();
  return request({BridgeRequest::Kind::stop, nullptr, std::move(reply)}, std::move(answer));
}

}  // namespace veloro::audio_bridge
