// The device layer on a PulseAudio server (or anything speaking its
// protocol, such as pipewire-pulse).
#pragma once

#include "device_layer.h"
#include "platform/linux/pulse_endpoint.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio_capture::pulse {

// Keeps its own copy of the endpoint as it was listed, so name, direction and default
// configuration come without asking the server again, and do not follow later changes there.
class Device final : public device::Device {
 public:
  explicit Device(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}

  std::optional<std::string> name() const override { return endpoint_.description; }
  device::Direction direction() const override { return endpoint_.direction; }
  device::StreamConfig default_config() const override;
  std::unique_ptr<device::Stream> build_input_stream(const device::StreamConfig& config,
                                                     device::DataCallback on_data,
                                                     device::ErrorCallback on_error) override;

 private:
  Endpoint endpoint_;
};

// Holds no connection: each call makes its own Query, which closes before the call returns. The
// default lookups turn a DeviceError into null, while the two listings let it reach the caller.
class DeviceLayer final : public device::DeviceLayer {
 public:
  std::unique_ptr<device::Device> default_input_device() override;
  std::unique_ptr<device::Device> default_output_device() override;
  std::vector<std::unique_ptr<device::Device>> input_devices() override;
  std::vector<std::unique_ptr<device::Device>> output_devices() override;
};

}  // namespace audio_capture::pulse
