#include "wasapi_tone.h"

#include "platform/windows/wasapi_endpoint.h"
#include "platform/windows/wave_format.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace audio_capture::testing {
namespace {

void check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw std::runtime_error(std::string(what) + ": " + wasapi::hresult_text(hr));
}

}  // namespace

TonePlayer::TonePlayer(double frequency, double amplitude) {
  auto started = started_.get_future();
  thread_ = std::thread(&TonePlayer::run, this, frequency, amplitude);
  try {
    started.get();
  } catch (...) {
    thread_.join();
    throw;
  }
}

TonePlayer::~TonePlayer() {
  stop_ = true;
  thread_.join();
}

void TonePlayer::run(double frequency, double amplitude) {
  const wasapi::ComScope com;
  wasapi::ComPtr<IAudioClient> client;
  wasapi::ComPtr<IAudioRenderClient> render;
  wasapi::UniqueHandle ready;
  UINT32 buffer_frames = 0;
  device::StreamConfig config;
  try {
    const auto enumerator = wasapi::make_enumerator();
    IMMDevice* raw_endpoint = nullptr;
    check(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &raw_endpoint), "default render endpoint");
    const wasapi::ComPtr<IMMDevice> endpoint(raw_endpoint);
    IAudioClient* raw_client = nullptr;
    check(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&raw_client)),
          "Activate");
    client.reset(raw_client);
    const auto format = wasapi::mix_format(*client);
    config = wasapi::to_stream_config(*format);
    if (config.format != device::SampleFormat::F32) throw std::runtime_error("the render mix format is not float32");
    check(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, format.get(), nullptr),
          "Initialize");
    ready.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    check(client->SetEventHandle(ready.get()), "SetEventHandle");
    check(client->GetBufferSize(&buffer_frames), "GetBufferSize");
    IAudioRenderClient* raw_render = nullptr;
    check(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&raw_render)), "GetService");
    render.reset(raw_render);
    check(client->Start(), "Start");
  } catch (...) {
    started_.set_exception(std::current_exception());
    return;
  }
  started_.set_value();

  const double step = 2 * std::numbers::pi * frequency / config.sample_rate;
  std::uint64_t frame = 0;
  while (!stop_) {
    WaitForSingleObject(ready.get(), 100);
    UINT32 padding = 0;
    if (FAILED(client->GetCurrentPadding(&padding))) break;
    const UINT32 room = buffer_frames - padding;
    if (room == 0) continue;
    BYTE* data = nullptr;
    if (FAILED(render->GetBuffer(room, &data))) break;
    auto* samples = reinterpret_cast<float*>(data);
    for (UINT32 i = 0; i < room; ++i, ++frame) {
      const auto value = static_cast<float>(amplitude * std::sin(step * static_cast<double>(frame % config.sample_rate)));
      for (std::uint16_t c = 0; c < config.channels; ++c) *samples++ = value;
    }
    if (FAILED(render->ReleaseBuffer(room, 0))) break;
  }
  (void)client->Stop();
}

}  // namespace audio_capture::testing
