#include "shell/gtk/samples_channel.h"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace veloro::shell::gtk {

Result<SamplesChannel::Opened> SamplesChannel::open(int room_bytes) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    return fail(std::string("socketpair: ") + std::strerror(errno));
  }
  // The kernel doubles what it is given; half the room keeps the in-flight
  // bound at about `room_bytes`.
  const int half = room_bytes / 2;
  setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &half, sizeof half);
  auto channel = std::make_unique<SamplesChannel>(ends[0]);
  // The list takes ownership of the web process's end.
  GObjectPtr<GUnixFDList> peer(g_unix_fd_list_new_from_array(&ends[1], 1));
  return Opened{std::move(channel), std::move(peer)};
}

SamplesChannel::~SamplesChannel() {
  if (watch_) g_source_remove(watch_);
  close(fd_);
}

SamplesChannel::Sent SamplesChannel::send(GVariant* packet) {
  const auto* data = g_variant_get_data(packet);
  const gsize size = g_variant_get_size(packet);
  for (;;) {
    if (::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return Sent::sent;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Sent::full : Sent::closed;
  }
}

void SamplesChannel::when_room(std::function<void()> resume) {
  resume_ = std::move(resume);
  if (!watch_) watch_ = g_unix_fd_add(fd_, G_IO_OUT, on_room, this);
}

gboolean SamplesChannel::on_room(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<SamplesChannel*>(data);
  self->watch_ = 0;
  // `resume` may replace or drop this channel: it runs last, from a copy.
  const auto resume = std::move(self->resume_);
  resume();
  return G_SOURCE_REMOVE;
}

}  // namespace veloro::shell::gtk
