// One page's share of the sample events: its channel, and the backlog of what
// the channel has no room for. Frames come in on the capture's own thread and
// go straight into the channel, with no hop through the main loop; only a
// channel that is full waits there, for the page to read.
#pragma once

#include "shell/gtk/samples_channel.h"
#include "shell/samples_backlog.h"

#include <glib.h>

#include <memory>
#include <mutex>

namespace veloro::shell::gtk {

class PageSamples : public std::enable_shared_from_this<PageSamples> {
 public:
  using Packet = std::shared_ptr<GVariant>;

  // `backlog_seconds` bounds the audio kept for a page that stops reading.
  explicit PageSamples(double backlog_seconds) : backlog_(backlog_seconds) {}
  ~PageSamples();
  PageSamples(const PageSamples&) = delete;
  PageSamples& operator=(const PageSamples&) = delete;

  struct Pushed {
    bool stall_began = false;  // the first drop since the page last caught up
    bool too_large = false;    // a packet no channel of this size can carry; dropped
  };

  // Any thread. Queues the packet and sends whatever the channel has room for.
  Pushed push(Packet packet, double seconds);

  // The page's channel, replacing an earlier one; what waits goes out on it.
  void attach(std::unique_ptr<SamplesChannel> channel);

  // A new document in the page: nothing waiting is meant for it.
  void clear();

  // Seconds of audio waiting for room.
  double waiting_seconds() const;

 private:
  // With the lock held.
  bool send_waiting();
  void drop_channel();

  static gboolean on_room(gint fd, GIOCondition condition, gpointer weak_self);

  mutable std::mutex mutex_;
  SamplesBacklog<Packet> backlog_;
  std::unique_ptr<SamplesChannel> channel_;
  guint room_watch_ = 0;
};

}  // namespace veloro::shell::gtk
