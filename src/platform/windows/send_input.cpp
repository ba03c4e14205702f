#include "platform/windows/send_input.h"

#include <windows.h>

#include <vector>

namespace veloro::platform::windows {
namespace {

// Keys whose scan code carries the E0 prefix; SendInput must say so or the
// system takes them for their numeric-pad or left-hand twins.
bool is_extended(std::uint16_t key) {
  switch (key) {
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_RMENU:
    case VK_RCONTROL:
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::size_t send_keys(std::span<const KeyRecord> records) {
  if (records.empty()) return 0;
  std::vector<INPUT> inputs(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto& key = inputs[i];
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = records[i].virtual_key;
    key.ki.wScan = static_cast<WORD>(MapVirtualKeyW(records[i].virtual_key, MAPVK_VK_TO_VSC));
    key.ki.dwFlags = (records[i].key_up ? KEYEVENTF_KEYUP : 0) |
                     (is_extended(records[i].virtual_key) ? KEYEVENTF_EXTENDEDKEY : 0);
  }
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace veloro::platform::windows
