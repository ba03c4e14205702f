// The host's end of a page's samples channel: a socket pair whose other end
// our extension in the page's web process reads. A frame then costs one
// write here and one read there, with no WebKit message and no answer; the
// socket's buffer bounds what is in flight.
#pragma once

#include "result.h"
#include "shell/gtk/glib_ptr.h"

#include <glib.h>

#include <functional>
#include <memory>

typedef struct _GUnixFDList GUnixFDList;

namespace veloro::shell::gtk {

class SamplesChannel {
 public:
  struct Opened;
  enum class Sent { sent, full, closed };

  // A new pair with room for about `room_bytes` in flight: this end, and the
  // web process's end in a descriptor list to send it in.
  static Result<Opened> open(int room_bytes);

  // Takes `fd`, this end of the pair.
  explicit SamplesChannel(int fd) : fd_(fd) {}
  ~SamplesChannel();
  SamplesChannel(const SamplesChannel&) = delete;
  SamplesChannel& operator=(const SamplesChannel&) = delete;

  // One packet: a serialised event. Full: the page has not read enough yet.
  // Closed: the web process's end is gone.
  Sent send(GVariant* packet);

  // Calls `resume` once, on the main loop, when there is room again.
  void when_room(std::function<void()> resume);

 private:
  static gboolean on_room(gint fd, GIOCondition condition, gpointer self);

  int fd_;
  guint watch_ = 0;
  std::function<void()> resume_;
};

struct SamplesChannel::Opened {
  std::unique_ptr<SamplesChannel> channel;
  GObjectPtr<GUnixFDList> peer;
};

}  // namespace veloro::shell::gtk
