#include "platform/windows/wasapi_stream.h"

#include "platform/platform.h"
#include "platform/windows/wasapi_endpoint.h"
#include "platform/windows/wave_format.h"

#include <cstddef>
#include <span>
#include <vector>

namespace audio_capture::wasapi {
namespace {

constexpr const char* kDeviceGone = "o dispositivo associado ao stream nao esta mais disponivel";

UniqueHandle make_event() {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) throw device::DeviceError("falha ao criar o evento do stream: " + hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  return UniqueHandle(event);
}

// What the capture thread built, released on that thread in reverse order.
struct Session {
  ComPtr<IAudioClient> client;
  ComPtr<IAudioCaptureClient> capture;
  UniqueHandle ready;  // signalled by the audio engine when a period is captured
  std::size_t frame_bytes = 0;
};

Session build(const std::wstring& endpoint_id, device::Direction direction, const device::StreamConfig& config) {
  Session session;
  session.client = activate_client(endpoint_id);
  const auto format = mix_format(*session.client);
  const auto mix = to_stream_config(*format);
  // Shared mode takes the mix format only: a stream asked for in another one
  // would need the engine's converter, which the library does not use.
  if (mix.sample_rate != config.sample_rate || mix.channels != config.channels || mix.format != config.format) {
    throw device::DeviceError("a configuracao pedida difere do formato de mixagem do dispositivo");
  }
  DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
  if (direction == device::Direction::render) flags |= AUDCLNT_STREAMFLAGS_LOOPBACK;
  // Zero buffer duration: the engine's default period.
  HRESULT hr = session.client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, 0, 0, format.get(), nullptr);
  if (FAILED(hr)) throw_hresult("falha ao inicializar o cliente de audio", hr);
  session.ready = make_event();
  hr = session.client->SetEventHandle(session.ready.get());
  if (FAILED(hr)) throw_hresult("falha ao associar o evento do stream", hr);
  IAudioCaptureClient* raw = nullptr;
  hr = session.client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) throw_hresult("falha ao obter o servico de captura", hr);
  session.capture.reset(raw);
  session.frame_bytes = static_cast<std::size_t>(format->nBlockAlign);
  return session;
}

// Hands over every packet the engine holds; answers the failure, if any.
HRESULT drain(Session& session, const device::DataCallback& on_data, std::vector<std::byte>& silence) {
  for (;;) {
    UINT32 packet = 0;
    HRESULT hr = session.capture->GetNextPacketSize(&packet);
    if (FAILED(hr)) return hr;
    if (packet == 0) return S_OK;
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    hr = session.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    const std::size_t bytes = frames * session.frame_bytes;
    if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
      // The engine says the packet is silence whatever the buffer holds.
      silence.assign(bytes, std::byte{0});
      on_data(std::span<const std::byte>(silence));
    } else {
      on_data(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), bytes));
    }
    hr = session.capture->ReleaseBuffer(frames);
    if (FAILED(hr)) return hr;
  }
}

std::string failure_text(HRESULT hr) {
  if (hr == AUDCLNT_E_DEVICE_INVALIDATED) return std::string(kDeviceGone) + ": " + hresult_text(hr);
  return "falha ao ler o buffer de captura: " + hresult_text(hr);
}

}  // namespace

CaptureStream::CaptureStream(std::wstring endpoint_id, device::Direction direction,
                             const device::StreamConfig& config, device::DataCallback on_data,
                             device::ErrorCallback on_error)
    : on_data_(std::move(on_data)), on_error_(std::move(on_error)), stop_(make_event()), play_(make_event()) {
  auto built = built_.get_future();
  thread_ = std::thread(&CaptureStream::run, this, std::move(endpoint_id), direction, config);
  platform::name_thread(thread_, direction == device::Direction::render ? "audio-capture-loopback"
                                                                        : "audio-capture-microphone");
  try {
    built.get();
  } catch (...) {
    thread_.join();
    throw;
  }
}

CaptureStream::~CaptureStream() {
  SetEvent(stop_.get());
  if (thread_.joinable()) thread_.join();
}

void CaptureStream::play() {
  auto started = started_.get_future();
  SetEvent(play_.get());
  started.get();
}

void CaptureStream::run(std::wstring endpoint_id, device::Direction direction, device::StreamConfig config) {
  const ComScope com;
  Session session;
  try {
    session = build(endpoint_id, direction, config);
  } catch (...) {
    built_.set_exception(std::current_exception());
    return;
  }
  built_.set_value();

  // Paused until play() or the destructor.
  const HANDLE before_play[2] = {stop_.get(), play_.get()};
  if (WaitForMultipleObjects(2, before_play, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
  if (const HRESULT hr = session.client->Start(); FAILED(hr)) {
    started_.set_exception(std::make_exception_ptr(device::DeviceError(std::string(kDeviceGone) + ": " + hresult_text(hr))));
    return;
  }
  started_.set_value();

  std::vector<std::byte> silence;
  const HANDLE waits[2] = {stop_.get(), session.ready.get()};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke != WAIT_OBJECT_0 + 1) {
      on_error_("falha ao esperar pelo evento do dispositivo: " + hresult_text(HRESULT_FROM_WIN32(GetLastError())));
      break;
    }
    if (const HRESULT hr = drain(session, on_data_, silence); FAILED(hr)) {
      // A lost device stops this stream alone; the other source goes on.
      on_error_(failure_text(hr));
      break;
    }
  }
  (void)session.client->Stop();
  // Released here, on the thread that made them, as the callbacks are with
  // the stream.
}

}  // namespace audio_capture::wasapi
