#include "audio_bridge/frame_payload.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace veloro::audio_bridge {
namespace {

// ---- Shortest decimal of a float ------------------------------------------
//
// Ryu (Ulf Adams, PLDI 2018) for binary32: the decimal with the fewest digits
// inside the interval of reals that round to the float, the closest one when
// several qualify. It is exact, and several times quicker than the library's
// to_chars, which matters at a few hundred thousand samples a second.

struct Decimal {
  std::uint32_t digits;  // no trailing zeros beyond what the interval forces
  std::int32_t exponent;  // value = digits * 10^exponent
};

constexpr int kMantissaBits = 23;
constexpr int kExponentBias = 127;
constexpr int kPow5InvBits = 59;
constexpr int kPow5Bits = 61;

// floor(2^(bitlength(5^i) - 1 + 59) / 5^i) + 1
constexpr std::uint64_t kPow5InvSplit[31] = {
    576460752303423489u, 461168601842738791u, 368934881474191033u,
    295147905179352826u, 472236648286964522u, 377789318629571618u,
    302231454903657294u, 483570327845851670u, 386856262276681336u,
    309485009821345069u, 495176015714152110u, 396140812571321688u,
    316912650057057351u, 507060240091291761u, 405648192073033409u,
    324518553658426727u, 519229685853482763u, 415383748682786211u,
    332306998946228969u, 531691198313966350u, 425352958651173080u,
    340282366920938464u, 544451787073501542u, 435561429658801234u,
    348449143727040987u, 557518629963265579u, 446014903970612463u,
    356811923176489971u, 570899077082383953u, 456719261665907162u,
    365375409332725730u,
};

// 5^i scaled to exactly 61 significant bits
constexpr std::uint64_t kPow5Split[47] = {
    1152921504606846976u, 1441151880758558720u, 1801439850948198400u,
    2251799813685248000u, 1407374883553280000u, 1759218604441600000u,
    2199023255552000000u, 1374389534720000000u, 1717986918400000000u,
    2147483648000000000u, 1342177280000000000u, 1677721600000000000u,
    2097152000000000000u, 1310720000000000000u, 1638400000000000000u,
    2048000000000000000u, 1280000000000000000u, 1600000000000000000u,
    2000000000000000000u, 1250000000000000000u, 1562500000000000000u,
    1953125000000000000u, 1220703125000000000u, 1525878906250000000u,
    1907348632812500000u, 1192092895507812500u, 1490116119384765625u,
    1862645149230957031u, 1164153218269348144u, 1455191522836685180u,
    1818989403545856475u, 2273736754432320594u, 1421085471520200371u,
    1776356839400250464u, 2220446049250313080u, 1387778780781445675u,
    1734723475976807094u, 2168404344971008868u, 1355252715606880542u,
    1694065894508600678u, 2117582368135750847u, 1323488980084844279u,
    1654361225106055349u, 2067951531382569187u, 1292469707114105741u,
    1615587133892632177u, 2019483917365790221u,
};

// Bit length of 5^e, for 0 <= e <= 3528.
constexpr std::int32_t pow5_bits(std::int32_t e) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(e) * 1217359) >> 19) + 1;
}
// floor(log10(2^e)) and floor(log10(5^e)), for the small e of floats.
constexpr std::uint32_t log10_pow2(std::int32_t e) {
  return (static_cast<std::uint32_t>(e) * 78913) >> 18;
}
constexpr std::uint32_t log10_pow5(std::int32_t e) {
  return (static_cast<std::uint32_t>(e) * 732923) >> 20;
}

constexpr std::uint32_t pow5_factor(std::uint32_t value) {
  std::uint32_t count = 0;
  while (value % 5 == 0) {
    value /= 5;
    ++count;
  }
  return count;
}
constexpr bool multiple_of_pow5(std::uint32_t value, std::uint32_t p) {
  return pow5_factor(value) >= p;
}
constexpr bool multiple_of_pow2(std::uint32_t value, std::uint32_t p) {
  return (value & ((1u << p) - 1)) == 0;
}

constexpr std::uint32_t mul_shift(std::uint32_t m, std::uint64_t factor, std::int32_t shift) {
  const std::uint64_t low = static_cast<std::uint64_t>(m) * static_cast<std::uint32_t>(factor);
  const std::uint64_t high = static_cast<std::uint64_t>(m) * (factor >> 32);
  return static_cast<std::uint32_t>(((low >> 32) + high) >> (shift - 32));
}

// For a finite, non-zero float given by its raw mantissa and exponent fields.
Decimal shortest(std::uint32_t mantissa_field, std::uint32_t exponent_field) {
  std::int32_t e2;
  std::uint32_t m2;
  if (exponent_field == 0) {
    e2 = 1 - kExponentBias - kMantissaBits - 2;
    m2 = mantissa_field;
  } else {
    e2 = static_cast<std::int32_t>(exponent_field) - kExponentBias - kMantissaBits - 2;
    m2 = (1u << kMantissaBits) | mantissa_field;
  }
  const bool accept_bounds = (m2 & 1) == 0;

  // The float and the midpoints to its neighbours, times 4.
  const std::uint32_t mv = 4 * m2;
  const std::uint32_t mp = 4 * m2 + 2;
  const std::uint32_t mm_shift = mantissa_field != 0 || exponent_field <= 1;
  const std::uint32_t mm = 4 * m2 - 1 - mm_shift;

  std::uint32_t vr, vp, vm;
  std::int32_t e10;
  bool vm_trailing_zeros = false;
  bool vr_trailing_zeros = false;
  std::uint8_t last_removed = 0;
  if (e2 >= 0) {
    const std::uint32_t q = log10_pow2(e2);
    e10 = static_cast<std::int32_t>(q);
    const std::int32_t k = kPow5InvBits + pow5_bits(static_cast<std::int32_t>(q)) - 1;
    const std::int32_t i = -e2 + static_cast<std::int32_t>(q) + k;
    vr = mul_shift(mv, kPow5InvSplit[q], i);
    vp = mul_shift(mp, kPow5InvSplit[q], i);
    vm = mul_shift(mm, kPow5InvSplit[q], i);
    if (q != 0 && (vp - 1) / 10 <= vm / 10) {
      const std::int32_t l = kPow5InvBits + pow5_bits(static_cast<std::int32_t>(q) - 1) - 1;
      last_removed = static_cast<std::uint8_t>(
          mul_shift(mv, kPow5InvSplit[q - 1], -e2 + static_cast<std::int32_t>(q) - 1 + l) % 10);
    }
    if (q <= 9) {
      if (mv % 5 == 0) {
        vr_trailing_zeros = multiple_of_pow5(mv, q);
      } else if (accept_bounds) {
        vm_trailing_zeros = multiple_of_pow5(mm, q);
      } else {
        vp -= multiple_of_pow5(mp, q);
      }
    }
  } else {
    const std::uint32_t q = log10_pow5(-e2);
    e10 = static_cast<std::int32_t>(q) + e2;
    const std::int32_t i = -e2 - static_cast<std::int32_t>(q);
    const std::int32_t k = pow5_bits(i) - kPow5Bits;
    std::int32_t j = static_cast<std::int32_t>(q) - k;
    vr = mul_shift(mv, kPow5Split[i], j);
    vp = mul_shift(mp, kPow5Split[i], j);
    vm = mul_shift(mm, kPow5Split[i], j);
    if (q != 0 && (vp - 1) / 10 <= vm / 10) {
      j = static_cast<std::int32_t>(q) - 1 - (pow5_bits(i + 1) - kPow5Bits);
      last_removed = static_cast<std::uint8_t>(mul_shift(mv, kPow5Split[i + 1], j) % 10);
    }
    if (q <= 1) {
      vr_trailing_zeros = true;
      if (accept_bounds) {
        vm_trailing_zeros = mm_shift == 1;
      } else {
        --vp;
      }
    } else if (q < 31) {
      vr_trailing_zeros = multiple_of_pow2(mv, q - 1);
    }
  }

  // Drop digits while the interval still holds a shorter number.
  std::int32_t removed = 0;
  std::uint32_t output;
  if (vm_trailing_zeros || vr_trailing_zeros) {
    while (vp / 10 > vm / 10) {
      vm_trailing_zeros &= vm % 10 == 0;
      vr_trailing_zeros &= last_removed == 0;
      last_removed = static_cast<std::uint8_t>(vr % 10);
      vr /= 10;
      vp /= 10;
      vm /= 10;
      ++removed;
    }
    if (vm_trailing_zeros) {
      while (vm % 10 == 0) {
        vr_trailing_zeros &= last_removed == 0;
        last_removed = static_cast<std::uint8_t>(vr % 10);
        vr /= 10;
        vp /= 10;
        vm /= 10;
        ++removed;
      }
    }
    if (vr_trailing_zeros && last_removed == 5 && vr % 2 == 0) last_removed = 4;  // to even
    output = vr + ((vr == vm && (!accept_bounds || !vm_trailing_zeros)) || last_removed >= 5);
  } else {
    while (vp / 10 > vm / 10) {
      last_removed = static_cast<std::uint8_t>(vr % 10);
      vr /= 10;
      vp /= 10;
      vm /= 10;
      ++removed;
    }
    output = vr + (vr == vm || last_removed >= 5);
  }
  return {output, e10 + removed};
}

// ---- Writing ----------------------------------------------------------------

// 7.038531e-26: see put_sample.
constexpr std::uint32_t kDoubleRoundingTrap = 0x15AE43FD;

// A sample takes at most 17 characters: a sign, up to 14 for the number as
// to_chars would write it, and ".0" after an integral value.
constexpr std::size_t kSampleRoom = 24;
constexpr std::size_t kFixedRoom = 160;  // keys, punctuation and three integers

char* put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

template <typename Integer>
char* put_integer(char* p, Integer value) {
  return std::to_chars(p, p + 24, value).ptr;
}

constexpr std::uint32_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};

// Digits of v, without a loop: audio samples have seven to nine of them and
// a data-dependent loop would mispredict on every other sample.
std::int32_t digit_count(std::uint32_t v) {
  const auto t = static_cast<std::int32_t>((std::bit_width(v) * 1233) >> 12);
  return t - (v < kPow10[t]) + 1;
}

// Eight decimal digits of v (< 10^8) as ASCII, first digit in the lowest
// byte, computed in one register: four 2-digit lanes, then each split in two.
std::uint64_t eight_digits(std::uint32_t v) {
  const std::uint64_t halves = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  const std::uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
  return digits + 0x3030303030303030ULL;
}

// Writes the n (<= 9) digits of v, most significant first, as plain stores:
// no loop and no reading back of what was just written. Touches 9 bytes at p.
void put_digits(char* p, std::uint32_t v, std::int32_t n) {
  const std::int32_t ninth = n > 8;
  p[0] = static_cast<char>('0' + v / 100000000);
  const std::uint64_t low = eight_digits(v % 100000000) >> (8 * (8 - (n - ninth)));
  std::memcpy(p + ninth, &low, 8);
}

// Plain notation when it is no longer than scientific notation with a
// two-digit signed exponent ("1e+07"), as to_chars chooses; then the forms
// JSON readers and people like best: "1.0" for integral values, exponents
// without "+" or leading zeros ("3.0517578e-5", "1e20").
char* put_sample(char* p, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t exponent_field = (bits >> kMantissaBits) & 0xFF;
  const std::uint32_t mantissa_field = bits & ((1u << kMantissaBits) - 1);
  if (exponent_field == 0xFF) return put(p, "null");
  *p = '-';  // kept only for negative values: the sign is random in audio
  p += bits >> 31;
  if (exponent_field == 0 && mantissa_field == 0) return put(p, "0.0");
  // A page reads a sample twice rounded: JSON.parse takes the double nearest
  // the text, and a Float32Array the float nearest that double. For one
  // magnitude alone of all 2^32 patterns the shortest text's double is the
  // midpoint to the next float, and the tie goes the other way. Written as
  // its double's own shortest text, it reads back as itself.
  if ((bits & 0x7FFFFFFF) == kDoubleRoundingTrap) {
    return std::to_chars(p, p + 24, static_cast<double>(std::bit_cast<float>(kDoubleRoundingTrap))).ptr;
  }

  const Decimal d = shortest(mantissa_field, exponent_field);
  const std::int32_t n = digit_count(d.digits);
  const std::int32_t point = n + d.exponent;  // digits before the decimal point
  const std::int32_t sci_exp = point - 1;
  const std::int32_t abs_exp = sci_exp < 0 ? -sci_exp : sci_exp;
  const std::int32_t sci_length = n + (n > 1) + 4;  // float exponents have two digits
  const std::int32_t fixed_length = d.exponent >= 0 ? point : point > 0 ? n + 1 : n + 2 - point;

  if (fixed_length <= sci_length) {
    if (d.exponent >= 0) {
      put_digits(p, d.digits, n);
      std::memset(p + n, '0', static_cast<std::size_t>(d.exponent));
      return put(p + point, ".0");
    }
    if (point > 0) {
      put_digits(p, d.digits, n);
      std::memmove(p + point + 1, p + point, static_cast<std::size_t>(n - point));
      p[point] = '.';
      return p + n + 1;
    }
    // Plain notation here has at most three zeros after the point.
    std::memcpy(p, "0.000", 5);
    put_digits(p + 2 - point, d.digits, n);
    return p + 2 - point + n;
  }

  put_digits(p + 1, d.digits, n);
  p[0] = p[1];
  if (n > 1) {
    p[1] = '.';
    p += n + 1;
  } else {
    p += 1;
  }
  *p++ = 'e';
  if (sci_exp < 0) *p++ = '-';
  if (abs_exp >= 10) *p++ = static_cast<char>('0' + abs_exp / 10);
  *p++ = static_cast<char>('0' + abs_exp % 10);
  return p;
}

// The members after "samples", from the comma that opens them to the brace
// that closes the payload.
char* put_fields(char* p, const audio_capture::AudioFrame& frame) {
  p = put(p, ",\"sampleRate\":");
  p = put_integer(p, frame.sample_rate);
  p = put(p, ",\"channels\":");
  p = put_integer(p, frame.channels);
  p = put(p, frame.source == audio_capture::AudioSource::System ? ",\"source\":\"system\""
                                                                 : ",\"source\":\"microphone\"");
  p = put(p, ",\"timestampMs\":");
  p = put_integer(p, frame.timestamp_ms);
  *p++ = '}';
  return p;
}

}  // namespace

void write_frame_payload(const audio_capture::AudioFrame& frame, std::string& out) {
  out.resize(kFixedRoom + frame.samples.size() * (kSampleRoom + 1));
  char* const begin = out.data();
  char* p = put(begin, "{\"samples\":[");
  for (std::size_t i = 0; i < frame.samples.size(); ++i) {
    if (i) *p++ = ',';
    p = put_sample(p, frame.samples[i]);
  }
  *p++ = ']';
  p = put_fields(p, frame);
  out.resize(static_cast<std::size_t>(p - begin));
}

void write_frame_fields(const audio_capture::AudioFrame& frame, std::string& out) {
  out.resize(kFixedRoom);
  char* const begin = out.data();
  char* p = put_fields(begin, frame);
  *begin = '{';
  out.resize(static_cast<std::size_t>(p - begin));
}

}  // namespace veloro::audio_bridge
