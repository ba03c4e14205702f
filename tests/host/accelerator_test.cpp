#include "shell/accelerator.h"

#include <gtest/gtest.h>

namespace veloro::shell {
namespace {

TEST(Accelerator, TurnsPageAcceleratorsIntoGtkOnes) {
  const std::pair<const char*, const char*> cases[] = {
      {"CommandOrControl+Space", "<Control>space"},
      {"CommandOrControl+H", "<Control>h"},
      {"Ctrl+Shift+F12", "<Control><Shift>F12"},
      {"Alt+Enter", "<Alt>Return"},
      {"Super+1", "<Super>1"},
      {"CmdOrCtrl+Control+k", "<Control>k"},
      {"Ctrl+Hyper+K", "!modificador desconhecido no atalho: 'Hyper'"},
      {"Ctrl+", "!atalho inválido: 'Ctrl+'"},
      {"Ctrl+F99", "!tecla desconhecida no atalho: 'F99'"},
      {"", "!atalho inválido: ''"},
  };
  for (const auto& [input, expected] : cases) {
    const auto out = to_gtk_accelerator(input);
    EXPECT_EQ(out.ok() ? out.value() : "!" + out.error(), expected) << input;
  }
}

}  // namespace
}  // namespace veloro::shell
