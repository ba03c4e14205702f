#include "commands/screenshot.h"

namespace veloro::commands {

app::CommandResult capture_screenshot_mock(app::CommandContext&, const app::Args&) {
  nlohmann::ordered_json answer;
  answer["mock_note"] =
      "[MOCK] Nenhuma captura de tela real foi feita. A captura real só chega quando a feature F-104 estiver "
      "pronta, usando por exemplo uma biblioteca de captura de tela ou a chamada nativa BitBlt.";
  return answer;
}

}  // namespace veloro::commands
