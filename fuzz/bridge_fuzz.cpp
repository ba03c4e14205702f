// A page's message through everything the host does with it: the bridge
// decoder, the admission, and for a call the command table, over the fake
// shell and platform. Nothing a page sends may crash the host or make it
// answer twice or not at all.
#include "app/command_table.h"
#include "app/config.h"
#include "commands/register.h"
#include "fake_platform.h"
#include "shell/page_request.h"
#include "shell/fake/fake_shell.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string_view>

namespace {

using namespace veloro;

// The audio capture reaches a real device layer, which is not what this
// target is about.
bool reaches_devices(std::string_view command) { return command == "start_capture" || command == "stop_capture"; }

struct Host {
  shell::Capability capability = app::build_config().capability;
  app::States states;
  testing::FakePlatform platform;
  app::TaskPool pool{2};
  app::CommandTable table{states, platform, pool};
  Host() { commands::register_all(table); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = shell::parse_page_request(text);
  if (!request) return 0;
  if (!shell::admit(host.capability, "overlay", "veloro://app/index.html", "veloro://app", request.value())) return 0;
  if (request.value().kind != shell::PageRequest::Kind::invoke || reaches_devices(request.value().name)) return 0;

  shell::fake::FakeShell shell;
  const auto caller = shell.add(shell::fake::named("overlay"));
  std::promise<Result<std::string>> answer;
  auto answered = answer.get_future();
  int answers = 0;
  host.table.dispatch(shell, {std::move(request.value().name), std::move(request.value().args), caller},
                      [&](Result<std::string> r) {
                        if (++answers == 1) answer.set_value(std::move(r));
                      });
  answered.wait();
  if (answers != 1) std::abort();
  host.platform.exclusion_calls.clear();
  host.platform.opened.clear();
  return 0;
}
