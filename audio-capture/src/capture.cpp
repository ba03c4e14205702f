#include "audio_capture/capture.h"

#include "backend.h"
#include "platform/platform.h"
#include "stream_slots.h"

#include "log/log.h"

#include <string_view>
#include <system_error>
#include <utility>

namespace audio_capture {
namespace {

using namespace std::chrono_literals;

// The longest the dispatch thread goes without looking at the running flag.
constexpr auto kStopPoll = 200ms;

const veloro::log::Target& capture_log() {
  static const veloro::log::Target target("audio_capture::capture");
  return target;
}

}  // namespace

AudioCapture::AudioCapture() : AudioCapture(platform::default_device_layer()) {}

AudioCapture::AudioCapture(std::shared_ptr<device::DeviceLayer> devices)
    : devices_(std::move(devices)),
      slots_(std::make_unique<StreamSlots>()),
      start_instant_(std::chrono::steady_clock::now()),
      dispatch_state_(std::make_shared<Dispatch>()) {}

AudioCapture::~AudioCapture() {
  if (dispatch_state_->running.load()) stop();
  backend_stop(*slots_);
}

void AudioCapture::set_state_callback(StateCallback callback) { on_state_ = std::move(callback); }

void AudioCapture::start(const CaptureConfig& config, FrameConsumer consumer) {
  if (dispatch_state_->running.load()) {
    throw CaptureError::invalid_state(
        "captura ja esta em andamento; chame stop() antes de iniciar novamente");
  }
  auto [frames_in, frames_out] = make_channel<AudioFrame>();
  backend_start(*devices_, *slots_, start_instant_, config, frames_in, on_state_);
  // From here only the streams hold producers, so the queue closes when both die.
  frames_in.reset();

  // A fresh state per start: a failed consumer marks only its own thread.
  dispatch_state_ = std::make_shared<Dispatch>();
  dispatch_state_->running.store(true);
  try {
    dispatch_thread_ = std::thread(
        [consumer = std::move(consumer), frames = std::move(frames_out),
         state = dispatch_state_]() mutable {
          try {
            while (state->running.load()) {
              auto next = frames.recv_until(std::chrono::steady_clock::now() + kStopPoll);
              if (next.status == RecvStatus::closed) break;
              if (next.status == RecvStatus::item) consumer(std::move(*next.item));
            }
            while (auto frame = frames.try_recv()) consumer(std::move(*frame));
          } catch (...) {
            state->failed.store(true);
          }
        });
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), "falha ao criar thread de dispatch do audio-capture");
  }
  // Named from here rather than from inside, so it carries its name by the
  // time start returns.
  platform::name_thread(dispatch_thread_, "audio-capture-dispatch");
}

void AudioCapture::stop() noexcept {
  backend_stop(*slots_);
  dispatch_state_->running.store(false);
  if (dispatch_thread_.joinable()) {
    dispatch_thread_.join();
    if (dispatch_state_->failed.load()) {
      capture_log().error("audio-capture: thread de dispatch encerrou com panic");
    }
  }
}

}  // namespace audio_capture
