// Device buffer to float samples, for the three formats the backend accepts.
#pragma once

#include "device_layer.h"

#include <cstddef>
#include <span>
#include <vector>

namespace audio_capture {

bool convertible(device::SampleFormat format);

// One float per whole sample of `buffer`, in order; a trailing partial sample
// is ignored. `format` must be convertible.
std::vector<float> to_f32(device::SampleFormat format, std::span<const std::byte> buffer);

}  // namespace audio_capture
