#include "app/config.h"
#include "app/content_security_policy.h"
#include "shell/page_request.h"

#include <gtest/gtest.h>

namespace veloro {
namespace {

TEST(ContentSecurityPolicy, ListsTheDirectivesAndOriginsInOrderWithLocalServersOnlyForDevelopment) {
  const app::PolicyHosts hosts{"exemplo.com.br", "api.exemplo.com.br", "api-hml.exemplo.com.br",
                               "wss://stt.exemplo.net/v1/listen", "https://api.exemplo.com.br/v1"};
  const std::string head =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; "
      "connect-src 'self' https://www.exemplo.com.br wss://www.exemplo.com.br https://exemplo.com.br "
      "wss://exemplo.com.br https://api.exemplo.com.br https://api-hml.exemplo.com.br wss://stt.exemplo.net";
  const std::string tail = "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  EXPECT_EQ(app::content_security_policy(hosts, false), head + tail);
  EXPECT_EQ(app::content_security_policy(hosts, true),
            head + " http://localhost:* ws://localhost:* http://127.0.0.1:* ws://127.0.0.1:*" + tail);
  // The tests' build of the host is a production one.
  EXPECT_EQ(app::build_config().content_security_policy.find("localhost"), std::string::npos);
}

TEST(ContentSecurityPolicy, LetsABuildAgainstTheGatewayOnThisMachineReachExactlyThatGatewayAndSpeechStream) {
  const app::PolicyHosts hosts{"exemplo.com.br", "api.exemplo.com.br", "api-hml.exemplo.com.br",
                               "ws://127.0.0.1:8788/v1/listen", "http://127.0.0.1:8787/v1"};
  const std::string policy = app::content_security_policy(hosts, false);
  EXPECT_NE(policy.find("https://api-hml.exemplo.com.br ws://127.0.0.1:8788 http://127.0.0.1:8787; "), std::string::npos)
      << policy;
  EXPECT_EQ(policy.find("127.0.0.1:*"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("wss://127.0.0.1"), std::string::npos) << policy;
}

TEST(Config, DefinesTheThreeStartUpWindows) {
  const shell::Config config = app::build_config();
  ASSERT_EQ(config.windows.size(), 3u);
  const auto& login = config.windows[0];
  const auto& overlay = config.windows[1];
  const auto& grupos = config.windows[2];
  EXPECT_EQ(login.label, "login");
  EXPECT_EQ(login.page.location, "login.html");
  EXPECT_EQ(login.title, "Entrar no Veloro");
  EXPECT_TRUE(login.visible && login.transparent && !login.decorations && !login.resizable);
  EXPECT_EQ(overlay.label, "overlay");
  EXPECT_EQ(overlay.page.location, "index.html");
  EXPECT_EQ(overlay.title, "Veloro");
  EXPECT_TRUE(!overlay.visible && overlay.always_on_top && overlay.skip_taskbar && !overlay.focused);
  ASSERT_TRUE(overlay.position);
  EXPECT_EQ(overlay.position->x, 40);
  EXPECT_EQ(grupos.label, "grupos");
  EXPECT_EQ(grupos.title, "Vel Oro — Grupos de abas");
  EXPECT_TRUE(!grupos.visible && grupos.resizable && grupos.decorations);
  ASSERT_TRUE(grupos.min_size);
  EXPECT_EQ(grupos.min_size->width, 340);
  EXPECT_EQ(config.identity.identifier, "com.veloro.desktop");
  EXPECT_EQ(config.identity.version, "0.1.0");
}

TEST(Capability, CoversTheApplicationWindowsOnlyAndGrantsWhatItNames) {
  const shell::Capability cap = app::build_config().capability;
  EXPECT_EQ(cap.identifier, "veloro-desktop");
  for (const char* label : {"overlay", "login", "grupos", "grupo-42", "grupo-"}) EXPECT_TRUE(cap.covers(label)) << label;
  for (const char* label : {"checkout", "grupo", "overlay2", "Overlay", ""}) EXPECT_FALSE(cap.covers(label)) << label;
  for (auto perm : {shell::permission::event_listen, shell::permission::window_show, shell::permission::window_hide,
                    shell::permission::window_minimize, shell::permission::window_close,
                    shell::permission::shortcut_register, shell::permission::shortcut_unregister}) {
    EXPECT_TRUE(cap.allows(perm)) << perm;
  }
  EXPECT_FALSE(cap.allows("core:window:set-position"));
}

TEST(Bridge, LetsInOnlyCapabilityWindowsShowingTheApplicationsOwnPages) {
  const shell::Capability cap = app::build_config().capability;
  const auto invoke = shell::parse_page_request(R"({"kind":"invoke","command":"get_stealth_state"})").value();
  struct Case {
    const char* label;
    const char* uri;
    bool admitted;
  };
  const Case cases[] = {
      {"overlay", "veloro://app/index.html", true},
      {"grupo-7", "veloro://app/grupo.html?x=1", true},
      {"checkout", "veloro://app/index.html", false},
      {"checkout", "https://checkout.exemplo.com/pay", false},
      {"overlay", "https://evil.test/", false},
      {"overlay", "veloro://application/index.html", false},
      {"overlay", "veloro://app", false},
      {"login", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::admit(cap, c.label, c.uri, "veloro://app", invoke).ok(), c.admitted) << c.label << " " << c.uri;
  }
  const auto refused = shell::admit(cap, "checkout", "https://x.test/", "veloro://app", invoke);
  EXPECT_EQ(refused.error(), "chamada recusada: a janela 'checkout' não pode chamar o host");
}

TEST(Bridge, ReadsEachKindOfMessageAndRefusesMalformedOnes) {
  const shell::Capability cap = app::build_config().capability;
  const auto page = "veloro://app/index.html";
  const auto admitted = [&](const char* message) {
    const auto request = shell::parse_page_request(message);
    if (!request) return "malformed: " + request.error();
    const auto s = shell::admit(cap, "overlay", page, "veloro://app", request.value());
    return s ? std::string("ok") : s.error();
  };
  EXPECT_EQ(admitted(R"({"kind":"invoke","command":"x","args":{"a":1}})"), "ok");
  EXPECT_EQ(admitted(R"({"kind":"listen","event":"audio://frame"})"), "ok");
  EXPECT_EQ(admitted(R"({"kind":"window","op":"minimize"})"), "ok");
  EXPECT_EQ(admitted(R"({"kind":"shortcut-register","accelerator":"CommandOrControl+H"})"), "ok");
  EXPECT_EQ(admitted(R"({"kind":"window","op":"set_position"})"), "operação de janela desconhecida: 'set_position'");
  EXPECT_EQ(admitted(R"({"kind":"invoke"})"), "malformed: mensagem da ponte inválida: falta \"command\"");
  EXPECT_EQ(admitted(R"({"kind":"eval","code":"1"})"), "malformed: mensagem da ponte inválida: tipo 'eval' desconhecido");
  EXPECT_EQ(admitted("not json"), "malformed: mensagem da ponte inválida");
}

// A message nested as deep as the stack allows, or larger than a page ever
// sends, is refused with its reason before anything is built from it.
TEST(Bridge, RefusesMessagesTooDeepOrTooLargeBeforeParsingThem) {
  const auto nested = [](std::size_t levels, const std::string& inner = "1") {
    return R"({"kind":"invoke","command":"is_logged_in","args":{"a":)" + std::string(levels - 2, '[') + inner +
           std::string(levels - 2, ']') + "}}";
  };
  EXPECT_TRUE(shell::parse_page_request(nested(shell::max_message_depth)).ok());
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(shell::parse_page_request(nested(3, std::string(1, '"').append(100, '[').append("\\\"{\""))).ok());
  const std::string deep_error = "mensagem da ponte recusada: aninhada em mais de 32 níveis";
  EXPECT_EQ(shell::parse_page_request(nested(shell::max_message_depth + 1)).error(), deep_error);
  EXPECT_EQ(shell::parse_page_request(nested(200000)).error(), deep_error);

  std::string large = R"({"kind":"invoke","command":"x","args":{"s":")";
  large.append(shell::max_message_bytes - large.size() - 3, 'x').append("\"}}");
  ASSERT_EQ(large.size(), shell::max_message_bytes);
  EXPECT_TRUE(shell::parse_page_request(large).ok());
  large.insert(large.end() - 3, 'x');
  EXPECT_EQ(shell::parse_page_request(large).error(),
            "mensagem da ponte recusada: 4194305 bytes, acima do limite de 4194304");

  const std::string long_name = R"({"kind":"listen","event":")" + std::string(257, 'e') + R"("})";
  EXPECT_EQ(shell::parse_page_request(long_name).error(),
            "mensagem da ponte inválida: \"event\" com mais de 256 bytes");
  const std::string long_kind = R"({"kind":")" + std::string(1000, 'k') + R"("})";
  EXPECT_EQ(shell::parse_page_request(long_kind).error(),
            "mensagem da ponte inválida: tipo '" + std::string(40, 'k') + "…' desconhecido");
  // Cut on a character, never inside one: "é" is two bytes.
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "é";
  std::string twenty;
  for (int i = 0; i < 19; ++i) twenty += "é";
  EXPECT_EQ(shell::parse_page_request(R"({"kind":"x)" + accents + R"("})").error(),
            "mensagem da ponte inválida: tipo 'x" + twenty + "…' desconhecido");
}

}  // namespace
}  // namespace veloro
