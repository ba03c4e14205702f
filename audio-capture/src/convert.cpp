#include "convert.h"

#include <cstdint>
#include <cstring>

namespace audio_capture {
namespace {

// 2^-15 is exact in a float, so -32768 maps to exactly -1.0.
constexpr float kScale16 = 1.0f / 32768.0f;

template <typename Sample>
Sample load(const std::byte* p) {
  Sample s;
  std::memcpy(&s, p, sizeof s);
  return s;
}

}  // namespace

bool convertible(device::SampleFormat format) {
  using device::SampleFormat;
  return format == SampleFormat::I16 || format == SampleFormat::U16 ||
         format == SampleFormat::F32;
}

std::vector<float> to_f32(device::SampleFormat format, std::span<const std::byte> buffer) {
  using device::SampleFormat;
  const std::size_t count = buffer.size() / device::sample_size(format);
  std::vector<float> out(count);
  const std::byte* in = buffer.data();
  switch (format) {
    case SampleFormat::I16:
      for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(load<std::int16_t>(in + 2 * i)) * kScale16;
      }
      break;
    case SampleFormat::U16:
      // Flipping the top bit turns offset binary into two's complement.
      for (std::size_t i = 0; i < count; ++i) {
        const auto flipped = static_cast<std::uint16_t>(load<std::uint16_t>(in + 2 * i) ^ 0x8000u);
        out[i] = static_cast<float>(static_cast<std::int16_t>(flipped)) * kScale16;
      }
      break;
    case SampleFormat::F32:
      std::memcpy(out.data(), in, count * sizeof(float));
      break;
    default:
      break;
  }
  return out;
}

}  // namespace audio_capture
