#include "platform/platform.h"

namespace veloro::platform {
namespace {

class LinuxPlatform final : public Platform {
 public:
  // X11 has no per-window capture exclusion: any client may read the whole
  // screen. Both affinities are refused, so windows report "unsupported".
  bool set_display_affinity(shell::NativeHandle, DisplayAffinity) override { return false; }
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace veloro::platform
