#include "platform/platform.h"

#include "platform/linux/pulse_device.h"

namespace audio_capture::platform {

const char* const backend_log_target = "audio_capture::platform::linux";
const char* const stream_log_target = "audio_capture::platform::linux::pulse";

std::shared_ptr<device::DeviceLayer> default_device_layer() {
  return std::make_shared<pulse::DeviceLayer>();
}

}  // namespace audio_capture::platform
