#include "commands/external.h"

#include <algorithm>

namespace veloro::commands {
namespace {

// Control characters are refused too: a NUL would cut the address handed to
// the system short of the one checked here.
bool acceptable(const std::string& url) {
  const bool http = url.starts_with("http://") || url.starts_with("https://");
  const bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) {
    return c == ' ' || c == '"' || c == '\'' || c < 0x20 || c == 0x7f;
  });
  return http && clean;
}

}  // namespace

app::CommandResult open_external(app::CommandContext& ctx, const app::Args& args) {
  const auto url = args.get<std::string>("url");
  if (!acceptable(url)) return fail("URL inválida para abertura externa");
  if (auto s = ctx.platform.open_url(url); !s) return fail(s.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
