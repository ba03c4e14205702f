// A sink or source as the server described it when it was listed.
#pragma once

#include "device_layer.h"

#include <pulse/pulseaudio.h>

#include <string>

namespace audio_capture::pulse {

struct Endpoint {
  std::string name;         // the server's device name
  std::string description;  // the friendly name shown to people
  device::Direction direction = device::Direction::capture;
  std::string record_from;  // a source itself, or a sink's monitor source
  pa_sample_spec sample_spec{};
  pa_channel_map channel_map{};
};

}  // namespace audio_capture::pulse
