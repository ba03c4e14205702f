// The audio bridge: one worker thread owns every capture object, so commands
// from any thread never touch a capture concurrently. Each captured frame
// becomes an "audio://frame" event for the pages.
#pragma once

#include "audio_bridge/request_queue.h"
#include "result.h"
#include "shell/shell.h"

#include <audio_capture/capture.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace veloro::audio_bridge {

// One message to the worker: start a capture whose frames go to the pages of
// `shell`, or stop the current one; either way it answers on `reply`. A plain
// struct rather than a variant of the two, whose moves GCC 12 misreads as
// uninitialised in optimised builds (-Wmaybe-uninitialized).
struct BridgeRequest {
  enum class Kind { start, stop };
  Kind kind;
  shell::Shell* shell;  // null for a stop
  std::promise<Status> reply;
};

// Builds the capture for each start; tests hand in one over a fake device layer.
using CaptureFactory = std::function<std::unique_ptr<audio_capture::AudioCapture>()>;

class AudioBridgeState {
 public:
  // Starts the worker thread "audio-bridge-worker"; throws std::system_error
  // when the thread cannot be created.
  explicit AudioBridgeState(CaptureFactory make_capture = default_capture);
  ~AudioBridgeState();
  AudioBridgeState(const AudioBridgeState&) = delete;
  AudioBridgeState& operator=(const AudioBridgeState&) = delete;

  // Ask the worker and wait, without a time limit, for its answer.
  Status start_capture(shell::Shell& shell);
  Status stop_capture();

  // Stops any capture and ends the worker; later requests fail.
  void shutdown();

  static std::unique_ptr<audio_capture::AudioCapture> default_capture();

 private:
  Status request(BridgeRequest request, std::future<Status> answer);

  std::mutex sender_mutex_;
  std::shared_ptr<RequestQueue<BridgeRequest>> queue_;
  std::thread worker_;
};

}  // namespace veloro::audio_bridge
