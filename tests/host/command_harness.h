#pragma once

#include "app/command_table.h"
#include "commands/register.h"
#include "fake_platform.h"
#include "shell/fake/fake_shell.h"

#include <future>
#include <string>

namespace veloro::testing {

// The real command table over a fake shell and platform; `call` answers as
// the page would see it: JSON text, or the failure text.
struct CommandHarness {
  app::States states;
  FakePlatform platform;
  app::TaskPool pool{2};
  app::CommandTable table{states, platform, pool};
  shell::fake::FakeShell shell;
  std::shared_ptr<shell::fake::FakeWindow> caller;

  CommandHarness() {
    commands::register_all(table);
    shell::WindowOptions overlay;
    overlay.label = "overlay";
    caller = shell.add(overlay);
  }

  Result<std::string> call(const std::string& name, const std::string& args_json = "{}") {
    std::promise<Result<std::string>> answer;
    auto future = answer.get_future();
    table.dispatch(shell, {name, nlohmann::json::parse(args_json), caller},
                   [&answer](Result<std::string> r) { answer.set_value(std::move(r)); });
    return future.get();
  }
};

}  // namespace veloro::testing
