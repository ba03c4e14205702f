// The controller's two streams, which the backend fills and empties.
#pragma once

#include "device_layer.h"

#include <memory>

namespace audio_capture {

// Holding a stream keeps its capture running.
struct StreamSlots {
  std::unique_ptr<device::Stream> microphone;
  std::unique_ptr<device::Stream> system;
};

}  // namespace audio_capture
