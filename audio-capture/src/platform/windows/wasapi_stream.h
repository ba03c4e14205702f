// One shared-mode, event-driven capture on an endpoint: a capture client on a
// capture endpoint, or a loopback of what a render endpoint plays. Its thread
// owns every COM object of the stream, from building to release.
#pragma once

#include "device_layer.h"
#include "platform/windows/wasapi_handles.h"

#include <future>
#include <string>
#include <thread>

namespace audio_capture::wasapi {

class CaptureStream final : public device::Stream {
 public:
  // Builds the stream on its thread and returns once it is built (paused).
  // Throws device::DeviceError with the system's refusal.
  CaptureStream(std::wstring endpoint_id, device::Direction direction, const device::StreamConfig& config,
                device::DataCallback on_data, device::ErrorCallback on_error);
  // Stops the capture and joins the thread: no callback runs afterwards.
  ~CaptureStream() override;

  void play() override;

 private:
  void run(std::wstring endpoint_id, device::Direction direction, device::StreamConfig config);

  device::DataCallback on_data_;
  device::ErrorCallback on_error_;
  UniqueHandle stop_;
  UniqueHandle play_;
  std::promise<void> built_;
  std::promise<void> started_;
  std::thread thread_;  // last: it uses everything above
};

}  // namespace audio_capture::wasapi
