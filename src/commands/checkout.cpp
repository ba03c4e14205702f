#include "commands/checkout.h"

#include "app/protected_window.h"
#include "app/stealth.h"
#include "url/checkout_rule.h"
#include "veloro/settings.h"

namespace veloro::commands {
namespace {

constexpr const char* checkout_label = "checkout";

shell::WindowOptions checkout_window(const std::string& url) {
  shell::WindowOptions options;
  options.label = checkout_label;
  options.page = shell::Page::external(url);
  options.title = "Vel Oro — Recarga de créditos";
  options.inner_size = {480, 760};
  options.always_on_top = true;
  options.visible = false;
  return options;
}

app::CommandResult answer(app::StealthState state) { return nlohmann::ordered_json(app::to_string(state)); }

}  // namespace

app::CommandResult open_checkout_window(app::CommandContext& ctx, const app::Args& args) {
  // The window loads the address the rule judged, not the page's text, which
  // a browser engine might read differently.
  const auto allowed =
      url::check_checkout_url(args.get<std::string>("url"), settings::checkout_host, settings::product_domain);
  if (!allowed) return fail(allowed.error());
  const std::string& url = allowed.value();
  if (const auto existing = ctx.shell.window(checkout_label)) {
    if (auto s = existing->navigate(url); !s) return fail(s.error());
    // Already shown: exclusion is asked for again and logged as for a new one.
    const auto state = app::apply_stealth(ctx.platform, *existing, true);
    app::log_stealth_outcome(checkout_label, state);
    if (!state) return fail(state.error());
    (void)existing->set_focus();
    return answer(state.value());
  }
  const auto created = ctx.shell.create_window(checkout_window(url));
  if (!created) return fail(created.error());
  const auto shown = app::show_protected(ctx.platform, *created.value(), app::IfNotExcluded::stay_hidden);
  if (!shown) return fail(shown.error());
  return answer(shown.value().value());
}

app::CommandResult close_checkout_window(app::CommandContext& ctx, const app::Args&) {
  if (const auto window = ctx.shell.window(checkout_label)) {
    if (auto s = window->close(); !s) return fail(s.error());
  }
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
