// The backlog of frames towards one page, fed frames of 1/128 s (exact in
// binary, so the sums are too) numbered in order, in front of a channel with
// room for a quarter second: what a page that keeps up, and one that stalls,
// gets.
#include "shell/samples_backlog.h"

#include <gtest/gtest.h>

#include <vector>

namespace veloro::shell {
namespace {

constexpr double kFrame = 1.0 / 128;
constexpr std::size_t kChannelRoom = 32;

struct Page {
  SamplesBacklog<int> backlog{1.0};
  std::vector<int> channel;  // sent and not yet read, oldest first
  std::vector<int> taken;
  int next = 0;
  int stalls = 0;

  void produce(int frames) {
    for (int i = 0; i < frames; ++i) {
      stalls += backlog.push(next++, kFrame);
      send();
    }
  }
  void send() {
    while (channel.size() < kChannelRoom && backlog.front()) {
      channel.push_back(*backlog.front());
      backlog.pop();
    }
  }
  // The page reads its channel dry; the room that leaves lets more through.
  void read() {
    while (!channel.empty()) {
      taken.push_back(channel.front());
      channel.erase(channel.begin());
      send();
    }
  }
};

TEST(SamplesBacklog, APageThatKeepsUpGetsEveryFrameInOrder) {
  Page page;
  for (int round = 0; round < 50; ++round) {
    page.produce(10);
    page.read();
  }
  ASSERT_EQ(page.taken.size(), 500u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(page.taken[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(page.stalls, 0);
}

TEST(SamplesBacklog, AStalledPageGetsTheNewestSecondAfterAGapAndOneWarningPerStall) {
  Page page;
  page.produce(3);
  page.read();
  // Three seconds with nothing read: a quarter second fills the channel,
  // then the waiting ones hold no more than a second.
  page.produce(3 * 128);
  EXPECT_EQ(page.channel.size(), 32u);
  EXPECT_EQ(page.backlog.held_seconds(), 1.0);
  EXPECT_EQ(page.stalls, 1);
  page.read();
  // The first quarter second of the stall, then a gap, then its last second.
  ASSERT_EQ(page.taken.size(), 3u + 32u + 128u);
  EXPECT_EQ(page.taken[34], 34);
  EXPECT_EQ(page.taken[35], 3 + 3 * 128 - 128);
  EXPECT_EQ(page.taken.back(), 3 + 3 * 128 - 1);
  // Caught up: the next stall warns again.
  page.produce(3 * 128);
  EXPECT_EQ(page.stalls, 2);
}

}  // namespace
}  // namespace veloro::shell
