// Vel Oro's host process: start-up only. Everything it starts lives until
// the shell's event loop ends with the last window.
#include "app/boot.h"
#include "app/click_through_watcher.h"
#include "app/command_table.h"
#include "app/config.h"
#include "app/fatal.h"
#include "app/states.h"
#include "app/task_pool.h"
#include "commands/register.h"
#include "log/log.h"
#include "platform/platform.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/web_process_environment.h"

#include <optional>
#include <string>
#include <system_error>

int main() {
  using namespace veloro;

  log::init();
  const auto platform = platform::make_platform();
  shell::gtk::prepare_web_processes(platform->renders_in_software(), shell::gtk::compositing_manager_runs());
  std::optional<app::States> created;
  try {
    created.emplace();
  } catch (const std::system_error& e) {
    app::fatal(std::string("falha ao criar a thread do audio-bridge: ") + e.what());
  }
  app::States& states = *created;
  app::TaskPool pool(2);
  app::CommandTable table(states, *platform, pool);
  commands::register_all(table);

  const shell::Config config = app::build_config_on_startup_thread();
  app::ClickThroughWatcher watcher(states.click_through, *platform);

  const Status outcome = shell::gtk::run(
      config,
      [&table](shell::Shell& shell, shell::CommandCall call, shell::Responder respond) {
        table.dispatch(shell, std::move(call), std::move(respond));
      },
      [&](shell::Shell& shell) { return app::prepare_at_boot(shell, states, *platform, watcher); },
      [&] {
        watcher.stop();
        states.audio_bridge.shutdown();
      });
  if (!outcome) app::fatal("erro ao iniciar o app Vel Oro: " + outcome.error());
  return 0;
}
