// The seam between the backend and an audio system. The backend is written
// once against these few calls; each audio system implements them in its own
// directory under platform/, and nothing of it shows above this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace audio_capture::device {

// The formats the backend converts (I16, U16, F32), and those an endpoint may
// report that it refuses by name (the other integer widths of a WASAPI mix
// format, and 64-bit float).
enum class SampleFormat : std::uint8_t { I16, U16, F32, U8, I32, I64, F64 };

std::string_view to_string(SampleFormat format);
std::size_t sample_size(SampleFormat format);

enum class Direction : std::uint8_t { capture, render };

struct StreamConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
};

// A failed device-layer call; what() is the layer's own description.
class DeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One captured buffer: interleaved samples in the stream's format.
using DataCallback = std::function<void(std::span<const std::byte> buffer)>;
// A running stream failed; it delivers nothing more.
using ErrorCallback = std::function<void(const std::string& description)>;

// A capture on one endpoint. Built paused; destroying it stops the capture and
// returns only when its callbacks can no longer run (they are released with it).
class Stream {
 public:
  virtual ~Stream() = default;
  // Throws DeviceError when the device went away since the stream was built.
  virtual void play() = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  // Absent when the name cannot be read; such a device never matches a name.
  virtual std::optional<std::string> name() const = 0;
  virtual Direction direction() const = 0;
  // The endpoint's own format. Throws DeviceError.
  virtual StreamConfig default_config() const = 0;
  // On a render endpoint the stream captures what the endpoint plays.
  // Callbacks run on a capture thread of the layer. Throws DeviceError.
  virtual std::unique_ptr<Stream> build_input_stream(const StreamConfig& config,
                                                     DataCallback on_data,
                                                     ErrorCallback on_error) = 0;
};

class DeviceLayer {
 public:
  virtual ~DeviceLayer() = default;
  // Null when there is none.
  virtual std::unique_ptr<Device> default_input_device() = 0;
  virtual std::unique_ptr<Device> default_output_device() = 0;
  // In the system's order. Throw DeviceError when listing fails.
  virtual std::vector<std::unique_ptr<Device>> input_devices() = 0;
  virtual std::vector<std::unique_ptr<Device>> output_devices() = 0;
};

}  // namespace audio_capture::device
