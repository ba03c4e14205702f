#include "shell/gtk/page_samples.h"

#include <glib-unix.h>

#include <utility>

namespace veloro::shell::gtk {

namespace {

using WeakPage = std::weak_ptr<PageSamples>;

void forget_weak(gpointer weak) { const std::unique_ptr<WeakPage> owned(static_cast<WeakPage*>(weak)); }

}  // namespace

PageSamples::~PageSamples() { drop_channel(); }

PageSamples::Pushed PageSamples::push(Packet packet, double seconds) {
  std::lock_guard lock(mutex_);
  Pushed pushed;
  pushed.stall_began = backlog_.push(std::move(packet), seconds);
  pushed.too_large = !send_waiting();
  return pushed;
}

void PageSamples::attach(std::unique_ptr<SamplesChannel> channel) {
  std::lock_guard lock(mutex_);
  drop_channel();
  channel_ = std::move(channel);
  send_waiting();
}

void PageSamples::clear() {
  std::lock_guard lock(mutex_);
  while (backlog_.front()) backlog_.pop();
}

double PageSamples::waiting_seconds() const {
  std::lock_guard lock(mutex_);
  return backlog_.held_seconds();
}

// Sends in order what the channel takes. A full channel is watched from the
// main loop until the page has read; a closed one waits for the page to ask
// for a new one. Answers false when a packet was too large for the channel.
bool PageSamples::send_waiting() {
  bool fitted = true;
  while (channel_ && !room_watch_) {
    const Packet* packet = backlog_.front();
    if (!packet) break;
    switch (channel_->send(packet->get())) {
      case SamplesChannel::Sent::sent:
        backlog_.pop();
        break;
      case SamplesChannel::Sent::too_large:
        backlog_.pop();
        fitted = false;
        break;
      case SamplesChannel::Sent::full:
        room_watch_ = g_unix_fd_add_full(G_PRIORITY_DEFAULT, channel_->fd(), G_IO_OUT, on_room,
                                         std::make_unique<WeakPage>(weak_from_this()).release(), forget_weak);
        break;
      case SamplesChannel::Sent::closed:
        drop_channel();
        break;
    }
  }
  return fitted;
}

void PageSamples::drop_channel() {
  if (room_watch_) g_source_remove(room_watch_);
  room_watch_ = 0;
  channel_.reset();
}

gboolean PageSamples::on_room(gint, GIOCondition, gpointer weak_self) {
  const auto self = static_cast<WeakPage*>(weak_self)->lock();
  if (!self) return G_SOURCE_REMOVE;
  std::lock_guard lock(self->mutex_);
  // Only the current watch: one replaced meanwhile has nothing to resume.
  if (self->room_watch_ != g_source_get_id(g_main_current_source())) return G_SOURCE_REMOVE;
  self->room_watch_ = 0;
  self->send_waiting();
  return G_SOURCE_REMOVE;
}

}  // namespace veloro::shell::gtk
