// The cost of one click-through watcher pass with the overlay shown and the
// pointer outside its regions (the state it spends its life in), against the
// one X round trip a pass cannot avoid: asking the server for the pointer.
#include "app/click_through_watcher.h"
#include "platform/platform.h"
#include "shell/fake/fake_shell.h"

#include <benchmark/benchmark.h>

namespace {

using namespace veloro;

void BM_PointerQueryBaseline(benchmark::State& state) {
  const auto platform = platform::make_platform();
  for (auto _ : state) benchmark::DoNotOptimize(platform->cursor_position());
}
BENCHMARK(BM_PointerQueryBaseline);

void BM_WatcherPass(benchmark::State& state) {
  const auto platform = platform::make_platform();
  shell::fake::FakeShell shell;
  const auto overlay = shell.add(shell::fake::named("overlay"));
  overlay->visible = true;
  overlay->position = {-100000, -100000};  // every region far from the pointer
  app::ClickThroughState click_through;
  std::vector<app::InteractiveRect> rects;
  for (int i = 0; i < state.range(0); ++i) rects.push_back({i * 10.0, 0, 8, 8});
  click_through.replace_rects(rects);
  app::ClickThroughWatcher watcher(click_through, *platform);
  for (auto _ : state) watcher.pass(shell);
  if (watcher.interactive()) state.SkipWithError("o overlay não deveria receber o ponteiro");
}
BENCHMARK(BM_WatcherPass)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
