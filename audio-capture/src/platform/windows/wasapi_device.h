// The device layer on the Windows endpoint audio interface (WASAPI), in
// shared mode: an endpoint is named by its id, and every call opens what it
// needs on its own thread's COM.
#pragma once

#include "device_layer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio_capture::wasapi {

class Device final : public device::Device {
 public:
  Device(std::wstring id, device::Direction direction, std::optional<std::string> name)
      : id_(std::move(id)), direction_(direction), name_(std::move(name)) {}

  std::optional<std::string> name() const override { return name_; }
  device::Direction direction() const override { return direction_; }
  // The endpoint's shared-mode mix format.
  device::StreamConfig default_config() const override;
  // A loopback stream on a render endpoint, a capture stream otherwise.
  std::unique_ptr<device::Stream> build_input_stream(const device::StreamConfig& config,
                                                     device::DataCallback on_data,
                                                     device::ErrorCallback on_error) override;

 private:
  std::wstring id_;
  device::Direction direction_;
  std::optional<std::string> name_;
};

class DeviceLayer final : public device::DeviceLayer {
 public:
  // The console role's default endpoints.
  std::unique_ptr<device::Device> default_input_device() override;
  std::unique_ptr<device::Device> default_output_device() override;
  // The active endpoints, in the enumerator's order.
  std::vector<std::unique_ptr<device::Device>> input_devices() override;
  std::vector<std::unique_ptr<device::Device>> output_devices() override;
};

}  // namespace audio_capture::wasapi
