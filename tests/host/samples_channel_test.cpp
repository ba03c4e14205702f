// A page's samples channel on a real socket pair: packets arrive whole and in
// order, a page that does not read fills it, a packet larger than its room is
// refused without closing it, and a web process that went away closes it.
#include "shell/gtk/samples_channel.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace veloro::shell::gtk {
namespace {

using Packet = GVariantPtr;

Packet packet(const std::string& text) {
  return Packet(g_variant_ref_sink(g_variant_new_string(text.c_str())));
}

struct Pair {
  explicit Pair(int room) {
    auto opened = SamplesChannel::open(room);
    EXPECT_TRUE(opened) << opened.error();
    channel = std::move(opened.value().channel);
    page = g_unix_fd_list_get(opened.value().peer.get(), 0, nullptr);
    EXPECT_GE(page, 0);
  }
  ~Pair() {
    if (page >= 0) close(page);
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;

  std::unique_ptr<SamplesChannel> channel;
  int page = -1;  // the web process's end
};

std::string receive(int fd) {
  std::vector<char> buffer(64 * 1024);
  const ssize_t size = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (size <= 0) return {};
  Packet got(g_variant_ref_sink(g_variant_new_from_data(G_VARIANT_TYPE_STRING, buffer.data(),
                                                        static_cast<gsize>(size), FALSE, nullptr, nullptr)));
  return g_variant_get_string(got.get(), nullptr);
}

TEST(SamplesChannel, PacketsArriveWholeAndInOrder) {
  Pair pair(64 * 1024);
  for (const char* text : {"um", "dois", "três"}) {
    ASSERT_EQ(pair.channel->send(packet(text).get()), SamplesChannel::Sent::sent);
  }
  EXPECT_EQ(receive(pair.page), "um");
  EXPECT_EQ(receive(pair.page), "dois");
  EXPECT_EQ(receive(pair.page), "três");
}

TEST(SamplesChannel, APageThatDoesNotReadFillsIt) {
  Pair pair(32 * 1024);
  const Packet frame = packet(std::string(8 * 1024, 'a'));
  int sent = 0;
  while (pair.channel->send(frame.get()) == SamplesChannel::Sent::sent) {
    ASSERT_LT(++sent, 1000) << "the channel never filled";
  }
  EXPECT_GT(sent, 0);
  EXPECT_EQ(pair.channel->send(frame.get()), SamplesChannel::Sent::full);
  while (!receive(pair.page).empty()) {
  }
  EXPECT_EQ(pair.channel->send(frame.get()), SamplesChannel::Sent::sent);
}

TEST(SamplesChannel, APacketLargerThanItsRoomIsRefusedAndTheChannelStaysOpen) {
  Pair pair(32 * 1024);
  EXPECT_EQ(pair.channel->send(packet(std::string(256 * 1024, 'a')).get()), SamplesChannel::Sent::too_large);
  ASSERT_EQ(pair.channel->send(packet("depois").get()), SamplesChannel::Sent::sent);
  EXPECT_EQ(receive(pair.page), "depois");
}

TEST(SamplesChannel, AGoneWebProcessClosesIt) {
  Pair pair(64 * 1024);
  close(pair.page);
  pair.page = -1;
  EXPECT_EQ(pair.channel->send(packet("x").get()), SamplesChannel::Sent::closed);
}

}  // namespace
}  // namespace veloro::shell::gtk
