// The backlog of frames towards one page, fed frames of 1/128 s (exact in
// binary, so the sums are too) numbered in order: what a page that keeps up,
// and one that stalls, gets sent.
#include "shell/samples_backlog.h"

#include <gtest/gtest.h>

#include <vector>

namespace veloro::shell {
namespace {

constexpr double kFrame = 1.0 / 128;

struct Page {
  SamplesBacklog<int> backlog{1.0, 0.25};
  std::vector<int> sent;  // in flight, oldest first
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
    while (auto item = backlog.take()) sent.push_back(item->first);
  }
  // The page takes everything in flight; each answer lets more through.
  void read() {
    while (!sent.empty()) {
      taken.push_back(sent.front());
      sent.erase(sent.begin());
      backlog.acknowledge(kFrame);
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
  // Three seconds with nothing read: a quarter second goes out, then the
  // waiting ones hold no more than the second in all.
  page.produce(3 * 128);
  EXPECT_EQ(page.sent.size(), 32u);
  EXPECT_EQ(page.backlog.held_seconds(), 1.0);
  EXPECT_EQ(page.stalls, 1);
  page.read();
  // The first quarter second of the stall, then a gap, then its last frames.
  ASSERT_EQ(page.taken.size(), 3u + 32u + 96u);
  EXPECT_EQ(page.taken[34], 34);
  EXPECT_EQ(page.taken[35], 3 + 3 * 128 - 96);
  EXPECT_EQ(page.taken.back(), 3 + 3 * 128 - 1);
  // Caught up: the next stall warns again.
  page.produce(3 * 128);
  EXPECT_EQ(page.stalls, 2);
}

TEST(SamplesBacklog, AFrameLongerThanTheWindowStillGoesOutAlone) {
  SamplesBacklog<int> backlog(1.0, 0.25);
  EXPECT_FALSE(backlog.push(1, 0.5));
  ASSERT_TRUE(backlog.take());
  EXPECT_FALSE(backlog.push(2, 0.4));
  EXPECT_FALSE(backlog.take());  // waits for the first answer
  backlog.acknowledge(0.5);
  EXPECT_EQ(backlog.take()->first, 2);
}

}  // namespace
}  // namespace veloro::shell
