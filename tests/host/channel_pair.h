// A samples channel on a real socket pair, and its web-process end, for the
// tests of the channel and of what writes to it; packets are text variants.
#pragma once

#include "shell/gtk/samples_channel.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace veloro::shell::gtk {

struct ChannelPair {
  explicit ChannelPair(int room) {
    auto opened = SamplesChannel::open(room);
    EXPECT_TRUE(opened) << opened.error();
    channel = std::move(opened.value().channel);
    page = g_unix_fd_list_get(opened.value().peer.get(), 0, nullptr);
    EXPECT_GE(page, 0);
  }
  ~ChannelPair() {
    if (page >= 0) close(page);
  }
  ChannelPair(const ChannelPair&) = delete;
  ChannelPair& operator=(const ChannelPair&) = delete;

  std::unique_ptr<SamplesChannel> channel;
  int page = -1;  // the web process's end
};

inline GVariantPtr text_packet(const std::string& text) {
  return GVariantPtr(g_variant_ref_sink(g_variant_new_string(text.c_str())));
}

// The next packet waiting at the web process's end, or an empty text.
inline std::string receive_text(int fd) {
  std::vector<char> buffer(64 * 1024);
  const ssize_t size = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (size <= 0) return {};
  GVariantPtr got(g_variant_ref_sink(g_variant_new_from_data(G_VARIANT_TYPE_STRING, buffer.data(),
                                                             static_cast<gsize>(size), FALSE, nullptr, nullptr)));
  return g_variant_get_string(got.get(), nullptr);
}

}  // namespace veloro::shell::gtk
