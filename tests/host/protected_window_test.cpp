#include "app/protected_window.h"
#include "fake_platform.h"
#include "log_capture.h"
#include "log_targets.h"
#include "shell/fake/fake_shell.h"

#include <gtest/gtest.h>

namespace veloro::app {
namespace {

using platform::CaptureExclusion;
using Journal = std::vector<std::string>;

// As the commands build them: hidden.
shell::WindowOptions hidden(std::string label) {
  auto options = shell::fake::named(std::move(label));
  options.visible = false;
  return options;
}

// Every window a command opens is excluded before it is shown, and what
// exclusion did is logged the same way for each of them.
TEST(ShowProtected, ExcludesBeforeShowingAndLogsWhatExclusionDid) {
  struct Case {
    const char* name;
    CaptureExclusion exclusion;
    bool handle_missing;
    IfNotExcluded policy;
    bool ok;
    std::optional<StealthState> state;
    bool shown;
    spdlog::level::level_enum level;
    std::string record;
  };
  const std::string seen = "exclusão de captura indisponível neste sistema: a janela 'w' aparece em capturas de tela, "
                           "gravações e compartilhamentos de tela";
  const std::string failed = "stealth falhou na janela 'w': falha ao obter HWND do overlay: sem handle";
  const Case cases[] = {
      {"excluded", CaptureExclusion::excluded, false, IfNotExcluded::stay_hidden, true, StealthState::excluded, true,
       spdlog::level::info, "stealth aplicado na janela 'w'"},
      {"degraded", CaptureExclusion::degraded, false, IfNotExcluded::stay_hidden, true, StealthState::degraded, true,
       spdlog::level::warn,
       "stealth degradado na janela 'w': ela aparece como um retângulo vazio em capturas de tela"},
      // Refused by the system is an outcome, not a failure: the window is shown.
      {"unsupported", CaptureExclusion::unsupported, false, IfNotExcluded::stay_hidden, true,
       StealthState::unsupported, true, spdlog::level::warn, seen},
      {"no handle, stays hidden", CaptureExclusion::excluded, true, IfNotExcluded::stay_hidden, false, std::nullopt,
       false, spdlog::level::warn, failed},
      {"no handle, shown", CaptureExclusion::excluded, true, IfNotExcluded::show, true, std::nullopt, true,
       spdlog::level::warn, failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    audio_capture::testing::LogCapture log(log_target::host);
    testing::FakePlatform platform;
    platform.exclusion = c.exclusion;
    shell::fake::FakeShell shell;
    const auto window = shell.add(hidden("w"));
    if (c.handle_missing) window->failing["native_handle"] = "sem handle";

    const auto shown = show_protected(platform, *window, c.policy);
    ASSERT_EQ(shown.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(shown.value(), c.state);
    } else {
      EXPECT_EQ(shown.error(), "falha ao obter HWND do overlay: sem handle");
    }
    EXPECT_EQ(window->visible, c.shown);
    EXPECT_EQ(*shell.journal, (c.shown ? Journal{"w:show", "w:set_focus"} : Journal{}));
    EXPECT_EQ(platform.exclusion_calls.size(), c.handle_missing ? 0u : 1u);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, c.level);
    EXPECT_EQ(records[0].text, c.record);
  }
}

TEST(ShowProtected, AnswersARefusedShowAndIgnoresARefusedFocus) {
  testing::FakePlatform platform;
  platform.exclusion = CaptureExclusion::excluded;
  shell::fake::FakeShell shell;
  const auto window = shell.add(hidden("w"));
  window->failing["set_focus"] = "foco negado";
  EXPECT_EQ(show_protected(platform, *window, IfNotExcluded::stay_hidden).value(), StealthState::excluded);
  window->failing["show"] = "janela indisponível";
  for (auto policy : {IfNotExcluded::stay_hidden, IfNotExcluded::show}) {
    EXPECT_EQ(show_protected(platform, *window, policy).error(), "janela indisponível");
  }
}

}  // namespace
}  // namespace veloro::app
