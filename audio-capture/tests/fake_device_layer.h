// A device layer whose endpoints the test sets up and drives by hand:
// buffers are delivered and failures raised on the test's own thread.
#pragma once

#include "device_layer.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace audio_capture::testing {

class FakeEndpoint : public std::enable_shared_from_this<FakeEndpoint> {
 public:
  FakeEndpoint(std::optional<std::string> name, device::Direction direction,
               device::StreamConfig config)
      : name_(std::move(name)), direction_(direction), config_(config) {}

  // Failures the layer reports for this endpoint, as its own descriptions.
  std::optional<std::string> config_error;
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;

  const std::optional<std::string>& name() const { return name_; }
  device::Direction direction() const { return direction_; }
  const device::StreamConfig& config() const { return config_; }

  // Hands one buffer to the live stream, as its capture thread would.
  // False when no stream delivers (none built, released or failed).
  bool deliver(const std::vector<std::byte>& buffer);
  // The device fails under its running stream.
  void fail(const std::string& description);
  int live_streams() const;

  std::unique_ptr<device::Stream> open(device::DataCallback on_data,
                                       device::ErrorCallback on_error);

 private:
  class FakeStream;

  std::optional<std::string> name_;
  device::Direction direction_;
  device::StreamConfig config_;
  mutable std::mutex mutex_;
  device::DataCallback on_data_;
  device::ErrorCallback on_error_;
  bool playing_ = false;
  int live_ = 0;
};

class FakeDeviceLayer final : public device::DeviceLayer {
 public:
  std::shared_ptr<FakeEndpoint> add_input(std::optional<std::string> name,
                                          device::StreamConfig config);
  std::shared_ptr<FakeEndpoint> add_output(std::optional<std::string> name,
                                           device::StreamConfig config);

  std::shared_ptr<FakeEndpoint> default_input;   // the first input unless changed
  std::shared_ptr<FakeEndpoint> default_output;  // the first output unless changed
  std::optional<std::string> list_error;

  std::unique_ptr<device::Device> default_input_device() override;
  std::unique_ptr<device::Device> default_output_device() override;
  std::vector<std::unique_ptr<device::Device>> input_devices() override;
  std::vector<std::unique_ptr<device::Device>> output_devices() override;

 private:
  std::vector<std::shared_ptr<FakeEndpoint>> inputs_;
  std::vector<std::shared_ptr<FakeEndpoint>> outputs_;
};

template <typename Sample>
std::vector<std::byte> bytes_of(const std::vector<Sample>& samples) {
  std::vector<std::byte> bytes(samples.size() * sizeof(Sample));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

}  // namespace audio_capture::testing
