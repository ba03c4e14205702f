#include "command_harness.h"
#include "commands/session.h"

#include <gtest/gtest.h>

#include <regex>

namespace veloro::commands {
namespace {

const std::string summary =
    "[MOCK] Resumo da sessão: 3 objeções de preço tratadas, follow-up de proposta combinado para sexta-feira. "
    "(TLDR real depende de F-102 + F-105/F-106 — não implementado neste scaffold.)";

std::uint64_t started_at(const std::string& answer) {
  std::smatch m;
  EXPECT_TRUE(std::regex_match(answer, m, std::regex(R"re(\{"mode":"record","started_at_ms":(\d+)\})re"))) << answer;
  return std::stoull(m[1]);
}

std::uint64_t duration(const std::string& answer) {
  std::smatch m;
  const std::regex shape(R"re(\{"duration_ms":(\d+),"summary_mock":"(.*)"\})re");
  EXPECT_TRUE(std::regex_match(answer, m, shape)) << answer;
  EXPECT_EQ(m[2], summary);
  return std::stoull(m[1]);
}

TEST(Session, AnswersItsExactTextsAndCountsFromTheLastStart) {
  testing::CommandHarness h;
  EXPECT_EQ(duration(h.call("end_session").value()), 0u);

  const auto before = wall_clock_ms();
  const auto first = started_at(h.call("start_session").value());
  const auto second = started_at(h.call("start_session").value());
  EXPECT_GE(first, before);
  EXPECT_GE(second, first);
  const auto lasted = duration(h.call("end_session").value());
  EXPECT_LE(lasted, wall_clock_ms() - second);
  EXPECT_EQ(duration(h.call("end_session").value()), 0u);  // the second end finds no session
}

TEST(Session, ConcurrentCallsLeaveNoSessionBehind) {
  testing::CommandHarness h;
  std::vector<std::future<Result<std::string>>> calls;
  for (int i = 0; i < 20; ++i) {
    calls.push_back(std::async(std::launch::async, [&h, i] { return h.call(i % 2 ? "end_session" : "start_session"); }));
  }
  for (auto& c : calls) EXPECT_TRUE(c.get().ok());
  EXPECT_TRUE(h.call("end_session").ok());
  EXPECT_FALSE(h.states.session.started_at_ms);
}

TEST(Session, TheWallClockIsZeroBefore1970) {
  using namespace std::chrono;
  EXPECT_EQ(wall_clock_ms(system_clock::time_point(milliseconds(-5))), 0u);
  EXPECT_EQ(wall_clock_ms(system_clock::time_point(microseconds(1'234'567))), 1234u);
}

}  // namespace
}  // namespace veloro::commands
