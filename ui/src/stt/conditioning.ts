import type { TranscriptSource } from "./transcriptEvent";

// The page's audio path: every frame from the host ends as 16 kHz mono
// signed 16-bit, the format the speech provider is told to expect.
export const TARGET_SAMPLE_RATE_HZ = 16000;

// Inside the desktop shell a frame's samples come as a Float32Array holding
// the captured floats as they are; as JSON text, a sample that is not finite
// is written as null. Either way such a sample counts as 0.
export type FrameSamples = ArrayLike<number | null>;

// x - x is 0 for every finite number, NaN for NaN and the infinities.
const finiteOrZero = (s: number | null | undefined): number => (s != null && s - s === 0 ? s : 0);

export function sourceFromFrame(frameSource: string): TranscriptSource {
  return frameSource === "microphone" ? "mic" : "system";
}

export function downmixToMono(samples: FrameSamples, channels: number): Float32Array {
  if (channels <= 1) {
    const copy = new Float32Array(samples.length);
    for (let i = 0; i < copy.length; i++) copy[i] = finiteOrZero(samples[i]);
    return copy;
  }
  const frames = Math.floor(samples.length / channels);
  const mono = new Float32Array(frames);
  // The sum is rounded to single precision at every step, as the samples
  // themselves are, so the result does not depend on double-precision luck.
  const fround = Math.fround;
  for (let i = 0, base = 0; i < frames; i++, base += channels) {
    let sum = 0;
    for (let c = 0; c < channels; c++) sum = fround(sum + finiteOrZero(samples[base + c]));
    mono[i] = sum / channels;
  }
  return mono;
}

// Plain linear interpolation: from 48 kHz to 16 kHz it picks every third
// sample. The aliasing this allows is below what the recogniser notices.
export function resampleLinear(samples: Float32Array, sourceRate: number, targetRate: number): Float32Array {
  if (sourceRate === targetRate || samples.length === 0) return samples;
  const ratio = targetRate / sourceRate;
  const length = samples.length;
  const out = new Float32Array(Math.max(1, Math.floor(length * ratio + 0.5)));
  const last = length - 1;
  for (let d = 0; d < out.length; d++) {
    const u = d / ratio;
    const p = Math.floor(u);
    const q = Math.min(p + 1, last);
    const f = u - p;
    out[d] = (samples[p] ?? 0) * (1 - f) + (samples[q] ?? 0) * f;
  }
  return out;
}

// Truncates toward zero, with the asymmetric full scale of 16-bit audio:
// -1.0 reaches -32768, +1.0 stops at 32767.
export function floatToInt16(samples: Float32Array): Int16Array {
  const out = new Int16Array(samples.length);
  for (let i = 0; i < samples.length; i++) {
    const s = samples[i];
    const v = s > 1 ? 1 : s < -1 ? -1 : s === s ? s : 0;
    // The product is a single-precision value before it is truncated.
    out[i] = v < 0 ? v * 32768 : Math.fround(v * 32767);
  }
  return out;
}
