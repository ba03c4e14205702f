// A page's share of the sample events on a real socket pair, written from
// another thread as the capture does: every packet arrives once and in order
// even when the page falls behind and the channel fills, a new channel gets
// what waited for it, and a new document gets nothing meant for the old one.
#include "shell/gtk/page_samples.h"

#include "channel_pair.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace veloro::shell::gtk {
namespace {

using Packet = PageSamples::Packet;

Packet packet(const std::string& text) { return Packet(text_packet(text).release(), GVariantUnref{}); }

// Reads what the page's end holds now.
std::vector<std::string> drain(int fd) {
  std::vector<std::string> got;
  for (auto text = receive_text(fd); !text.empty(); text = receive_text(fd)) got.push_back(std::move(text));
  return got;
}

// Reads as a page does, while the main loop runs, until `count` packets came
// or nothing has come for five seconds.
std::vector<std::string> read_as_page(int fd, std::size_t count) {
  std::vector<std::string> got;
  auto last = std::chrono::steady_clock::now();
  while (got.size() < count && std::chrono::steady_clock::now() - last < std::chrono::seconds(5)) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    pollfd readable{fd, POLLIN, 0};
    poll(&readable, 1, 50);
    const auto more = drain(fd);
    if (!more.empty()) last = std::chrono::steady_clock::now();
    got.insert(got.end(), more.begin(), more.end());
  }
  return got;
}

std::string numbered(int i) { return "quadro " + std::to_string(i) + std::string(2000, '.'); }

TEST(PageSamples, PacketsFromTheCaptureThreadArriveOnceAndInOrderThroughAFullChannel) {
  ChannelPair opened(16 * 1024);
  auto page = std::make_shared<PageSamples>(60.0);
  page->attach(std::move(opened.channel));
  constexpr int count = 400;  // far more than the channel holds
  std::thread capture([&] {
    for (int i = 0; i < count; ++i) page->push(packet(numbered(i)), 0.02);
  });
  const auto got = read_as_page(opened.page, count);
  capture.join();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(got[i], numbered(i)) << "at " << i;
  EXPECT_EQ(page->waiting_seconds(), 0);
}

TEST(PageSamples, ANewChannelGetsWhatWaitedAndAClosedOneIsLetGo) {
  auto page = std::make_shared<PageSamples>(1.0);
  page->push(packet("antes do canal"), 0.02);
  ChannelPair first(64 * 1024);
  page->attach(std::move(first.channel));
  EXPECT_EQ(drain(first.page), std::vector<std::string>{"antes do canal"});

  close(first.page);  // the web process went away
  first.page = -1;
  page->push(packet("sem canal"), 0.02);
  ChannelPair second(64 * 1024);
  page->attach(std::move(second.channel));
  page->push(packet("no novo canal"), 0.02);
  EXPECT_EQ(drain(second.page), (std::vector<std::string>{"sem canal", "no novo canal"}));
}

TEST(PageSamples, ANewDocumentGetsNothingMeantForTheOldOne) {
  auto page = std::make_shared<PageSamples>(1.0);
  page->push(packet("da página anterior"), 0.02);
  page->clear();
  ChannelPair opened(64 * 1024);
  page->attach(std::move(opened.channel));
  page->push(packet("da nova"), 0.02);
  EXPECT_EQ(drain(opened.page), std::vector<std::string>{"da nova"});
}

TEST(PageSamples, APacketTooLargeForTheChannelIsDroppedAndTheRestGoesOn) {
  ChannelPair opened(16 * 1024);
  auto page = std::make_shared<PageSamples>(1.0);
  page->attach(std::move(opened.channel));
  EXPECT_TRUE(page->push(packet(std::string(256 * 1024, 'a')), 0.02).too_large);
  EXPECT_FALSE(page->push(packet("seguinte"), 0.02).too_large);
  EXPECT_EQ(drain(opened.page), std::vector<std::string>{"seguinte"});
}

}  // namespace
}  // namespace veloro::shell::gtk
