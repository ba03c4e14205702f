// The host's end of a page's samples channel: a socket pair whose other end
// our extension in the page's web process reads. A frame then costs one
// write here and one read there, with no WebKit message and no answer; the
// socket's buffer bounds what is in flight.
#pragma once

#include "result.h"
#include "shell/gtk/glib_ptr.h"

#include <glib.h>

#include <memory>

typedef struct _GUnixFDList GUnixFDList;

namespace veloro::shell::gtk {

class SamplesChannel {
 public:
  struct Opened;
  enum class Sent { sent, full, too_large, closed };

  // A new pair with room for about `room_bytes` in flight: this end, and the
  // web process's end in a descriptor list to send it in.
  static Result<Opened> open(int room_bytes);

  // Takes `fd`, this end of the pair.
  explicit SamplesChannel(int fd) : fd_(fd) {}
  ~SamplesChannel();
  SamplesChannel(const SamplesChannel&) = delete;
  SamplesChannel& operator=(const SamplesChannel&) = delete;

  // One packet: a serialised event. Full: the page has not read enough yet;
  // the descriptor turns writable when it has. Too large: more than the
  // channel can ever hold. Closed: the web process's end is gone.
  Sent send(GVariant* packet);

  int fd() const { return fd_; }

 private:
  int fd_;
};

struct SamplesChannel::Opened {
  std::unique_ptr<SamplesChannel> channel;
  GObjectPtr<GUnixFDList> peer;
};

}  // namespace veloro::shell::gtk
