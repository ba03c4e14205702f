import type { AudioChunk } from "./transcriptEvent";

export const DEFAULT_ENERGY_THRESHOLD = 0.02;
export const DEFAULT_HANGOVER_CHUNKS = 2;

export interface EnergyVadOptions {
  energyThreshold?: number | null;
  hangoverChunks?: number | null;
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

// Lets a few quiet chunks through after speech so word endings and short
// pauses reach the recogniser; longer silence costs no traffic at all.
export class EnergyVad {
  readonly energyThreshold: number;
  readonly hangoverChunks: number;
  silentChunksSinceSpeech = 0;

  constructor(options: EnergyVadOptions = {}) {
    this.energyThreshold = options.energyThreshold ?? DEFAULT_ENERGY_THRESHOLD;
    this.hangoverChunks = options.hangoverChunks ?? DEFAULT_HANGOVER_CHUNKS;
  }

  hasSpeech(chunk: AudioChunk): boolean {
    if (rmsOf(chunk.samples) >= this.energyThreshold) {
      this.silentChunksSinceSpeech = 0;
      return true;
    }
    if (this.silentChunksSinceSpeech >= this.hangoverChunks) return false;
    this.silentChunksSinceSpeech += 1;
    return true;
  }

  reset(): void {
    this.silentChunksSinceSpeech = 0;
  }
}
