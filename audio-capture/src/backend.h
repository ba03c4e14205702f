// Device resolution, stream opening and sample conversion, written once over
// the device layer.
#pragma once

#include "audio_capture/capture.h"
#include "channel.h"
#include "device_layer.h"
#include "stream_slots.h"

#include <chrono>

namespace audio_capture {

using FrameSender = Sender<AudioFrame>;

// Opens the microphone (falling back to system audio alone when it cannot be)
// and then the system loopback, filling `slots`. Throws CaptureError; a
// microphone stream opened before a failure stays in its slot.
void backend_start(device::DeviceLayer& devices, StreamSlots& slots,
                   std::chrono::steady_clock::time_point start_instant,
                   const CaptureConfig& config, const FrameSender& frames,
                   const AudioCapture::StateCallback& on_state);

// Releases the microphone stream, then the system stream; each release waits
// for that stream's capture thread.
void backend_stop(StreamSlots& slots) noexcept;

}  // namespace audio_capture
