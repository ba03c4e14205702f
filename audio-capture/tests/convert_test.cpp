// Device samples to floats, bit for bit.
#include "convert.h"

#include "fake_device_layer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace audio_capture {
namespace {

using device::SampleFormat;
using testing::bytes_of;

void expect_bits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
        << "sample " << i << ": " << got[i] << " != " << want[i];
  }
}

TEST(SampleConversion, SixteenBitFormatsScaleByTwoToTheMinusFifteen) {
  expect_bits(to_f32(SampleFormat::I16, bytes_of<std::int16_t>({-32768, 0, 32767, -1, 16384})),
              {-1.0f, 0.0f, 0.999969482421875f, -0.000030517578125f, 0.5f});
  expect_bits(to_f32(SampleFormat::U16, bytes_of<std::uint16_t>({0, 32768, 65535, 49152})),
              {-1.0f, 0.0f, 0.999969482421875f, 0.5f});
}

TEST(SampleConversion, FloatsPassThroughUnchanged) {
  const std::vector<float> in = {1.5f, -2.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min()};
  expect_bits(to_f32(SampleFormat::F32, bytes_of(in)), in);
}

TEST(SampleConversion, OnlySixteenBitAndFloatAreAccepted) {
  for (auto format : {SampleFormat::U8, SampleFormat::I32, SampleFormat::I64, SampleFormat::F64}) {
    EXPECT_FALSE(convertible(format)) << device::to_string(format);
  }
  for (auto format : {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32}) {
    EXPECT_TRUE(convertible(format)) << device::to_string(format);
  }
}

}  // namespace
}  // namespace audio_capture
