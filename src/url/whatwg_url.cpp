#include "url/whatwg_url.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "url/host.h"
#include "url/percent_encoding.h"

namespace veloro::url {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 6> kSpecialSchemes{
    {{"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

int default_port(std::string_view scheme) {
  for (const auto& [name, port] : kSpecialSchemes) {
    if (name == scheme) return port;
  }
  return -1;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_scheme_char(char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines
// anywhere: an address pasted across lines still means the same URL.
std::string strip_input(std::string_view text) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(out),
               [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  return out;
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

class Parser {
 public:
  explicit Parser(std::string_view text) : input_(strip_input(text)) {}

  std::optional<Url> run() {
    if (input_.empty() || !is_ascii_alpha(input_[0])) return std::nullopt;
    std::size_t colon = 1;
    while (colon < input_.size() && is_scheme_char(input_[colon])) ++colon;
    // Without a base, text with no scheme is not a URL.
    if (colon == input_.size() || input_[colon] != ':') return std::nullopt;
    std::transform(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(colon), std::back_inserter(url_.scheme),
                   ascii_lower);
    special_ = is_special_scheme(url_.scheme);
    pos_ = colon + 1;

    if (url_.scheme == "file") {
      if (!parse_file()) return std::nullopt;
    } else if (special_) {
      // Any run of slashes and backslashes leads to the authority.
      while (pos_ < input_.size() && is_slash(input_[pos_])) ++pos_;
      if (!parse_authority()) return std::nullopt;
      parse_path_start();
    } else if (starts_with("//")) {
      pos_ += 2;
      if (!parse_authority()) return std::nullopt;
      parse_path_start();
    } else if (starts_with("/")) {
      ++pos_;
      parse_path();
    } else {
      parse_opaque_path();
    }
    return std::move(url_);
  }

 private:
  bool starts_with(std::string_view prefix) const { return std::string_view(input_).substr(pos_).starts_with(prefix); }
  bool is_slash(char c) const { return c == '/' || (special_ && c == '\\'); }
  bool at_end() const { return pos_ == input_.size(); }
  std::size_t find_path_end(std::size_t from) const {
    while (from < input_.size() && !is_slash(input_[from]) && input_[from] != '?' && input_[from] != '#') ++from;
    return from;
  }

  // From the first character after the slashes to the path, query or
  // fragment: credentials up to the last "@", then host and port.
  bool parse_authority() {
    const std::size_t end = find_path_end(pos_);
    std::string_view authority = std::string_view(input_).substr(pos_, end - pos_);
    pos_ = end;
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      const std::size_t colon = userinfo.find(':');
      append_percent_encoded(url_.username, userinfo.substr(0, colon), EncodeSet::userinfo);
      if (colon != std::string_view::npos)
        append_percent_encoded(url_.password, userinfo.substr(colon + 1), EncodeSet::userinfo);
      authority.remove_prefix(at + 1);
      if (authority.empty()) return false;
    }
    // A colon inside brackets belongs to an IPv6 address, not to the port.
    std::size_t port_colon = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size() && port_colon == std::string_view::npos; ++i) {
      if (authority[i] == '[')
        in_brackets = true;
      else if (authority[i] == ']')
        in_brackets = false;
      else if (authority[i] == ':' && !in_brackets)
        port_colon = i;
    }
    const std::string_view host_text = authority.substr(0, port_colon);
    if (host_text.empty() && (special_ || port_colon != std::string_view::npos)) return false;
    url_.host = parse_host(host_text, special_);
    if (!url_.host) return false;
    return port_colon == std::string_view::npos || parse_port(authority.substr(port_colon + 1));
  }

  bool parse_port(std::string_view digits) {
    if (!std::all_of(digits.begin(), digits.end(), is_ascii_digit)) return false;
    if (digits.empty()) return true;
    long value = 0;
    for (char c : digits) {
      value = value * 10 + (c - '0');
      if (value > 65535) return false;
    }
    if (value != default_port(url_.scheme)) url_.port = static_cast<std::uint16_t>(value);
    return true;
  }

  bool parse_file() {
    url_.host = "";
    if (at_end() || !is_slash(input_[pos_])) {
      parse_path();
      return true;
    }
    ++pos_;
    if (at_end() || !is_slash(input_[pos_])) {
      parse_path();
      return true;
    }
    ++pos_;
    const std::size_t end = find_path_end(pos_);
    const std::string_view host_text = std::string_view(input_).substr(pos_, end - pos_);
    // "file://c:/x" names a drive, not a host.
    if (is_windows_drive_letter(host_text)) {
      parse_path();
      return true;
    }
    if (!host_text.empty()) {
      url_.host = parse_host(host_text, true);
      if (!url_.host) return false;
      if (*url_.host == "localhost") url_.host = "";
    }
    pos_ = end;
    parse_path_start();
    return true;
  }

  void parse_path_start() {
    if (special_) {
      if (!at_end() && is_slash(input_[pos_])) ++pos_;
      parse_path();
    } else if (!at_end() && input_[pos_] != '?' && input_[pos_] != '#') {
      if (input_[pos_] == '/') ++pos_;
      parse_path();
    } else {
      parse_query_and_fragment();
    }
  }

  void parse_path() {
    std::vector<std::string> segments;
    std::string segment;
    for (;; ++pos_) {
      const char c = at_end() ? '\0' : input_[pos_];
      const bool slash = !at_end() && is_slash(c);
      if (!at_end() && !slash && c != '?' && c != '#') {
        append_percent_encoded(segment, std::string_view(&c, 1), EncodeSet::path);
        continue;
      }
      if (is_double_dot_segment(segment)) {
        shorten_path(segments);
        if (!slash) segments.emplace_back();
      } else if (is_single_dot_segment(segment)) {
        if (!slash) segments.emplace_back();
      } else {
        if (url_.scheme == "file" && segments.empty() && is_windows_drive_letter(segment)) segment[1] = ':';
        segments.push_back(std::move(segment));
      }
      segment.clear();
      if (!slash) break;
    }
    for (const std::string& s : segments) url_.path += "/" + s;
    parse_query_and_fragment();
  }

  void shorten_path(std::vector<std::string>& segments) const {
    // A drive letter is the root of a file path; ".." does not climb above it.
    const bool drive_root = url_.scheme == "file" && segments.size() == 1 && segments[0].size() == 2 &&
                            is_ascii_alpha(segments[0][0]) && segments[0][1] == ':';
    if (!segments.empty() && !drive_root) segments.pop_back();
  }

  void parse_opaque_path() {
    std::size_t end = pos_;
    while (end < input_.size() && input_[end] != '?' && input_[end] != '#') ++end;
    for (; pos_ < end; ++pos_) {
      // A space just before the query or fragment is encoded so that it
      // survives their removal.
      if (input_[pos_] == ' ' && pos_ + 1 == end && end < input_.size())
        url_.path += "%20";
      else
        append_percent_encoded(url_.path, std::string_view(&input_[pos_], 1), EncodeSet::c0_control);
    }
    parse_query_and_fragment();
  }

  void parse_query_and_fragment() {
    if (!at_end() && input_[pos_] == '?') {
      const std::size_t end = std::min(input_.find('#', pos_), input_.size());
      url_.query.emplace();
      append_percent_encoded(*url_.query, std::string_view(input_).substr(pos_ + 1, end - pos_ - 1),
                             special_ ? EncodeSet::special_query : EncodeSet::query);
      pos_ = end;
    }
    if (!at_end() && input_[pos_] == '#') {
      url_.fragment.emplace();
      append_percent_encoded(*url_.fragment, std::string_view(input_).substr(pos_ + 1), EncodeSet::fragment);
      pos_ = input_.size();
    }
  }

  std::string input_;
  std::size_t pos_ = 0;
  bool special_ = false;
  Url url_;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return std::any_of(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                     [&](const auto& entry) { return entry.first == scheme; });
}

std::optional<Url> parse(std::string_view text) { return Parser(text).run(); }

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
// ":" + text in optimised builds.
std::string serialize(const Url& url) {
  std::string out = url.scheme;
  out += ':';
  if (url.host) {
    out += "//";
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) {
        out += ':';
        out += url.password;
      }
      out += '@';
    }
    out += *url.host;
    if (url.port) {
      out += ':';
      out += std::to_string(*url.port);
    }
  } else if (url.path.starts_with("//")) {
    // Without "/." such a path would read back as a host.
    out += "/.";
  }
  out += url.path;
  if (url.query) {
    out += '?';
    out += *url.query;
  }
  if (url.fragment) {
    out += '#';
    out += *url.fragment;
  }
  return out;
}

}  // namespace veloro::url
