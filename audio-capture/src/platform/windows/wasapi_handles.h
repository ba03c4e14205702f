// Owners for what COM and Win32 hand out to the WASAPI layer.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <string>

namespace audio_capture::wasapi {

// COM for the calling thread, for as long as this lives. A thread already in
// a single-threaded apartment keeps it: the objects the layer makes there are
// used on that thread alone.
class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_ = false;
};

// An interface pointer released with its owner.
struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease>;

// Memory that COM allocated for the caller (endpoint ids, mix formats).
struct CoTaskMemFree {
  void operator()(void* memory) const { ::CoTaskMemFree(memory); }
};
template <class T>
using CoTaskPtr = std::unique_ptr<T, CoTaskMemFree>;

struct HandleClose {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleClose>;

// The HRESULT as the layer's descriptions write it: its name where the audio
// layer defines one, the system's text otherwise, and the code in hex.
std::string hresult_text(HRESULT hr);

std::string narrow(const wchar_t* text);

}  // namespace audio_capture::wasapi
