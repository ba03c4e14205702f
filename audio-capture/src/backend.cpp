#include "backend.h"

#include "convert.h"
#include "platform/platform.h"

#include "log/log.h"

#include <utility>

namespace audio_capture {
namespace {

using Clock = std::chrono::steady_clock;

const veloro::log::Target& backend_log() {
  static const veloro::log::Target target(platform::backend_log_target);
  return target;
}

const veloro::log::Target& stream_log() {
  static const veloro::log::Target target(platform::stream_log_target);
  return target;
}

std::unique_ptr<device::Device> resolve_device(device::DeviceLayer& devices, AudioSource source,
                                               const std::optional<std::string>& name) {
  const bool microphone = source == AudioSource::Microphone;
  if (!name) {
    auto device = microphone ? devices.default_input_device() : devices.default_output_device();
    if (!device) throw CaptureError::device_not_found(source, std::nullopt);
    return device;
  }
  std::vector<std::unique_ptr<device::Device>> list;
  try {
    list = microphone ? devices.input_devices() : devices.output_devices();
  } catch (const device::DeviceError& e) {
    throw CaptureError::enumeration_failed(e.what());
  }
  for (auto& device : list) {
    if (device->name() == name) return std::move(device);
  }
  throw CaptureError::device_not_found(source, name);
}

// Runs on the device layer's capture thread: converts, stamps, queues. Never
// waits and never fails; frames nobody will consume are dropped.
device::DataCallback frame_producer(AudioSource source, device::StreamConfig config,
                                    Clock::time_point start_instant, FrameSender frames) {
  return [=](std::span<const std::byte> buffer) {
    AudioFrame frame;
    frame.samples = to_f32(config.format, buffer);
    const auto elapsed = Clock::now() - start_instant;
    frame.timestamp_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    frame.sample_rate = config.sample_rate;
    frame.channels = config.channels;
    frame.source = source;
    frames.push(std::move(frame));
  };
}

device::ErrorCallback failure_reporter(AudioSource source) {
  return [source](const std::string& description) {
    stream_log().warn("audio-capture: stream de {} reportou erro: {}", to_string(source),
                      description);
  };
}

std::unique_ptr<device::Stream> open_stream(device::Device& device, AudioSource source,
                                            Clock::time_point start_instant,
                                            const FrameSender& frames) {
  const auto wanted = source == AudioSource::Microphone ? device::Direction::capture
                                                        : device::Direction::render;
  if (device.direction() != wanted) {
    throw CaptureError::stream_build_failed(source,
                                            "o dispositivo nao suporta este tipo de stream");
  }
  device::StreamConfig config;
  try {
    config = device.default_config();
  } catch (const device::DeviceError& e) {
    throw CaptureError::stream_build_failed(source, e.what());
  }
  if (!convertible(config.format)) {
    throw CaptureError::stream_build_failed(
        source, "formato de amostra nao suportado: " + std::string(to_string(config.format)));
  }
  std::unique_ptr<device::Stream> stream;
  try {
    stream = device.build_input_stream(config,
                                       frame_producer(source, config, start_instant, frames),
                                       failure_reporter(source));
  } catch (const device::DeviceError& e) {
    throw CaptureError::stream_build_failed(source, e.what());
  }
  try {
    stream->play();
  } catch (const device::DeviceError& e) {
    stream.reset();
    throw CaptureError::stream_start_failed(source, e.what());
  }
  return stream;
}

std::unique_ptr<device::Stream> open_source(device::DeviceLayer& devices, AudioSource source,
                                            const std::optional<std::string>& name,
                                            Clock::time_point start_instant,
                                            const FrameSender& frames) {
  auto device = resolve_device(devices, source, name);
  return open_stream(*device, source, start_instant, frames);
}

}  // namespace

void backend_start(device::DeviceLayer& devices, StreamSlots& slots,
                   Clock::time_point start_instant, const CaptureConfig& config,
                   const FrameSender& frames, const AudioCapture::StateCallback& on_state) {
  if (slots.microphone || slots.system) {
    throw CaptureError::invalid_state(
        "captura ja esta ativa; chame stop() antes de start() novamente");
  }

  try {
    slots.microphone = open_source(devices, AudioSource::Microphone, config.microphone_device,
                                   start_instant, frames);
  } catch (const CaptureError& e) {
    if (on_state) on_state(SourceHealthChanged{AudioSource::Microphone, SourceHealth::Degraded});
    backend_log().warn("audio-capture: microfone indisponivel, seguindo apenas com sistema: {}",
                       e.message());
  }

  if (config.process_loopback) {
    backend_log().info(
        "audio-capture: loopback isolado por processo solicitado, mas indisponivel nesta "
        "build; usando loopback do dispositivo inteiro");
  }
  slots.system =
      open_source(devices, AudioSource::System, config.system_device, start_instant, frames);
  if (on_state) on_state(SystemModeChanged{SystemCaptureMode::FullDeviceLoopback});
}

void backend_stop(StreamSlots& slots) noexcept {
  slots.microphone.reset();
  slots.system.reset();
}

}  // namespace audio_capture
