// Owning handles for the PulseAudio client objects.
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>

namespace audio_capture::pulse {

// std::unique_ptr does not call its deleter for null, so the deleters here need no check of their
// own.
struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
using Mainloop = std::unique_ptr<pa_mainloop, MainloopFree>;

// The loop thread must already be stopped: freeing joins nothing.
struct ThreadedMainloopFree {
  void operator()(pa_threaded_mainloop* loop) const { pa_threaded_mainloop_free(loop); }
};
using ThreadedMainloop = std::unique_ptr<pa_threaded_mainloop, ThreadedMainloopFree>;

// Dropping the reference alone need not end the connection, so it is closed first. The context
// uses the loop's API and has to go before the loop does.
struct ContextClose {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
using Context = std::unique_ptr<pa_context, ContextClose>;

struct StreamClose {
  void operator()(pa_stream* stream) const {
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
};
using StreamHandle = std::unique_ptr<pa_stream, StreamClose>;

// Gives up the reference only; a running operation is not cancelled by it.
struct OperationUnref {
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using Operation = std::unique_ptr<pa_operation, OperationUnref>;

// Holds the threaded loop's lock for a scope.
class LoopLock {
 public:
  // Not for use on the loop's own thread, whose callbacks already run with the lock held.
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  // A copy would unlock a second time.
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace audio_capture::pulse
