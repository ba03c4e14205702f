// The frame queue between capture threads and the dispatch thread.
#include "channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace audio_capture {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Channel, KeepsEachProducersOrderAcrossThreads) {
  auto [in, out] = make_channel<std::pair<int, int>>();
  constexpr int kPerProducer = 20000;
  std::vector<std::thread> producers;
  for (int p = 0; p < 2; ++p) {
    producers.emplace_back([p, sender = in] {
      for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(sender.push({p, i}));
    });
  }
  in.reset();

  int next[2] = {0, 0};
  for (;;) {
    auto got = out.recv_until(Clock::now() + 5s);
    ASSERT_NE(got.status, RecvStatus::timeout);
    if (got.status == RecvStatus::closed) break;
    auto [p, i] = *got.item;
    ASSERT_EQ(i, next[p]++);
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(next[0], kPerProducer);
  EXPECT_EQ(next[1], kPerProducer);
}

TEST(Channel, ReportsTimeoutWhileProducersLiveAndClosedOnlyWhenDrained) {
  auto [in, out] = make_channel<int>();
  const auto before = Clock::now();
  EXPECT_EQ(out.recv_until(before + 30ms).status, RecvStatus::timeout);
  EXPECT_GE(Clock::now() - before, 30ms);
  EXPECT_EQ(out.try_recv(), std::nullopt);

  auto second = in;
  in.push(1);
  second.push(2);
  in.reset();
  second.reset();
  auto first = out.recv_until(Clock::now() + 1s);
  ASSERT_EQ(first.status, RecvStatus::item);
  EXPECT_EQ(*first.item, 1);
  EXPECT_EQ(out.try_recv(), 2);
  EXPECT_EQ(out.recv_until(Clock::now() + 1s).status, RecvStatus::closed);
}

TEST(Channel, PushWithoutConsumerDropsTheItem) {
  auto [in, out] = make_channel<std::shared_ptr<int>>();
  { auto gone = std::move(out); }
  auto item = std::make_shared<int>(7);
  EXPECT_FALSE(in.push(item));
  EXPECT_EQ(item.use_count(), 1);
}

}  // namespace
}  // namespace audio_capture
