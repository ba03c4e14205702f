import { bench, describe } from "vitest";
import { downmixToMono, floatToInt16, resampleLinear, TARGET_SAMPLE_RATE_HZ } from "./conditioning";
import { DEFAULT_ENERGY_THRESHOLD, EnergyVad, rmsOf } from "./vad";

// One 10 ms frame of 48 kHz stereo as the desktop shell delivers it: a
// Float32Array, here a voice-like tone at speech level.
const CHANNELS = 2;
const RATE = 48000;
const frame = Float32Array.from({ length: 480 * CHANNELS }, (_, i) => 0.3 * Math.sin((2 * Math.PI * 220 * Math.floor(i / CHANNELS)) / RATE));

const vad = new EnergyVad();
let passed = 0;

// The same steps written the obvious way, with array methods and a fresh
// array per step.
function arrayMethodChain(samples: Float32Array, channels: number, rate: number): boolean {
  const mono = Array.from({ length: Math.floor(samples.length / channels) }, (_, i) =>
    samples.slice(i * channels, i * channels + channels).reduce((sum, s) => sum + s, 0) / channels,
  );
  const ratio = TARGET_SAMPLE_RATE_HZ / rate;
  const resampled = Array.from({ length: Math.max(1, Math.round(mono.length * ratio)) }, (_, d) => {
    const u = d / ratio;
    const p = Math.floor(u);
    const f = u - p;
    return mono[p] * (1 - f) + mono[Math.min(p + 1, mono.length - 1)] * f;
  });
  const pcm = resampled
    .map((v) => (Number.isNaN(v) ? 0 : Math.max(-1, Math.min(1, v))))
    .map((v) => Math.trunc(v < 0 ? v * 32768 : v * 32767));
  const rms = Math.sqrt(pcm.map((s) => (s / 32768) ** 2).reduce((a, b) => a + b, 0) / pcm.length);
  return rms >= 0.02;
}

// Long runs: the machines are small and shared, and short runs swing widely.
const options = { time: 3000, warmupTime: 500 };

describe("per-frame chain, one 10 ms 48 kHz stereo frame", () => {
  bench("downmix, resample, 16-bit, voice activity", () => {
    const pcm = floatToInt16(resampleLinear(downmixToMono(frame, CHANNELS), RATE, TARGET_SAMPLE_RATE_HZ));
    if (vad.hasSpeech({ samples: pcm, sampleRateHz: TARGET_SAMPLE_RATE_HZ })) passed += 1;
  }, options);

  // The controller also checks each frame's level for the latency readout.
  bench("the same, plus the latency readout's level check", () => {
    const pcm = floatToInt16(resampleLinear(downmixToMono(frame, CHANNELS), RATE, TARGET_SAMPLE_RATE_HZ));
    if (rmsOf(pcm) >= DEFAULT_ENERGY_THRESHOLD) passed += 1;
    if (vad.hasSpeech({ samples: pcm, sampleRateHz: TARGET_SAMPLE_RATE_HZ })) passed += 1;
  }, options);

  bench("array methods (baseline)", () => {
    if (arrayMethodChain(frame, CHANNELS, RATE)) passed += 1;
  }, options);
});
