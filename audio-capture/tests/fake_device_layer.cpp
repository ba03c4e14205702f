#include "fake_device_layer.h"

#include <utility>

namespace audio_capture::testing {

class FakeEndpoint::FakeStream final : public device::Stream {
 public:
  explicit FakeStream(std::shared_ptr<FakeEndpoint> endpoint) : endpoint_(std::move(endpoint)) {}

  ~FakeStream() override {
    std::lock_guard lock(endpoint_->mutex_);
    endpoint_->on_data_ = nullptr;
    endpoint_->on_error_ = nullptr;
    endpoint_->playing_ = false;
    --endpoint_->live_;
  }

  void play() override {
    std::lock_guard lock(endpoint_->mutex_);
    if (endpoint_->play_error) throw device::DeviceError(*endpoint_->play_error);
    endpoint_->playing_ = true;
  }

 private:
  std::shared_ptr<FakeEndpoint> endpoint_;
};

namespace {

class FakeDevice final : public device::Device {
 public:
  explicit FakeDevice(std::shared_ptr<FakeEndpoint> endpoint) : endpoint_(std::move(endpoint)) {}

  std::optional<std::string> name() const override { return endpoint_->name(); }
  device::Direction direction() const override { return endpoint_->direction(); }

  device::StreamConfig default_config() const override {
    if (endpoint_->config_error) throw device::DeviceError(*endpoint_->config_error);
    return endpoint_->config();
  }

  std::unique_ptr<device::Stream> build_input_stream(const device::StreamConfig&,
                                                     device::DataCallback on_data,
                                                     device::ErrorCallback on_error) override {
    if (endpoint_->build_error) throw device::DeviceError(*endpoint_->build_error);
    return endpoint_->open(std::move(on_data), std::move(on_error));
  }

 private:
  std::shared_ptr<FakeEndpoint> endpoint_;
};

std::vector<std::unique_ptr<device::Device>> wrap(
    const std::vector<std::shared_ptr<FakeEndpoint>>& endpoints) {
  std::vector<std::unique_ptr<device::Device>> devices;
  for (const auto& endpoint : endpoints) devices.push_back(std::make_unique<FakeDevice>(endpoint));
  return devices;
}

}  // namespace

std::unique_ptr<device::Stream> FakeEndpoint::open(device::DataCallback on_data,
                                                   device::ErrorCallback on_error) {
  // The stream keeps its endpoint alive, as a real stream keeps its device.
  auto stream = std::make_unique<FakeStream>(shared_from_this());
  std::lock_guard lock(mutex_);
  on_data_ = std::move(on_data);
  on_error_ = std::move(on_error);
  ++live_;
  return stream;
}

bool FakeEndpoint::deliver(const std::vector<std::byte>& buffer) {
  std::lock_guard lock(mutex_);
  if (!playing_ || !on_data_) return false;
  on_data_(buffer);
  return true;
}

void FakeEndpoint::fail(const std::string& description) {
  std::lock_guard lock(mutex_);
  auto on_error = std::move(on_error_);
  on_data_ = nullptr;
  on_error_ = nullptr;
  playing_ = false;
  if (on_error) on_error(description);
}

int FakeEndpoint::live_streams() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::shared_ptr<FakeEndpoint> FakeDeviceLayer::add_input(std::optional<std::string> name,
                                                         device::StreamConfig config) {
  auto endpoint =
      std::make_shared<FakeEndpoint>(std::move(name), device::Direction::capture, config);
  inputs_.push_back(endpoint);
  if (!default_input) default_input = endpoint;
  return endpoint;
}

std::shared_ptr<FakeEndpoint> FakeDeviceLayer::add_output(std::optional<std::string> name,
                                                          device::StreamConfig config) {
  auto endpoint =
      std::make_shared<FakeEndpoint>(std::move(name), device::Direction::render, config);
  outputs_.push_back(endpoint);
  if (!default_output) default_output = endpoint;
  return endpoint;
}

std::unique_ptr<device::Device> FakeDeviceLayer::default_input_device() {
  return default_input ? std::make_unique<FakeDevice>(default_input) : nullptr;
}

std::unique_ptr<device::Device> FakeDeviceLayer::default_output_device() {
  return default_output ? std::make_unique<FakeDevice>(default_output) : nullptr;
}

std::vector<std::unique_ptr<device::Device>> FakeDeviceLayer::input_devices() {
  if (list_error) throw device::DeviceError(*list_error);
  return wrap(inputs_);
}

std::vector<std::unique_ptr<device::Device>> FakeDeviceLayer::output_devices() {
  if (list_error) throw device::DeviceError(*list_error);
  return wrap(outputs_);
}

}  // namespace audio_capture::testing
