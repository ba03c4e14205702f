// The URL parser and the checkout rule on any text. What the parser
// serialises parses back to itself, and the address the rule answers (the
// one the checkout window loads) gets the same answer from the rule again.
#include "url/checkout_rule.h"
#include "url/whatwg_url.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "%s:\n  %.*s\n  %.*s\n", what, static_cast<int>(first.size()), first.data(),
               static_cast<int>(second.size()), second.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veloro::url;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto parsed = parse(text)) {
    const std::string serialised = serialize(*parsed);
    const auto again = parse(serialised);
    if (!again) broken("a serialised URL does not parse", text, serialised);
    if (serialize(*again) != serialised) broken("a serialised URL parses to another", serialised, serialize(*again));
  }
  const auto checked = check_checkout_url(text, "checkout.stripe.com", "veloro.app");
  if (checked) {
    const auto loaded = check_checkout_url(checked.value(), "checkout.stripe.com", "veloro.app");
    if (!loaded) broken("the rule refuses the address it answered", text, checked.value());
    if (loaded.value() != checked.value()) broken("the rule answers another address", checked.value(), loaded.value());
  }
  return 0;
}
