#include "platform/linux/pulse_device.h"

#include "platform/linux/pulse_query.h"
#include "platform/linux/pulse_stream.h"
#include "platform/platform.h"

#include "log/log.h"

#include <utility>

namespace audio_capture::pulse {
namespace {

const veloro::log::Target& layer_log() {
  static const veloro::log::Target target(platform::backend_log_target);
  return target;
}

std::unique_ptr<device::Device> find(const std::vector<Endpoint>& endpoints,
                                     const std::string& name) {
  for (const auto& endpoint : endpoints) {
    if (endpoint.name == name) return std::make_unique<Device>(endpoint);
  }
  return nullptr;
}

std::vector<std::unique_ptr<device::Device>> wrap(std::vector<Endpoint> endpoints) {
  std::vector<std::unique_ptr<device::Device>> devices;
  devices.reserve(endpoints.size());
  for (auto& endpoint : endpoints) devices.push_back(std::make_unique<Device>(std::move(endpoint)));
  return devices;
}

// An unreachable server means no device, but the reason is worth a record:
// the caller only sees "not found".
template <typename Lookup>
std::unique_ptr<device::Device> default_device(Lookup lookup) {
  try {
    Query query;
    return lookup(query);
  } catch (const device::DeviceError& e) {
    layer_log().warn("audio-capture: {}", e.what());
    return nullptr;
  }
}

}  // namespace

device::StreamConfig Device::default_config() const {
  device::StreamConfig config;
  config.sample_rate = endpoint_.sample_spec.rate;
  config.channels = endpoint_.sample_spec.channels;
  // 16-bit devices are recorded as they are; every other format is asked for
  // as floats, which the server converts to.
  config.format = endpoint_.sample_spec.format == PA_SAMPLE_S16LE ? device::SampleFormat::I16
                                                                  : device::SampleFormat::F32;
  return config;
}

std::unique_ptr<device::Stream> Device::build_input_stream(const device::StreamConfig& config,
                                                           device::DataCallback on_data,
                                                           device::ErrorCallback on_error) {
  return std::make_unique<RecordStream>(endpoint_, config, std::move(on_data),
                                        std::move(on_error));
}

std::unique_ptr<device::Device> DeviceLayer::default_input_device() {
  // A server without a microphone often names a monitor as its default
  // source; monitors are not inputs, so that means no default input.
  return default_device([](Query& query) { return find(query.sources(), query.defaults().source); });
}

std::unique_ptr<device::Device> DeviceLayer::default_output_device() {
  return default_device([](Query& query) { return find(query.sinks(), query.defaults().sink); });
}

std::vector<std::unique_ptr<device::Device>> DeviceLayer::input_devices() {
  Query query;
  return wrap(query.sources());
}

std::vector<std::unique_ptr<device::Device>> DeviceLayer::output_devices() {
  Query query;
  return wrap(query.sinks());
}

}  // namespace audio_capture::pulse
