#include "commands/session.h"

#include <mutex>
#include <string_view>

namespace veloro::commands {
namespace {

constexpr std::string_view summary_mock =
    "[MOCK] Resumo da sessão: 3 objeções de preço tratadas, follow-up de proposta combinado para sexta-feira. "
    "(TLDR real depende de F-102 + F-105/F-106 — não implementado neste scaffold.)";

}  // namespace

std::uint64_t wall_clock_ms(std::chrono::system_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

app::CommandResult start_session(app::CommandContext& ctx, const app::Args&) {
  auto& session = ctx.states.session;
  std::uint64_t now = 0;
  {
    std::lock_guard lock(session.lock);
    now = wall_clock_ms();
    session.started_at_ms = now;
  }
  nlohmann::ordered_json answer;
  answer["mode"] = "record";
  answer["started_at_ms"] = now;
  return answer;
}

app::CommandResult end_session(app::CommandContext& ctx, const app::Args&) {
  auto& session = ctx.states.session;
  std::uint64_t duration = 0;
  {
    std::lock_guard lock(session.lock);
    if (session.started_at_ms) {
      const std::uint64_t now = wall_clock_ms();
      duration = now > *session.started_at_ms ? now - *session.started_at_ms : 0;
    }
    session.started_at_ms.reset();
  }
  nlohmann::ordered_json answer;
  answer["duration_ms"] = duration;
  answer["summary_mock"] = summary_mock;
  return answer;
}

}  // namespace veloro::commands
