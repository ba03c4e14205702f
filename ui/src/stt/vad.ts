import type { AudioChunk } from "./transcriptEvent";

export const DEFAULT_ENERGY_THRESHOLD = 0.02;
// Quiet audio still sent after speech, in audio time. It keeps word endings
// and short pauses, and gives the provider the trailing silence it needs to
// close an utterance: its end-of-utterance gap is 1000 ms of audio.
export const DEFAULT_HANGOVER_MS = 1500;

export interface EnergyVadOptions {
  energyThreshold?: number | null;
  hangoverMs?: number | null;
}

export function rmsOf(samples: Int16Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) {
    const s = samples[i] / 32768;
    sum += s * s;
  }
  return Math.sqrt(sum / samples.length);
}

const durationMsOf = (chunk: AudioChunk): number => (chunk.sampleRateHz > 0 ? (chunk.samples.length * 1000) / chunk.sampleRateHz : 0);

// Lets quiet chunks through for a while after speech; longer silence is not
// sent at all. The hangover counts the audio's own duration, so it means the
// same whatever size of buffer the host's devices deliver.
export class EnergyVad {
  readonly energyThreshold: number;
  readonly hangoverMs: number;
  silentMsSinceSpeech = 0;

  constructor(options: EnergyVadOptions = {}) {
    this.energyThreshold = options.energyThreshold ?? DEFAULT_ENERGY_THRESHOLD;
    this.hangoverMs = options.hangoverMs ?? DEFAULT_HANGOVER_MS;
  }

  hasSpeech(chunk: AudioChunk): boolean {
    if (rmsOf(chunk.samples) >= this.energyThreshold) {
      this.silentMsSinceSpeech = 0;
      return true;
    }
    if (this.silentMsSinceSpeech >= this.hangoverMs) return false;
    this.silentMsSinceSpeech += durationMsOf(chunk);
    return true;
  }

  reset(): void {
    this.silentMsSinceSpeech = 0;
  }
}
