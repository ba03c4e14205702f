#include "command_harness.h"
#include "log_capture.h"
#include "log_targets.h"

#include <gtest/gtest.h>

namespace veloro::commands {
namespace {

using Journal = std::vector<std::string>;

TEST(SignIn, LoginCompleteRecordsAnnouncesAndClosesTheSignInWindow) {
  testing::CommandHarness h;
  const auto login = h.shell.add(shell::fake::named("login"));
  EXPECT_EQ(h.call("is_logged_in").value(), "false");
  EXPECT_EQ(h.call("login_complete").value(), "null");
  EXPECT_EQ(h.call("is_logged_in").value(), "true");
  EXPECT_TRUE(login->closed);
  // Again, with the sign-in window gone: still announced, still fine.
  EXPECT_EQ(h.call("login_complete").value(), "null");
  EXPECT_EQ(h.shell.emitted, (std::vector<std::pair<std::string, std::string>>{{"login://complete", "null"},
                                                                                {"login://complete", "null"}}));
}

TEST(SignIn, ARefusedAnnouncementKeepsTheFlagAndTheWindow) {
  testing::CommandHarness h;
  const auto login = h.shell.add(shell::fake::named("login"));
  h.shell.emit_failure = "sem ouvintes";
  const auto answer = h.call("login_complete");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "sem ouvintes");
  EXPECT_EQ(h.call("is_logged_in").value(), "true");
  EXPECT_FALSE(login->closed);
}

TEST(SignIn, ShowOverlayShowsTheCallingWindowOnly) {
  testing::CommandHarness h;
  EXPECT_EQ(h.call("show_overlay").value(), "null");
  EXPECT_EQ(*h.shell.journal, Journal{"overlay:show"});
  h.caller->failing["show"] = "não deu";
  EXPECT_EQ(h.call("show_overlay").error(), "não deu");
}

TEST(OpenExternal, OpensOnlyHttpAddressesAndHandsThemOverWhole) {
  const std::pair<const char*, bool> cases[] = {
      {"https://www.exemplo.com.br/ajuda?a=1&b=2", true},
      {"http://", true},
      {"https://a.test/x|y;z$(id)`id`\\\\", true},
      {"https://a.test/?q=1&rm -rf", false},
      {"https://a.test/\"x", false},
      {"https://a.test/it's", false},
      {"HTTPS://a.test/", false},
      {"Http://a.test/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,x", false},
      {"ftp://a.test/", false},
      {" https://a.test/", false},
      {"https://a.test/\nx", false},
      {"", false},
  };
  for (const auto& [url, opens] : cases) {
    testing::CommandHarness h;
    const auto answer = h.call("open_external", nlohmann::json{{"url", url}}.dump());
    if (opens) {
      EXPECT_EQ(answer.value(), "null") << url;
      EXPECT_EQ(h.platform.opened, std::vector<std::string>{url}) << url;
    } else {
      EXPECT_EQ(answer.error(), "URL inválida para abertura externa") << url;
      EXPECT_TRUE(h.platform.opened.empty()) << url;
    }
  }
}

TEST(OpenExternal, PassesTheSystemsRefusalThrough) {
  testing::CommandHarness h;
  h.platform.open_failure = "Nenhum aplicativo padrão para x-scheme-handler/https";
  EXPECT_EQ(h.call("open_external", R"({"url": "https://a.test/"})").error(),
            "Nenhum aplicativo padrão para x-scheme-handler/https");
}

TEST(GroupWindow, OpensOnceKeepsTheFirstTitleAndFocusesAfterwards) {
  testing::CommandHarness h;
  EXPECT_EQ(h.call("open_group_window", R"({"grupoId": "g-1", "nome": "Vendas"})").value(), "null");
  EXPECT_EQ(h.call("open_group_window", R"({"grupoId": "g-1", "nome": "Outro"})").value(), "null");
  const auto window = h.shell.fake("grupo-g-1");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->options.title, "Vel Oro — Vendas");
  EXPECT_EQ(window->options.page.location, "grupo.html");
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(*h.shell.journal,
            (Journal{"grupo-g-1:create", "grupo-g-1:show", "grupo-g-1:set_focus", "grupo-g-1:set_focus"}));
  EXPECT_EQ(h.platform.exclusion_calls, std::vector{true});  // exclusion asked for once, at creation
}

TEST(GroupWindow, ALabelOutsideTheAllowedCharactersCreatesNothing) {
  testing::CommandHarness h;
  const auto answer = h.call("open_group_window", R"({"grupoId": "a b", "nome": "x"})");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "rótulo de janela inválido: 'grupo-a b' (são permitidos apenas letras, dígitos, \"-\", \"/\", \":\" e \"_\")");
  EXPECT_TRUE(h.shell.journal->empty());
  EXPECT_FALSE(h.call("open_group_window", R"({"grupoId": 7, "nome": "x"})").ok());
}

TEST(GroupWindow, AnIdTooLongForALabelCreatesNothingAndIsNotQuotedWhole) {
  testing::CommandHarness h;
  const std::string id(1 << 20, 'a');
  const auto answer = h.call("open_group_window", nlohmann::json{{"grupoId", id}, {"nome", "x"}}.dump());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "rótulo de janela inválido: 'grupo-" + std::string(34, 'a') +
                                "…' tem mais de 128 caracteres");
  EXPECT_TRUE(h.shell.journal->empty());
  EXPECT_TRUE(h.call("open_group_window", nlohmann::json{{"grupoId", std::string(122, 'a')}, {"nome", "x"}}.dump()).ok());
}

TEST(GroupWindow, ARefusedBuildIsTheAnswer) {
  testing::CommandHarness h;
  h.shell.create_failure = "sem janelas";
  EXPECT_EQ(h.call("open_group_window", R"({"grupoId": "y", "nome": "Y"})").error(), "sem janelas");
}

TEST(Checkout, TheWindowLoadsTheAddressAsTheRuleParsedIt) {
  // The text a page hands over and the address the rule judged after parsing
  // it; only the latter may reach the browser engine.
  const std::pair<const char*, const char*> cases[] = {
      {"  HTTPS://WWW.VELORO.APP:443/a/../creditos?v=ç#topo\n", "https://www.veloro.app/creditos?v=%C3%A7#topo"},
      {"https:\\\\vel%6Fro.app\\pagar", "https://veloro.app/pagar"},
      {"https://checkout.stripe.com\t/c/pay", "https://checkout.stripe.com/c/pay"},
      {"http://0x7f.1:1420/checkout.html", "http://127.0.0.1:1420/checkout.html"},
  };
  for (const auto& [text, loaded] : cases) {
    testing::CommandHarness h;
    const nlohmann::json first{{"url", text}};
    ASSERT_EQ(h.call("open_checkout_window", first.dump()).value(), "\"unsupported\"") << text;
    const auto window = h.shell.fake("checkout");
    EXPECT_EQ(window->options.page.location, loaded) << text;
    // The window already open is navigated to the same form.
    ASSERT_TRUE(h.call("open_checkout_window", first.dump()).ok());
    EXPECT_EQ(window->url, loaded) << text;
  }
}

TEST(Checkout, AnOpenWindowWhoseExclusionCannotBeAttemptedFailsTheCommandAndSaysSo) {
  audio_capture::testing::LogCapture log(log_target::host);
  testing::CommandHarness h;
  const auto window = h.shell.add(shell::fake::named("checkout"));
  window->failing["native_handle"] = "sem handle";
  EXPECT_EQ(h.call("open_checkout_window", R"({"url": "https://veloro.app/pagar"})").error(),
            "falha ao obter HWND do overlay: sem handle");
  EXPECT_EQ(*h.shell.journal, (Journal{"checkout:navigate https://veloro.app/pagar"}));
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "stealth falhou na janela 'checkout': falha ao obter HWND do overlay: sem handle");
}

TEST(Dictation, StartsVoiceTypingAndAnswersTheSystemsRefusal) {
  testing::CommandHarness h;
  EXPECT_EQ(h.call("start_windows_dictation").value(), "null");
  h.platform.voice_typing_failure = "SendInput não enviou a sequência Win+H completa";
  EXPECT_EQ(h.call("start_windows_dictation").error(), "SendInput não enviou a sequência Win+H completa");
  EXPECT_EQ(h.platform.voice_typing_starts, 2);
}

TEST(Screenshot, AnswersTheFixedNotice) {
  testing::CommandHarness h;
  const auto note = nlohmann::json::parse(h.call("capture_screenshot_mock").value());
  ASSERT_EQ(note.size(), 1u);
  EXPECT_TRUE(note["mock_note"].get<std::string>().starts_with("[MOCK] Nenhuma captura de tela real foi feita. "));
}

}  // namespace
}  // namespace veloro::commands
