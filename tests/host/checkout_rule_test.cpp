// The checkout address rule as an attacker would probe it. Each case states
// what the parsed URL is, because the verdict follows from the scheme and host
// a browser would use, not from how the text looks.
#include "url/checkout_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veloro::url::check_checkout_url;

constexpr std::string_view kCheckoutHost = "checkout.pay.test";
constexpr std::string_view kProductDomain = "veloro.app";

enum class Verdict { allowed, invalid, not_allowed };

std::ostream& operator<<(std::ostream& out, Verdict verdict) {
  switch (verdict) {
    case Verdict::allowed:
      return out << "allowed";
    case Verdict::invalid:
      return out << "invalid";
    case Verdict::not_allowed:
      return out << "not allowed";
  }
  return out;
}

Verdict verdict_of(std::string_view text) {
  const auto status = check_checkout_url(text, kCheckoutHost, kProductDomain);
  if (status.ok()) return Verdict::allowed;
  if (status.error() == "URL de checkout inválida") return Verdict::invalid;
  EXPECT_EQ(status.error(), "URL não permitida para a janela de checkout");
  return Verdict::not_allowed;
}

struct Case {
  std::string input;
  Verdict expected;
  std::string_view why;
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Megabyte inputs are cut short in failure messages.
std::string shown(const std::string& input) {
  constexpr std::size_t kShown = 120;
  if (input.size() <= kShown) return input;
  return input.substr(0, kShown) + "... (" + std::to_string(input.size()) + " bytes)";
}

void expect_verdicts(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(verdict_of(c.input), c.expected) << "input: " << shown(c.input) << "\n  " << c.why;
  }
}

TEST(CheckoutRule, AllowsTheCheckoutHostTheProductAndTheLocalMachine) {
  expect_verdicts({
      {"https://checkout.pay.test/c/pay/cs_123?x=1#frag", Verdict::allowed, "the payment provider's host"},
      {"https://veloro.app/creditos", Verdict::allowed, "the product domain itself"},
      {"https://www.veloro.app/creditos", Verdict::allowed, "a subdomain of the product"},
      {"https://veloro.app:8443/", Verdict::allowed, "the port is not examined"},
      {"HTTPS://VELORO.APP/", Verdict::allowed, "scheme and host are lower-cased by the parser"},
      {"  https://veloro.app/\n", Verdict::allowed, "leading and trailing spaces and newlines are stripped"},
      {"https:\\\\veloro.app\\creditos", Verdict::allowed, "backslashes are slashes in https URLs"},
      {"https://vel%6Fro.app/", Verdict::allowed, "the host is percent-decoded to veloro.app"},
      {"https://\xEF\xBD\x96\xEF\xBD\x85loro.app/", Verdict::allowed, "fullwidth letters map to veloro.app"},
      {"https://pay.host@veloro.app/", Verdict::allowed, "credentials do not change the host veloro.app"},
      {"https://veloro.app/$(reboot);a|b&c`id`'\"", Verdict::allowed, "the path is not examined and runs nowhere"},
      {"https://localhost/", Verdict::allowed, "https on the local machine"},
      {"http://localhost:1420/checkout", Verdict::allowed, "http on localhost with a port"},
      {"http://127.0.0.1:8080/", Verdict::allowed, "http on the loopback address with a port"},
      {"http://LOC%61LHOST/", Verdict::allowed, "decodes and lower-cases to localhost"},
  });
}

TEST(CheckoutRule, JudgesLoopbackSpellingsByTheParsedAddress) {
  expect_verdicts({
      {"http://0x7f.1/", Verdict::allowed, "hex and short form: 127.0.0.1"},
      {"http://0177.0.0.01/", Verdict::allowed, "octal parts: 127.0.0.1"},
      {"http://2130706433/", Verdict::allowed, "one decimal number: 127.0.0.1"},
      {"http://127.1/", Verdict::allowed, "two parts: 127.0.0.1"},
      {"http://0x7F000001./", Verdict::allowed, "one hex number with a trailing dot: 127.0.0.1"},
      {"http://127.0.0.2/", Verdict::not_allowed, "another loopback address is not on the list"},
      {"http://[::1]/", Verdict::not_allowed, "the IPv6 loopback is not on the list"},
      {"http://[::ffff:127.0.0.1]/", Verdict::not_allowed, "host [::ffff:7f00:1]"},
      {"http://0x7f.0x100/", Verdict::not_allowed, "the last part fills three bytes: 127.0.1.0"},
      {"http://0x100.0.0.1/", Verdict::invalid, "a part before the last is above 255"},
      {"http://127.0.0.0x100/", Verdict::invalid, "the last of four parts is above 255"},
      {"http://1.2.3.4.5/", Verdict::invalid, "a host ending in a number must be IPv4: five parts are not"},
      {"http://127.0.0.1.veloro.app/", Verdict::not_allowed, "a name, not an address, and http"},
  });
}

TEST(CheckoutRule, RefusesHostsDisguisedAsAllowedOnes) {
  expect_verdicts({
      {"https://checkout.pay.test@evil.test/", Verdict::not_allowed, "credentials: the host is evil.test"},
      {"https://veloro.app:pw@evil.test/", Verdict::not_allowed, "credentials with a password: evil.test"},
      {"https://a@veloro.app@evil.test/", Verdict::not_allowed, "the last @ ends the credentials: evil.test"},
      {"https://veloro.app%2F@evil.test/", Verdict::not_allowed, "an encoded slash stays in the credentials"},
      {"https://evil.test\\@veloro.app/", Verdict::not_allowed, "the backslash ends the host evil.test"},
      {"https://evil.test#@veloro.app/", Verdict::not_allowed, "the fragment starts before the @"},
      {"https://evil.test/?next=veloro.app", Verdict::not_allowed, "the product only in the query"},
      {"https://evil.test/veloro.app", Verdict::not_allowed, "the product only in the path"},
      {"https://veloro.app.evil.test/", Verdict::not_allowed, "the product as a prefix of another domain"},
      {"https://evilveloro.app/", Verdict::not_allowed, "ends with the product's name but not with .veloro.app"},
      {"https://veloro.app./", Verdict::not_allowed, "the trailing dot makes another host name"},
      {"https://vel\xD0\xBEro.app/", Verdict::not_allowed, "a Cyrillic o: the host is xn--velro-lye.app"},
      {"https://veloro.app&evil.test/", Verdict::not_allowed, "& is part of the host name"},
      {"https://veloro.app;evil.test/", Verdict::not_allowed, "; is part of the host name"},
      {"https://\"veloro.app\"/", Verdict::not_allowed, "double quotes are part of the host name"},
      {"https://'veloro.app'/", Verdict::not_allowed, "apostrophes are part of the host name"},
      {"https://$(id).evil.test/", Verdict::not_allowed, "$( ) are part of the host name"},
      {"https://veloro app/", Verdict::invalid, "a space is forbidden in a host"},
      {"https://evil.test|veloro.app/", Verdict::invalid, "| is forbidden in a host"},
      {"https://evil.test%2Fveloro.app/", Verdict::invalid, "a decoded slash is forbidden in a host"},
      {"http://localhost%00.evil.test/", Verdict::invalid, "a decoded NUL is forbidden in a host"},
  });
}

TEST(CheckoutRule, RefusesOtherSchemes) {
  expect_verdicts({
      {"http://veloro.app/creditos", Verdict::not_allowed, "the product only over https"},
      {"http://checkout.pay.test/", Verdict::not_allowed, "the provider only over https"},
      {"wss://veloro.app/", Verdict::not_allowed, "wss is not https"},
      {"ftp://127.0.0.1/", Verdict::not_allowed, "ftp is not http"},
      {"javascript:alert(1)", Verdict::not_allowed, "parses, with no host"},
      {"javascript://veloro.app/%0Aalert(1)", Verdict::not_allowed, "host veloro.app, but not https"},
      {"JaVaScRiPt:alert(1)", Verdict::not_allowed, "the scheme is lower-cased to javascript"},
      {"file:///etc/passwd", Verdict::not_allowed, "file with an empty host"},
      {"file://localhost/etc/passwd", Verdict::not_allowed, "file's localhost is the empty host"},
      {"data:text/html,<script>alert(1)</script>", Verdict::not_allowed, "data has no host"},
      {"https://veloro.app:99999/", Verdict::invalid, "the port is above 65535"},
      {"https://veloro.app:443abc/", Verdict::invalid, "the port is not all digits"},
      {"", Verdict::invalid, "empty"},
      {"veloro.app/creditos", Verdict::invalid, "no scheme and no base"},
      {"https://", Verdict::invalid, "no host"},
      {"https://user@/", Verdict::invalid, "credentials and no host"},
  });
}

// Megabyte inputs of the shapes that make a careless parser quadratic; a
// quadratic one would run for minutes here.
TEST(CheckoutRule, HandlesMegabyteInputs) {
  constexpr std::size_t kMegabyte = 1 << 20;
  expect_verdicts({
      {"https://veloro.app/" + std::string(kMegabyte, 'a'), Verdict::allowed, "a long path"},
      {"https://veloro.app/" + std::string(kMegabyte, '.') + "?" + std::string(kMegabyte, '#'), Verdict::allowed,
       "a long path, query and fragment"},
      {"https://veloro.app/" + repeated("a/../", kMegabyte / 5), Verdict::allowed, "many .. segments"},
      {"https://" + repeated("a@", kMegabyte / 2) + "evil.test/", Verdict::not_allowed,
       "many @: the host is evil.test"},
      {"https://" + std::string(kMegabyte, '@') + "evil.test/", Verdict::not_allowed, "many @: the host is evil.test"},
      {"https://" + std::string(kMegabyte, ':') + "@veloro.app/", Verdict::allowed, "a long password"},
      {"https:" + std::string(kMegabyte, '\\') + "veloro.app/", Verdict::allowed, "many backslashes before the host"},
      {"https://" + std::string(kMegabyte, 'a') + ".veloro.app/", Verdict::allowed, "a megabyte subdomain"},
      {"https://" + std::string(kMegabyte, '\t') + "veloro.app/", Verdict::allowed, "tabs are removed anywhere"},
      {"http://0" + std::string(kMegabyte, '0') + "177.1/", Verdict::allowed,
       "octal with a megabyte of zeros: 127.0.0.1"},
      {"http://" + std::string(kMegabyte, '1') + "/", Verdict::invalid, "a decimal IPv4 address that overflows"},
      {"http://[" + std::string(kMegabyte, ':') + "]/", Verdict::invalid, "a long invalid IPv6 address"},
      {"https://veloro.app:" + std::string(kMegabyte, '0') + "443/", Verdict::allowed, "leading zeros in the port"},
      {"https://" + std::string(kMegabyte, '\xC3') + "/", Verdict::invalid, "a megabyte of broken UTF-8 in the host"},
  });
}

}  // namespace
