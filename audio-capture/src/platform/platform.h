// What the build's platform directory provides to the rest of the library.
#pragma once

#include "device_layer.h"

#include <memory>

namespace audio_capture::platform {

std::shared_ptr<device::DeviceLayer> default_device_layer();

// Log targets named after the platform module: the backend's records and the
// records of failing streams.
extern const char* const backend_log_target;
extern const char* const stream_log_target;

}  // namespace audio_capture::platform
