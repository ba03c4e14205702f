#pragma once

#include <span>
#include <string_view>

namespace veloro::shell {

// One file of the page bundle built into the executable.
struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-abc.js"
  std::string_view mime_type;
  std::span<const unsigned char> bytes;
};

// Every file of the bundle, sorted by path. Defined by the generated source.
std::span<const EmbeddedFile> embedded_files();

// The product's icon as PNG files, one per size ("/32x32.png"), sorted by
// path. Defined by a generated source of its own.
std::span<const EmbeddedFile> icon_files();

}  // namespace veloro::shell
