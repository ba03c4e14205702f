import { describe, expect, it } from "vitest";
import { BlockFramer, downmix, StreamResampler, toInt16 } from "./conditioning";
import { BLOCK_SAMPLES, TARGET_RATE } from "./format";

const QUANTUM = 128;

// A sine as the audio graph delivers it: 128-frame quanta at `rate`.
function sineQuanta(rate: number, hz: number, seconds: number): Float32Array[] {
  const total = Math.round(rate * seconds);
  const quanta: Float32Array[] = [];
  for (let start = 0; start < total; start += QUANTUM) {
    const q = new Float32Array(Math.min(QUANTUM, total - start));
    for (let i = 0; i < q.length; i++) q[i] = 0.5 * Math.sin((2 * Math.PI * hz * (start + i)) / rate);
    quanta.push(q);
  }
  return quanta;
}

function conditioned(rate: number, quanta: Float32Array[]): { samples: Int16Array; blocks: Int16Array[] } {
  const resampler = new StreamResampler(rate, TARGET_RATE);
  const framer = new BlockFramer();
  const parts: Int16Array[] = [];
  const blocks: Int16Array[] = [];
  for (const q of quanta) {
    const pcm = toInt16(resampler.push(q));
    parts.push(pcm);
    blocks.push(...framer.push(pcm));
  }
  const samples = new Int16Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) samples.set(p, (at += p.length) - p.length);
  return { samples, blocks };
}

describe("tab audio to 16 kHz blocks", () => {
  it.each([
    [48_000, 2],
    [44_100, 25],
    [16_000, 1],
  ])("a 440 Hz sine at %i Hz comes out as the same sine at 16 kHz (within %i of 32767)", (rate, tolerance) => {
    const { samples } = conditioned(rate, sineQuanta(rate, 440, 1));
    // One second in gives one second out, give or take the last sample.
    expect(Math.abs(samples.length - TARGET_RATE)).toBeLessThanOrEqual(1);
    let worst = 0;
    for (let k = 0; k < samples.length; k++) {
      const expected = Math.round(0.5 * 0x7fff * Math.sin((2 * Math.PI * 440 * k) / TARGET_RATE));
      worst = Math.max(worst, Math.abs(samples[k] - expected));
    }
    expect(worst).toBeLessThanOrEqual(tolerance);
  });

  it("cuts whole 100 ms blocks in order and keeps the rest for the next one", () => {
    const framer = new BlockFramer();
    const ramp = (from: number, n: number) => Int16Array.from({ length: n }, (_, i) => from + i);
    expect(framer.push(ramp(0, 1000))).toEqual([]);
    const blocks = [...framer.push(ramp(1000, 2500)), ...framer.push(ramp(3500, 100))];
    expect(blocks.map((b) => b.length)).toEqual([BLOCK_SAMPLES, BLOCK_SAMPLES]);
    expect(Array.from(blocks[0].subarray(0, 2))).toEqual([0, 1]);
    expect(blocks[0][BLOCK_SAMPLES - 1]).toBe(BLOCK_SAMPLES - 1);
    expect(blocks[1][0]).toBe(BLOCK_SAMPLES);
    expect(blocks[1][BLOCK_SAMPLES - 1]).toBe(2 * BLOCK_SAMPLES - 1);
    // 3600 samples pushed: two blocks out, 400 waiting.
    expect(framer.push(ramp(3600, BLOCK_SAMPLES - 401))).toEqual([]);
    expect(framer.push(ramp(4799, 1))[0][BLOCK_SAMPLES - 1]).toBe(4799);
  });

  it("a second of 48 kHz stereo gives ten blocks", () => {
    const left = sineQuanta(48_000, 440, 1);
    const stereo = left.map((q) => downmix([q, q]));
    expect(conditioned(48_000, stereo).blocks.map((b) => b.length)).toEqual(Array(10).fill(BLOCK_SAMPLES));
  });

  it("downmixes channels by their mean and clips to 16 bits", () => {
    expect(Array.from(downmix([Float32Array.of(1, 0.5), Float32Array.of(0, -0.5)]))).toEqual([0.5, 0]);
    expect(Array.from(toInt16(Float32Array.of(-2, -1, 0, 1, 2)))).toEqual([-32768, -32768, 0, 32767, 32767]);
  });
});
