// The "audio://frame" event payload: one captured frame as compact JSON,
// {"samples":[...],"sampleRate":48000,"channels":2,"source":"system","timestampMs":1234}.
#pragma once

#include "audio_capture/types.h"

#include <string>

namespace veloro::audio_bridge {

// Replaces the content of `out` with the payload of `frame`. Runs for every
// frame of both sources, so it writes straight into `out`, whose capacity is
// meant to be reused from frame to frame. Each finite sample is the shortest
// text that reads back as the same float (0.0, -1.0, 0.5, 3.0517578e-5); a
// non-finite one is null.
void write_frame_payload(const audio_capture::AudioFrame& frame, std::string& out);

// Replaces the content of `out` with the payload's members other than
// "samples", as one JSON object in the same order:
// {"sampleRate":48000,"channels":2,"source":"system","timestampMs":1234}.
void write_frame_fields(const audio_capture::AudioFrame& frame, std::string& out);

}  // namespace veloro::audio_bridge
