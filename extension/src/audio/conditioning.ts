import { BLOCK_SAMPLES } from "./format";

// The audio graph hands the worklet 128-frame quanta, one channel array each;
// a tab's audio is usually stereo at 48 kHz or 44.1 kHz.

export function downmix(channels: readonly Float32Array[]): Float32Array {
  if (channels.length === 1) return channels[0];
  const mono = new Float32Array(channels[0].length);
  for (const channel of channels) for (let i = 0; i < mono.length; i++) mono[i] += channel[i];
  for (let i = 0; i < mono.length; i++) mono[i] /= channels.length;
  return mono;
}

// Linear interpolation across quanta: the position of the next output sample
// and the last input sample carry over, so blocks join without a seam and a
// rate that is no whole multiple of the target (44.1 kHz) keeps its pace.
export class StreamResampler {
  private readonly step: number;
  // Where the next output sample falls, in input samples from the start of
  // the next quantum; -1 is the previous quantum's last sample.
  private position = 0;
  private previous = 0;

  constructor(sourceRate: number, targetRate: number) {
    if (!(sourceRate > 0) || !(targetRate > 0)) throw new RangeError("taxa de amostragem inválida");
    this.step = sourceRate / targetRate;
  }

  push(input: Float32Array): Float32Array {
    const n = input.length;
    if (n === 0) return new Float32Array(0);
    const out = new Float32Array(Math.max(0, Math.floor((n - 1 - this.position) / this.step) + 1));
    let count = 0;
    let p = this.position;
    for (; p <= n - 1 && count < out.length; p += this.step) {
      const i = Math.floor(p);
      const frac = p - i;
      const a = i < 0 ? this.previous : input[i];
      out[count++] = frac === 0 ? a : a + (input[i + 1] - a) * frac;
    }
    this.position = p - n;
    this.previous = input[n - 1];
    return count === out.length ? out : out.subarray(0, count);
  }
}

export function toInt16(samples: Float32Array): Int16Array {
  const out = new Int16Array(samples.length);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]));
    out[i] = s < 0 ? Math.round(s * 0x8000) : Math.round(s * 0x7fff);
  }
  return out;
}

// Cuts the resampled stream into the gateway's 100 ms blocks, in order.
export class BlockFramer {
  private block = new Int16Array(BLOCK_SAMPLES);
  private filled = 0;

  push(samples: Int16Array): Int16Array[] {
    const blocks: Int16Array[] = [];
    let offset = 0;
    while (offset < samples.length) {
      const take = Math.min(BLOCK_SAMPLES - this.filled, samples.length - offset);
      this.block.set(samples.subarray(offset, offset + take), this.filled);
      this.filled += take;
      offset += take;
      if (this.filled === BLOCK_SAMPLES) {
        blocks.push(this.block);
        this.block = new Int16Array(BLOCK_SAMPLES);
        this.filled = 0;
      }
    }
    return blocks;
  }
}
