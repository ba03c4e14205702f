// The command table: every command the pages can invoke, by exact name, with
// where it runs. Adding a command is one registration line plus its body:
//
//   table.main("set_stealth", commands::set_stealth);
#pragma once

#include "app/args.h"
#include "app/states.h"
#include "app/task_pool.h"
#include "platform/platform.h"
#include "shell/shell.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace veloro::app {

// What a command body receives besides its arguments.
struct CommandContext {
  shell::Shell& shell;
  shell::WindowRef caller;
  States& states;
  platform::Platform& platform;
};

using CommandResult = Result<nlohmann::ordered_json>;
using CommandBody = std::function<CommandResult(CommandContext&, const Args&)>;

class CommandTable {
 public:
  CommandTable(States& states, platform::Platform& platform, TaskPool& pool)
      : states_(states), platform_(platform), pool_(pool) {}

  // Runs on the main thread, one call at a time in arrival order.
  void main(std::string name, CommandBody body);
  // Runs on the task pool; the answer is sent from there.
  void pool(std::string name, CommandBody body);

  // Serves one call from a page. Unknown names, arguments that do not decode
  // and failures of the body all reach the page as its failure text.
  void dispatch(shell::Shell& shell, shell::CommandCall call, shell::Responder respond);

 private:
  enum class Where { main, pool };
  struct Entry {
    Where where;
    CommandBody body;
  };

  std::map<std::string, Entry, std::less<>> entries_;
  States& states_;
  platform::Platform& platform_;
  TaskPool& pool_;
};

}  // namespace veloro::app
