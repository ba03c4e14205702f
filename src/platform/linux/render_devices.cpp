#include "platform/linux/render_devices.h"

#include <epoxy/egl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace veloro::platform {
namespace {

bool has_word(const std::string& list, const std::string& word) {
  std::istringstream words(list);
  std::string each;
  while (words >> each) {
    if (each == word) return true;
  }
  return false;
}

}  // namespace

// Listing the devices opens no display and makes no context: nothing here
// touches the EGL state WebKit keeps in this process.
std::vector<std::string> rendering_device_extensions() {
  if (!epoxy_has_egl() || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration") ||
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_query")) {
    return {};
  }
  EGLint count = 0;
  if (eglQueryDevicesEXT(0, nullptr, &count) != EGL_TRUE || count <= 0) return {};
  std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
  if (eglQueryDevicesEXT(count, devices.data(), &count) != EGL_TRUE) return {};
  devices.resize(static_cast<std::size_t>(std::max(count, 0)));

  std::vector<std::string> extensions;
  for (EGLDeviceEXT device : devices) {
    const char* text = eglQueryDeviceStringEXT(device, EGL_EXTENSIONS);
    extensions.emplace_back(text != nullptr ? text : "");
  }
  return extensions;
}

bool software_rendering_forced() {
  const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (value == nullptr) return false;
  std::string text(value);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text == "1" || text == "true" || text == "yes";
}

// Mesa lists its software rasteriser as a device of its own beside every
// graphics device it can drive: a machine that lists no other has none.
bool only_software_rendering(const std::vector<std::string>& device_extensions, bool software_forced) {
  if (software_forced) return true;
  if (device_extensions.empty()) return false;
  return std::all_of(device_extensions.begin(), device_extensions.end(),
                     [](const std::string& extensions) { return has_word(extensions, "EGL_MESA_device_software"); });
}

}  // namespace veloro::platform
