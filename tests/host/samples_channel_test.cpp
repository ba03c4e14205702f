// A page's samples channel on a real socket pair: packets arrive whole and in
// order, a page that does not read fills it, a packet larger than its room is
// refused without closing it, and a web process that went away closes it.
#include "channel_pair.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace veloro::shell::gtk {
namespace {

TEST(SamplesChannel, PacketsArriveWholeAndInOrder) {
  ChannelPair pair(64 * 1024);
  for (const char* text : {"um", "dois", "três"}) {
    ASSERT_EQ(pair.channel->send(text_packet(text).get()), SamplesChannel::Sent::sent);
  }
  EXPECT_EQ(receive_text(pair.page), "um");
  EXPECT_EQ(receive_text(pair.page), "dois");
  EXPECT_EQ(receive_text(pair.page), "três");
}

TEST(SamplesChannel, APageThatDoesNotReadFillsIt) {
  ChannelPair pair(32 * 1024);
  const auto frame = text_packet(std::string(8 * 1024, 'a'));
  int sent = 0;
  while (pair.channel->send(frame.get()) == SamplesChannel::Sent::sent) {
    ASSERT_LT(++sent, 1000) << "the channel never filled";
  }
  EXPECT_GT(sent, 0);
  EXPECT_EQ(pair.channel->send(frame.get()), SamplesChannel::Sent::full);
  while (!receive_text(pair.page).empty()) {
  }
  EXPECT_EQ(pair.channel->send(frame.get()), SamplesChannel::Sent::sent);
}

TEST(SamplesChannel, APacketLargerThanItsRoomIsRefusedAndTheChannelStaysOpen) {
  ChannelPair pair(32 * 1024);
  EXPECT_EQ(pair.channel->send(text_packet(std::string(256 * 1024, 'a')).get()), SamplesChannel::Sent::too_large);
  ASSERT_EQ(pair.channel->send(text_packet("depois").get()), SamplesChannel::Sent::sent);
  EXPECT_EQ(receive_text(pair.page), "depois");
}

TEST(SamplesChannel, AGoneWebProcessClosesIt) {
  ChannelPair pair(64 * 1024);
  close(pair.page);
  pair.page = -1;
  EXPECT_EQ(pair.channel->send(text_packet("x").get()), SamplesChannel::Sent::closed);
}

}  // namespace
}  // namespace veloro::shell::gtk
