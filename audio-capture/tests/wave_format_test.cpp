// Mix formats as the WASAPI layer names them for the backend.
#include "platform/windows/wave_format.h"

#include <gtest/gtest.h>

#include <ksmedia.h>

namespace audio_capture::wasapi {
namespace {

using device::SampleFormat;

WAVEFORMATEX plain(WORD tag, WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = tag;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  return format;
}

WAVEFORMATEXTENSIBLE extensible(const GUID& sub, WORD channels, DWORD rate, WORD container, WORD valid) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format = plain(WAVE_FORMAT_EXTENSIBLE, channels, rate, container);
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = valid;
  format.SubFormat = sub;
  return format;
}

TEST(WaveFormat, NamesTheSampleTypeAsTheBuffersLayItOut) {
  struct Case {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
    device::StreamConfig expected;
  };
  const Case cases[] = {
      {"float32 extensible, Wine's mix", extensible(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 48000, 32, 32),
       {48000, 2, SampleFormat::F32}},
      {"16-bit extensible, 6 channels", extensible(KSDATAFORMAT_SUBTYPE_PCM, 6, 44100, 16, 16),
       {44100, 6, SampleFormat::I16}},
      {"24 bits in 32", extensible(KSDATAFORMAT_SUBTYPE_PCM, 2, 96000, 32, 24), {96000, 2, SampleFormat::I32}},
      {"32-bit integer", extensible(KSDATAFORMAT_SUBTYPE_PCM, 1, 16000, 32, 32), {16000, 1, SampleFormat::I32}},
      {"plain float32", {plain(WAVE_FORMAT_IEEE_FLOAT, 1, 16000, 32), {}, 0, {}}, {16000, 1, SampleFormat::F32}},
      {"plain 16-bit", {plain(WAVE_FORMAT_PCM, 2, 44100, 16), {}, 0, {}}, {44100, 2, SampleFormat::I16}},
      {"plain 8-bit is unsigned", {plain(WAVE_FORMAT_PCM, 1, 8000, 8), {}, 0, {}}, {8000, 1, SampleFormat::U8}},
  };
  for (const auto& c : cases) {
    const auto config = to_stream_config(c.format.Format);
    EXPECT_EQ(config.sample_rate, c.expected.sample_rate) << c.name;
    EXPECT_EQ(config.channels, c.expected.channels) << c.name;
    EXPECT_EQ(config.format, c.expected.format) << c.name;
  }
}

TEST(WaveFormat, RefusesLayoutsWithoutAName) {
  const WAVEFORMATEXTENSIBLE packed24 = extensible(KSDATAFORMAT_SUBTYPE_PCM, 2, 48000, 24, 24);
  EXPECT_THROW(to_stream_config(packed24.Format), device::DeviceError);
  const WAVEFORMATEX alaw = plain(WAVE_FORMAT_ALAW, 1, 8000, 8);
  EXPECT_THROW(to_stream_config(alaw), device::DeviceError);
  WAVEFORMATEXTENSIBLE truncated = extensible(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 48000, 32, 32);
  truncated.Format.cbSize = 0;
  EXPECT_THROW(to_stream_config(truncated.Format), device::DeviceError);
}

}  // namespace
}  // namespace audio_capture::wasapi
