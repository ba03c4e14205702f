import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export const FRAME_SAMPLES = 960; // 10 ms of 48 kHz stereo

// Real speech as the host would capture it: espeak-ng says the text, sox
// pads it with silence and turns it into 48 kHz stereo 32-bit floats.
export async function speechRecording(dir: string, text: string, padBeforeSec: number, padAfterSec: number): Promise<Float32Array> {
  const wav = join(dir, "fala.wav");
  const raw = join(dir, "fala.f32");
  await run("espeak-ng", ["-v", "pt-br", "-w", wav, text]);
  await run("sox", [wav, "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", "-L", "-t", "raw", raw, "pad", String(padBeforeSec), String(padAfterSec)]);
  const bytes = await readFile(raw);
  const frames = Math.floor(bytes.length / 4 / FRAME_SAMPLES);
  const samples = new Float32Array(frames * FRAME_SAMPLES);
  for (let i = 0; i < samples.length; i++) samples[i] = bytes.readFloatLE(4 * i);
  return samples;
}
