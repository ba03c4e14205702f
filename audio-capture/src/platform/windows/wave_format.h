// What a shared-mode mix format is in the device layer's terms.
#pragma once

#include "device_layer.h"

#include <windows.h>
#include <mmreg.h>

namespace audio_capture::wasapi {

// Rate, channels and the sample type as laid out in the buffers: integer
// samples by their container size (24 valid bits in 32 are I32). Throws
// device::DeviceError for a layout the layer has no name for (24-bit packed,
// A-law, ...).
device::StreamConfig to_stream_config(const WAVEFORMATEX& format);

}  // namespace audio_capture::wasapi
