#include "platform/windows/wave_format.h"

#include <string>

namespace audio_capture::wasapi {
namespace {

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT: the wave format tag in the first
// field of a fixed GUID.
bool is_tag_subformat(const GUID& sub, WORD tag) {
  static constexpr unsigned char tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (sub.Data1 != tag || sub.Data2 != 0x0000 || sub.Data3 != 0x0010) return false;
  for (int i = 0; i < 8; ++i) {
    if (sub.Data4[i] != tail[i]) return false;
  }
  return true;
}

device::SampleFormat sample_format(WORD tag, WORD container_bits) {
  if (tag == WAVE_FORMAT_IEEE_FLOAT) {
    if (container_bits == 32) return device::SampleFormat::F32;
    if (container_bits == 64) return device::SampleFormat::F64;
  } else if (tag == WAVE_FORMAT_PCM) {
    switch (container_bits) {
      case 8: return device::SampleFormat::U8;  // 8-bit PCM is unsigned
      case 16: return device::SampleFormat::I16;
      case 32: return device::SampleFormat::I32;
      case 64: return device::SampleFormat::I64;
      default: break;
    }
  }
  throw device::DeviceError("formato de mixagem sem correspondente: etiqueta " + std::to_string(tag) + ", " +
                            std::to_string(container_bits) + " bits por amostra");
}

}  // namespace

device::StreamConfig to_stream_config(const WAVEFORMATEX& format) {
  WORD tag = format.wFormatTag;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    if (format.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
      throw device::DeviceError("formato de mixagem extensivel incompleto");
    }
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    if (is_tag_subformat(extensible.SubFormat, WAVE_FORMAT_PCM)) {
      tag = WAVE_FORMAT_PCM;
    } else if (is_tag_subformat(extensible.SubFormat, WAVE_FORMAT_IEEE_FLOAT)) {
      tag = WAVE_FORMAT_IEEE_FLOAT;
    }
  }
  return device::StreamConfig{static_cast<std::uint32_t>(format.nSamplesPerSec), format.nChannels,
                              sample_format(tag, format.wBitsPerSample)};
}

}  // namespace audio_capture::wasapi
