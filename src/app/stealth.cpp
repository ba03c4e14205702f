#include "app/stealth.h"

#include "log_targets.h"

namespace veloro::app {
namespace {

StealthState to_state(platform::CaptureExclusion exclusion) {
  switch (exclusion) {
    case platform::CaptureExclusion::excluded:
      return StealthState::excluded;
    case platform::CaptureExclusion::degraded:
      return StealthState::degraded;
    case platform::CaptureExclusion::unsupported:
      break;
  }
  return StealthState::unsupported;
}

}  // namespace

Result<StealthState> apply_stealth(platform::Platform& platform, const shell::Window& window, bool enabled) {
  const auto handle = window.native_handle();
  if (!handle) return fail("falha ao obter HWND do overlay: " + handle.error());
  if (!enabled) {
    platform.allow_capture(handle.value());
    return StealthState::unsupported;
  }
  return to_state(platform.exclude_from_capture(handle.value()));
}

void log_stealth_outcome(const std::string& label, const Result<StealthState>& outcome) {
  if (!outcome) {
    host_log().warn("stealth falhou na janela '{}': {}", label, outcome.error());
    return;
  }
  switch (outcome.value()) {
    case StealthState::excluded:
      host_log().info("stealth aplicado na janela '{}'", label);
      return;
    case StealthState::degraded:
      host_log().warn("stealth degradado na janela '{}': ela aparece como um retângulo vazio em capturas de tela",
                    label);
      return;
    case StealthState::unsupported:
      host_log().warn("exclusão de captura indisponível neste sistema: a janela '{}' aparece em capturas de tela, "
                    "gravações e compartilhamentos de tela",
                    label);
      return;
  }
}

}  // namespace veloro::app
