#include "platform/platform.h"

#include "platform/linux/pulse_device.h"

#include <pthread.h>

namespace audio_capture::platform {

const char* const backend_log_target = "audio_capture::platform::linux";
const char* const stream_log_target = "audio_capture::platform::linux::pulse";

std::shared_ptr<device::DeviceLayer> default_device_layer() {
  return std::make_shared<pulse::DeviceLayer>();
}

// Linux keeps 15 bytes of a thread name; the cut name still starts like the
// full one, which is what tools that list threads match on.
void name_thread(std::thread& thread, std::string_view name) {
  char shortened[16] = {};
  name.copy(shortened, sizeof shortened - 1);
  pthread_setname_np(thread.native_handle(), shortened);
}

}  // namespace audio_capture::platform
