// The URL parser against the web-platform-tests URL suite: every case without
// a base whose scheme is special must get the same failure verdict and the
// same parts (scheme, credentials, host, port, path, query, fragment) as a
// browser.
#include "url/whatwg_url.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cctype>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

using veloro::url::parse;
using veloro::url::serialize;

// libidn2 checks the labels against IDNA2008's permitted code points after
// the UTS #46 mapping, so symbols that UTS #46 allows (U+2603 SNOWMAN here,
// emoji in general) fail where a browser gives "xn--n3h". The parser is
// stricter than a browser on these hosts, never more lenient.
#ifndef _WIN32
const std::set<std::string> kFailsWhereBrowsersAccept = {"ftp://%e2%98%83", "https://%e2%98%83"};
#else
// Windows converts with its own IdnToAscii, which accepts the snowman.
const std::set<std::string> kFailsWhereBrowsersAccept;

// Wine's IdnToAscii is IDNA2003: transitional (ß becomes "ss") and it passes
// "xn--" labels through without decoding them. Windows' own must be checked
// against the whole suite on Windows (docs/windows-shell.md); under Wine these
// cases are skipped, and only under Wine.
const std::set<std::string> kWineIdnaDiffers = {
    "http://a.b.c.xn--pokxncvks", "http://10.0.0.xn--pokxncvks", "http://a.b.c.XN--pokxncvks",
    "http://a.b.c.Xn--pokxncvks", "http://10.0.0.XN--pokxncvks", "http://10.0.0.xN--pokxncvks",
    "https://fa\xC3\x9F.ExAmPlE/", "file://xn--/p", "https://xn--/",
};

bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
#endif

// Non-printable and non-ASCII bytes shown as escapes, so that a failing input
// with a tab or a zero-width character can be read in the test log.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string scheme_of(std::string_view input) {
  const auto begin =
      input.find_first_not_of(std::string_view("\0\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f\x10\x11\x12"
                                               "\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f ",
                                               33));
  std::string scheme;
  for (std::size_t i = begin; i < input.size() && input[i] != ':'; ++i) {
    const char c = input[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme;
}

std::vector<nlohmann::json> special_cases_without_base() {
  std::ifstream file(VELORO_URLTESTDATA);
  const auto all = nlohmann::json::parse(file);
  std::vector<nlohmann::json> cases;
  for (const auto& entry : all) {
    if (!entry.is_object()) continue;  // section comments
    const auto& base = entry["base"];
    if (!base.is_null() && base != "about:blank") continue;
    if (veloro::url::is_special_scheme(scheme_of(entry["input"].get<std::string>()))) cases.push_back(entry);
  }
  return cases;
}

TEST(WhatwgUrl, AgreesWithWebPlatformTests) {
  const auto cases = special_cases_without_base();
  // A broken path or filter must not pass by checking nothing.
  ASSERT_GT(cases.size(), 300u);
  int passed = 0;
  for (const auto& c : cases) {
    const auto input = c["input"].get<std::string>();
#ifdef _WIN32
    if (under_wine() && kWineIdnaDiffers.contains(input)) continue;
#endif
    const auto url = parse(input);
    if (kFailsWhereBrowsersAccept.contains(input)) {
      EXPECT_FALSE(url) << "now parses, drop it from the known differences: " << printable(input);
      continue;
    }
    const bool should_fail = c.value("failure", false);
    std::string mismatch;
    if (should_fail != !url) {
      mismatch = should_fail ? "parsed, expected failure" : "failed, expected " + c["href"].get<std::string>();
    } else if (url) {
      const std::string protocol = url->scheme + ":";
      const std::string hostname = url->host.value_or("");
      const std::string port = url->port ? std::to_string(*url->port) : "";
      if (protocol != c["protocol"]) mismatch += " protocol " + protocol + " != " + c["protocol"].get<std::string>();
      if (hostname != c["hostname"]) mismatch += " hostname " + hostname + " != " + c["hostname"].get<std::string>();
      if (port != c["port"]) mismatch += " port " + port + " != " + c["port"].get<std::string>();
      if (url->path != c["pathname"]) mismatch += " path " + url->path + " != " + c["pathname"].get<std::string>();
      const std::string search = url->query && !url->query->empty() ? "?" + *url->query : "";
      if (search != c["search"]) mismatch += " search " + search + " != " + c["search"].get<std::string>();
      const std::string hash = url->fragment && !url->fragment->empty() ? "#" + *url->fragment : "";
      if (hash != c["hash"]) mismatch += " hash " + hash + " != " + c["hash"].get<std::string>();
      if (url->username != c["username"] || url->password != c["password"])
        mismatch += " credentials " + url->username + ":" + url->password;
      if (const std::string href = serialize(*url); href != c["href"])
        mismatch += " href " + href + " != " + c["href"].get<std::string>();
    }
    if (mismatch.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input \"" << printable(input) << "\": " << printable(mismatch);
    }
  }
  std::printf("web-platform-tests URL cases: %d of %zu agree, %zu known to differ\n", passed, cases.size(),
              kFailsWhereBrowsersAccept.size());
}

}  // namespace
