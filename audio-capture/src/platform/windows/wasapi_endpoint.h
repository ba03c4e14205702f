// Reaching an endpoint by its id.
#pragma once

#include "platform/windows/wasapi_handles.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <string>

namespace audio_capture::wasapi {

// Throw device::DeviceError with the HRESULT's text after `what`.
ComPtr<IMMDeviceEnumerator> make_enumerator();
ComPtr<IAudioClient> activate_client(const std::wstring& endpoint_id);
CoTaskPtr<WAVEFORMATEX> mix_format(IAudioClient& client);

[[noreturn]] void throw_hresult(const std::string& what, HRESULT hr);

}  // namespace audio_capture::wasapi
