import { describe, expect, it } from "vitest";
import { downmixToMono, floatToInt16, resampleLinear, sourceFromFrame } from "./conditioning";
import { languageFromUi } from "./language";
import { EnergyVad, rmsOf } from "./vad";

const f32 = (values: number[]) => Float32Array.from(values);

describe("conditioning a frame", () => {
  it.each([
    ["stereo drops an incomplete trailing frame", [0.5, 0.25, -1, 1, 0.9], 2, [0.375, 0]],
    ["a null sample counts as 0", [null, 0.5, 0.25, null], 2, [0.25, 0.125]],
    ["mono is copied with nulls as 0", [0.1, null], 1, [Math.fround(0.1), 0]],
    ["three channels average", [0.3, 0.3, 0.3], 3, [Math.fround(Math.fround(Math.fround(0.3 + 0.3) + 0.3) / 3)]],
    ["a Float32Array's samples that are not finite count as 0, as nulls do", f32([NaN, 0.5, Infinity, -Infinity]), 2, [0.25, 0]],
    ["the same in mono", f32([NaN, 0.25, -Infinity]), 1, [0, 0.25, 0]],
  ])("downmix: %s", (_name, samples, channels, expected) => {
    expect(Array.from(downmixToMono(samples, channels))).toEqual(expected);
  });

  it("downmix returns a fresh single-precision array even for mono", () => {
    const input = [0.1, 0.2];
    const out = downmixToMono(input, 1);
    expect(out).toBeInstanceOf(Float32Array);
    expect(out).not.toBe(input);
  });

  it("resampling at an equal rate, or of nothing, hands back the very same array", () => {
    const same = f32([0.1, 0.2]);
    expect(resampleLinear(same, 16000, 16000)).toBe(same);
    const empty = f32([]);
    expect(resampleLinear(empty, 48000, 16000)).toBe(empty);
  });

  it.each([
    ["48 kHz to 16 kHz picks every third sample", Array.from({ length: 9 }, (_, i) => i / 16), 48000, 16000, [0, 3 / 16, 6 / 16]],
    ["one sample from 8 kHz to 16 kHz gives two equal samples", [0.5], 8000, 16000, [0.5, 0.5]],
    ["upsampling interpolates between neighbours", [0, 0.5], 8000, 16000, [0, 0.25, 0.5, 0.5]],
    ["a single sample never resamples to nothing", [0.25], 48000, 16000, [0.25]],
  ])("resample: %s", (_name, samples, from, to, expected) => {
    expect(Array.from(resampleLinear(f32(samples), from, to))).toEqual(expected);
  });

  it("turns 480 samples at 48 kHz into 160 at 16 kHz", () => {
    expect(resampleLinear(new Float32Array(480), 48000, 16000)).toHaveLength(160);
  });

  it.each([
    [-1, -32768],
    [1, 32767],
    [0.5, 16383],
    [-0.5, -16384],
    [-0.3, -9830],
    [1e-5, 0],
    [-1e-5, 0],
    [1.7, 32767],
    [-3, -32768],
    [Number.NaN, 0],
    [0, 0],
  ])("16-bit: %f becomes %i", (value, expected) => {
    expect(floatToInt16(f32([value]))[0]).toBe(expected);
  });

  it.each([
    ["microphone", "mic"],
    ["system", "system"],
    ["anything else", "system"],
  ])("the frame source %s is the transcript source %s", (frame, source) => {
    expect(sourceFromFrame(frame)).toBe(source);
  });
});

describe("voice activity", () => {
  const chunk = (value: number, length = 160) => ({ samples: new Int16Array(length).fill(value), sampleRateHz: 16000 });
  const loud = chunk(8000);
  const quiet = chunk(0);

  it.each([
    ["silence", chunk(0), 0],
    ["nothing", chunk(0, 0), 0],
    ["a constant level", chunk(16384), 0.5],
  ])("the energy of %s", (_name, block, rms) => {
    expect(rmsOf(block.samples)).toBe(rms);
  });

  it("counts a chunk exactly at the threshold as speech", () => {
    const atThreshold = chunk(0.02 * 32768);
    const vad = new EnergyVad({ energyThreshold: rmsOf(atThreshold.samples), hangoverMs: 0 });
    expect(vad.hasSpeech(atThreshold)).toBe(true);
  });

  // The hangover is audio time, whatever the size of the host's buffers.
  it.each([
    ["10 ms", 160, 150],
    ["100 ms", 1600, 15],
    ["70 ms (no divisor of it)", 1120, 22],
  ])("after speech, quiet chunks of %s pass for 1.5 s of audio, then stop until speech restarts the count", (_name, length, passing) => {
    const vad = new EnergyVad();
    const [loudChunk, quietChunk] = [chunk(8000, length), chunk(0, length)];
    expect(vad.hasSpeech(loudChunk)).toBe(true);
    const quietRun = () => Array.from({ length: passing + 3 }, () => vad.hasSpeech(quietChunk));
    const expected = [...Array<boolean>(passing).fill(true), false, false, false];
    expect(quietRun()).toEqual(expected);
    expect(vad.hasSpeech(loudChunk)).toBe(true);
    expect(quietRun()).toEqual(expected);
  });

  it("lets a new detector's first 1.5 s of quiet through, and counts an empty chunk as quiet", () => {
    const vad = new EnergyVad();
    const passed = Array.from({ length: 152 }, () => vad.hasSpeech(quiet));
    expect(passed.lastIndexOf(true)).toBe(149);
    expect(vad.hasSpeech(chunk(0, 0))).toBe(false);
  });

  it("takes the defaults for absent or null options and keeps a given 0", () => {
    expect(new EnergyVad({ energyThreshold: null, hangoverMs: null })).toMatchObject({ energyThreshold: 0.02, hangoverMs: 1500 });
    const strict = new EnergyVad({ hangoverMs: 0 });
    expect([strict.hasSpeech(quiet), strict.hasSpeech(loud)]).toEqual([false, true]);
    strict.silentMsSinceSpeech = 5;
    strict.reset();
    expect(strict.silentMsSinceSpeech).toBe(0);
  });
});

describe("the microphone's language", () => {
  it.each([
    ["pt-PT", "pt-BR"],
    ["PT-br", "pt-BR"],
    ["en-GB", "en-US"],
    ["es-MX", "es"],
    ["ja", "ja"],
    ["zh-CN", "multi"],
    ["", "pt-BR"],
    [null, "pt-BR"],
    ["constructor", "multi"],
  ])("UI language %s asks for %s", (ui, stt) => {
    expect(languageFromUi(ui)).toBe(stt);
  });
});
