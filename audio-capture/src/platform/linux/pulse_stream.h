// A recording stream with its own connection and loop thread, so the two
// sources capture in parallel and one can fail without the other.
#pragma once

#include "device_layer.h"
#include "platform/linux/pulse_endpoint.h"
#include "platform/linux/pulse_handles.h"

#include <cstddef>
#include <string>
#include <vector>

namespace audio_capture::pulse {

class RecordStream final : public device::Stream {
 public:
  // Connects and builds the stream, corked. Throws device::DeviceError.
  RecordStream(const Endpoint& endpoint, const device::StreamConfig& config,
               device::DataCallback on_data, device::ErrorCallback on_error);

  void play() override;

 private:
  // Stops the loop thread before anything it uses is freed, so once this is
  // gone no callback can run.
  struct Session {
    ThreadedMainloop loop;
    Context context;
    StreamHandle stream;
    ~Session();
  };

  static void on_context_state(pa_context* context, void* self);
  static void on_stream_state(pa_stream* stream, void* self);
  static void on_read(pa_stream* stream, std::size_t bytes, void* self);

  void connect();
  void open(const Endpoint& endpoint, const device::StreamConfig& config);
  // On the loop thread: report the failure once and let go of the callbacks.
  void fail(const std::string& description);
  std::string last_error() const;

  device::DataCallback on_data_;
  device::ErrorCallback on_error_;
  // Pieces too short to be handed over alone, and the length that is not.
  // Touched only by the loop thread.
  std::vector<std::byte> pending_;
  std::size_t whole_bytes_ = 1;
  bool built_ = false;   // guarded by the loop lock, as is failed_
  bool failed_ = false;
  Session session_;
};

}  // namespace audio_capture::pulse
