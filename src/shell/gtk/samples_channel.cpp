#include "shell/gtk/samples_channel.h"

#include <gio/gunixfdlist.h>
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

SamplesChannel::~SamplesChannel() { close(fd_); }

SamplesChannel::Sent SamplesChannel::send(GVariant* packet) {
  const auto* data = g_variant_get_data(packet);
  const gsize size = g_variant_get_size(packet);
  for (;;) {
    if (::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return Sent::sent;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Sent::full;
    return errno == EMSGSIZE ? Sent::too_large : Sent::closed;
  }
}

}  // namespace veloro::shell::gtk
