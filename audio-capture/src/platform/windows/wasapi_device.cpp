/*
 * Finds audio endpoints through the Windows device enumerator and turns them into Device objects
 * that carry an id, a direction and perhaps a friendly name, but no COM pointer. Reading a
 * device's configuration later goes from the id back to the endpoint and activates a new client.
 * The lookups and default_config open a ComScope first; make_enumerator, activate_client and
 * mix_format open none and need COM already set up on the calling thread. A failed call becomes a
 * DeviceError, except in the default lookups, which return null, and in reading the name.
 */
#include "platform/windows/wasapi_device.h"

#include "platform/windows/wasapi_endpoint.h"
#include "platform/windows/wasapi_stream.h"
#include "platform/windows/wave_format.h"

namespace audio_capture::wasapi {
namespace {

// PKEY_Device_FriendlyName, spelled here so that no GUID library is needed.
constexpr PROPERTYKEY kFriendlyName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

EDataFlow data_flow(device::Direction direction) {
  return direction == device::Direction::capture ? eCapture : eRender;
}

// A name that cannot be read gives nullopt, so it does not cost the caller the device.
std::optional<std::string> friendly_name(IMMDevice& endpoint) {
  IPropertyStore* raw = nullptr;
  if (FAILED(endpoint.OpenPropertyStore(STGM_READ, &raw))) return std::nullopt;
  const ComPtr<IPropertyStore> store(raw);
  PROPVARIANT value;
  PropVariantInit(&value);
  std::optional<std::string> name;
  // PROPVARIANT is a tagged union: pwszVal means something only when vt says VT_LPWSTR.
  if (SUCCEEDED(store->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR) name = narrow(value.pwszVal);
  // Frees the string the store allocated; `name` holds its own copy by now.
  PropVariantClear(&value);
  return name;
}

std::unique_ptr<device::Device> to_device(IMMDevice& endpoint, device::Direction direction) {
  LPWSTR raw = nullptr;
  const HRESULT hr = endpoint.GetId(&raw);
  // GetId allocates the string for its caller, so it gets an owner before anything below can
  // throw.
  const CoTaskPtr<wchar_t> id(raw);
  if (FAILED(hr)) throw_hresult("falha ao ler o id do dispositivo", hr);
  return std::make_unique<Device>(std::wstring(id.get()), direction, friendly_name(endpoint));
}

// None where the machine has no such endpoint (E_NOTFOUND) or the audio
// service cannot say which it is.
std::unique_ptr<device::Device> default_device(device::Direction direction) {
  // Declared before the COM pointers, so it is destroyed after they have been released.
  const ComScope com;
  try {
    const auto enumerator = make_enumerator();
    IMMDevice* raw = nullptr;
    // Windows keeps a default for each role, so the eConsole device can differ from the one chosen
    // for communications.
    if (FAILED(enumerator->GetDefaultAudioEndpoint(data_flow(direction), eConsole, &raw))) return nullptr;
    const ComPtr<IMMDevice> endpoint(raw);
    return to_device(*endpoint, direction);
  } catch (const device::DeviceError&) {
    return nullptr;
  }
}

std::vector<std::unique_ptr<device::Device>> active_devices(device::Direction direction) {
  const ComScope com;
  const auto enumerator = make_enumerator();
  IMMDeviceCollection* raw = nullptr;
  // Leaves out endpoints that are disabled, unplugged or not present.
  HRESULT hr = enumerator->EnumAudioEndpoints(data_flow(direction), DEVICE_STATE_ACTIVE, &raw);
  if (FAILED(hr)) throw_hresult("falha ao listar os dispositivos de audio", hr);
  const ComPtr<IMMDeviceCollection> collection(raw);
  UINT count = 0;
  hr = collection->GetCount(&count);
  if (FAILED(hr)) throw_hresult("falha ao listar os dispositivos de audio", hr);
  std::vector<std::unique_ptr<device::Device>> devices;
  // One endpoint that cannot be fetched, or whose id cannot be read, fails the whole listing; no
  // endpoints at all gives an empty list.
  for (UINT i = 0; i < count; ++i) {
    IMMDevice* item = nullptr;
    hr = collection->Item(i, &item);
    if (FAILED(hr)) throw_hresult("falha ao listar os dispositivos de audio", hr);
    const ComPtr<IMMDevice> endpoint(item);
    devices.push_back(to_device(*endpoint, direction));
  }
  return devices;
}

}  // namespace

// Does not return, which lets callers use the raw pointer right after their check.
[[noreturn]] void throw_hresult(const std::string& what, HRESULT hr) {
  throw device::DeviceError(what + ": " + hresult_text(hr));
}

ComPtr<IMMDeviceEnumerator> make_enumerator() {
  IMMDeviceEnumerator* raw = nullptr;
  const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                      __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) throw_hresult("falha ao abrir o enumerador de dispositivos de audio", hr);
  return ComPtr<IMMDeviceEnumerator>(raw);
}

ComPtr<IAudioClient> activate_client(const std::wstring& endpoint_id) {
  const auto enumerator = make_enumerator();
  IMMDevice* raw_endpoint = nullptr;
  // The id may have been stored long ago, and its endpoint can have gone since.
  HRESULT hr = enumerator->GetDevice(endpoint_id.c_str(), &raw_endpoint);
  if (FAILED(hr)) throw_hresult("o dispositivo associado ao stream nao esta mais disponivel", hr);
  const ComPtr<IMMDevice> endpoint(raw_endpoint);
  IAudioClient* raw_client = nullptr;
  // An IAudioClient can be initialized only once, so each call activates a new one.
  hr = endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&raw_client));
  if (FAILED(hr)) throw_hresult("falha ao ativar o cliente de audio", hr);
  return ComPtr<IAudioClient>(raw_client);
}

CoTaskPtr<WAVEFORMATEX> mix_format(IAudioClient& client) {
  WAVEFORMATEX* raw = nullptr;
  // The block is allocated for the caller and can be longer than WAVEFORMATEX, with extra fields
  // behind it. Pass it on by pointer or reference, since a plain copy would cut those off.
  const HRESULT hr = client.GetMixFormat(&raw);
  if (FAILED(hr)) throw_hresult("falha ao ler o formato de mixagem", hr);
  return CoTaskPtr<WAVEFORMATEX>(raw);
}

device::StreamConfig Device::default_config() const {
  const ComScope com;
  const auto client = activate_client(id_);
  // The temporary format lives until the end of the full expression, so the conversion still reads
  // valid memory.
  return to_stream_config(*mix_format(*client));
}

std::unique_ptr<device::Stream> Device::build_input_stream(const device::StreamConfig& config,
                                                           device::DataCallback on_data,
                                                           device::ErrorCallback on_error) {
  // Passes the id rather than a client, so no COM object crosses from here into the stream.
  return std::make_unique<CaptureStream>(id_, direction_, config, std::move(on_data), std::move(on_error));
}

std::unique_ptr<device::Device> DeviceLayer::default_input_device() {
  return default_device(device::Direction::capture);
}

std::unique_ptr<device::Device> DeviceLayer::default_output_device() {
  return default_device(device::Direction::render);
}

// Unlike the default lookup, a failure here throws, so an empty list means that no endpoint is
// active.
std::vector<std::unique_ptr<device::Device>> DeviceLayer::input_devices() {
  return active_devices(device::Direction::capture);
}

std::vector<std::unique_ptr<device::Device>> DeviceLayer::output_devices() {
  return active_devices(device::Direction::render);
}

}  // namespace audio_capture::wasapi
