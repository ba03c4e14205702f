// The capture controller: records the microphone and, by loopback, an output
// device at the same time, and hands every converted buffer to a consumer on
// the thread "audio-capture-dispatch".
//
// Use from one thread at a time: start, stop and destruction must not run
// concurrently with each other.
#pragma once

#include "audio_capture/error.h"
#include "audio_capture/event.h"
#include "audio_capture/types.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace audio_capture {

namespace device {
class DeviceLayer;
}  // namespace device

struct StreamSlots;

class AudioCapture {
 public:
  using StateCallback = std::function<void(const CaptureEvent&)>;
  using FrameConsumer = std::function<void(AudioFrame)>;

  // On the platform's audio system. Frame timestamps count from here.
  AudioCapture();
  explicit AudioCapture(std::shared_ptr<device::DeviceLayer> devices);
  ~AudioCapture();

  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

  // Events are delivered synchronously, inside start(), on its caller's thread.
  void set_state_callback(StateCallback callback);

  // Starts both sources and the dispatch thread; `consumer` runs on that
  // thread only. Throws CaptureError. A missing microphone is not an error:
  // the capture goes on with system audio alone.
  void start(const CaptureConfig& config, FrameConsumer consumer);

  // Stops the streams, then lets the dispatch thread deliver what is left and
  // waits for it. Harmless when idle.
  void stop() noexcept;

  // The instant frame timestamps count from.
  std::chrono::steady_clock::time_point start_instant() const { return start_instant_; }

 private:
  struct Dispatch {
    std::atomic<bool> running{false};
    std::atomic<bool> failed{false};  // the consumer threw
  };

  std::shared_ptr<device::DeviceLayer> devices_;
  std::unique_ptr<StreamSlots> slots_;
  const std::chrono::steady_clock::time_point start_instant_;
  std::shared_ptr<Dispatch> dispatch_state_;
  std::thread dispatch_thread_;
  StateCallback on_state_;
};

}  // namespace audio_capture
