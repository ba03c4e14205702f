#include "platform/platform.h"

#include "platform/windows/wasapi_device.h"
#include "platform/windows/wasapi_handles.h"

#include <pthread.h>

#include <string>

namespace audio_capture::platform {

const char* const backend_log_target = "audio_capture::platform::windows";
const char* const stream_log_target = "audio_capture::platform::windows::loopback";

std::shared_ptr<device::DeviceLayer> default_device_layer() { return std::make_shared<wasapi::DeviceLayer>(); }

// SetThreadDescription came with Windows 10 1607: looked up, so that an
// older Windows 10 runs with unnamed threads instead of refusing to start.
void name_thread(std::thread& thread, std::string_view name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!set_description) return;
  const std::wstring wide(name.begin(), name.end());
  (void)set_description(pthread_gethandle(thread.native_handle()), wide.c_str());
}

}  // namespace audio_capture::platform
