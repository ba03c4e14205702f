#include "url/uts46.h"

#include <idn2.h>

#include <memory>

namespace veloro::url {
namespace {

struct Idn2Free {
  void operator()(char* text) const { idn2_free(text); }
};

}  // namespace

std::optional<std::string> uts46_to_ascii(const std::string& domain) {
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(domain.c_str(), &raw, IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, Idn2Free> converted(raw);
  if (rc != IDN2_OK || !converted || *converted == '\0') return std::nullopt;
  return std::string(converted.get());
}

}  // namespace veloro::url
