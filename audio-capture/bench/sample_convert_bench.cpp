// Converting one buffer of 10 ms of 48 kHz stereo (960 samples) into the
// frame's float buffer, as every capture callback does, against the least a
// callback could do: allocate the buffer and copy the bytes in.
#include "convert.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using audio_capture::device::SampleFormat;

constexpr std::size_t kSamples = 480 * 2;

template <typename Sample>
std::vector<std::byte> device_buffer(Sample (*from_unit)(double)) {
  std::vector<std::byte> bytes(kSamples * sizeof(Sample));
  for (std::size_t i = 0; i < kSamples; ++i) {
    const Sample s = from_unit(0.3 * std::sin(0.05 * static_cast<double>(i)));
    std::memcpy(bytes.data() + i * sizeof(Sample), &s, sizeof(Sample));
  }
  return bytes;
}

void BM_AllocateAndCopyBaseline(benchmark::State& state) {
  const auto bytes = device_buffer<float>([](double x) { return static_cast<float>(x); });
  for (auto _ : state) {
    std::vector<float> out(kSamples);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSamples));
}
BENCHMARK(BM_AllocateAndCopyBaseline);

void convert(benchmark::State& state, SampleFormat format, const std::vector<std::byte>& bytes) {
  for (auto _ : state) {
    auto out = audio_capture::to_f32(format, bytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSamples));
}

void BM_ConvertI16(benchmark::State& state) {
  convert(state, SampleFormat::I16, device_buffer<std::int16_t>([](double x) {
            return static_cast<std::int16_t>(std::lround(x * 32767));
          }));
}
BENCHMARK(BM_ConvertI16);

void BM_ConvertU16(benchmark::State& state) {
  convert(state, SampleFormat::U16, device_buffer<std::uint16_t>([](double x) {
            return static_cast<std::uint16_t>(std::lround(x * 32767) + 32768);
          }));
}
BENCHMARK(BM_ConvertU16);

void BM_ConvertF32(benchmark::State& state) {
  convert(state, SampleFormat::F32,
          device_buffer<float>([](double x) { return static_cast<float>(x); }));
}
BENCHMARK(BM_ConvertF32);

}  // namespace

BENCHMARK_MAIN();
