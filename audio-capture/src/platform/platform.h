// What the build's platform directory provides to the rest of the library.
#pragma once

#include "device_layer.h"

#include <memory>
#include <string_view>
#include <thread>

namespace audio_capture::platform {

std::shared_ptr<device::DeviceLayer> default_device_layer();

// Log targets named after the platform module: the backend's records and the
// records of failing streams.
extern const char* const backend_log_target;
extern const char* const stream_log_target;

// Gives the thread a name that tools listing the process's threads show. A
// system that keeps fewer characters keeps the name's start.
void name_thread(std::thread& thread, std::string_view name);

}  // namespace audio_capture::platform
