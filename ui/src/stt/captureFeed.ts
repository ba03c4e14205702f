import type { Unlisten } from "../shell";
import { downmixToMono, floatToInt16, resampleLinear, sourceFromFrame, TARGET_SAMPLE_RATE_HZ, type FrameSamples } from "./conditioning";
import type { CaptureLease } from "./captureLease";
import type { TranscriptSource } from "./transcriptEvent";
import { DEFAULT_ENERGY_THRESHOLD, rmsOf } from "./vad";

export interface AudioFramePayload {
  samples: FrameSamples;
  sampleRate: number;
  channels: number;
  source: string;
}

// Where the blocks go: the manager of each source being transcribed.
export interface FrameSink {
  accepts(source: TranscriptSource): boolean;
  push(source: TranscriptSource, samples: Int16Array): void;
}

export type ListenToHost = (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;

export function isFramePayload(payload: unknown): payload is AudioFramePayload {
  if (typeof payload !== "object" || payload === null) return false;
  const frame = payload as Record<string, unknown>;
  // A frame without a usable rate cannot be resampled; it is dropped.
  const rateUsable = typeof frame.sampleRate === "number" && Number.isFinite(frame.sampleRate) && frame.sampleRate > 0;
  const samples = Array.isArray(frame.samples) || frame.samples instanceof Float32Array;
  return samples && rateUsable && typeof frame.channels === "number" && typeof frame.source === "string";
}

// The round's audio from the host: the capture held, each "audio://frame"
// of a source the sink takes conditioned into one 16 kHz block, and when each
// source last sounded like speech.
export class CaptureFeed {
  private unlisten: Unlisten | null = null;
  private readonly lastLoudAt = new Map<TranscriptSource, number>();

  constructor(
    private readonly capture: CaptureLease,
    private readonly listen: ListenToHost,
    private readonly now: () => number,
    private readonly sink: FrameSink,
  ) {}

  get listening(): boolean {
    return this.unlisten !== null;
  }

  async listenToFrames(): Promise<void> {
    this.unlisten = await this.listen("audio://frame", (payload) => this.handleFrame(payload));
  }

  acquire(): Promise<void> {
    return this.capture.acquire("rodada");
  }

  async close(): Promise<void> {
    try {
      await this.capture.release("rodada");
    } catch (failure) {
      console.warn("[veloro] falha ao parar audio_bridge::stop_capture:", failure);
    }
    const unlisten = this.unlisten;
    this.unlisten = null;
    try {
      await unlisten?.();
    } catch (failure) {
      console.warn("[veloro] falha ao remover o ouvinte de audio://frame:", failure);
    }
  }

  // When the source last captured audio loud enough to be speech, taken
  // once: a second final with no audio since has nothing to measure.
  takeLoudAt(source: TranscriptSource): number | undefined {
    const at = this.lastLoudAt.get(source);
    this.lastLoudAt.delete(source);
    return at;
  }

  forgetLoudness(): void {
    this.lastLoudAt.clear();
  }

  private handleFrame(payload: unknown): void {
    if (!isFramePayload(payload)) return;
    const source = sourceFromFrame(payload.source);
    if (!this.sink.accepts(source)) return;
    const mono = downmixToMono(payload.samples, payload.channels);
    const samples = floatToInt16(resampleLinear(mono, payload.sampleRate, TARGET_SAMPLE_RATE_HZ));
    if (rmsOf(samples) >= DEFAULT_ENERGY_THRESHOLD) this.lastLoudAt.set(source, this.now());
    this.sink.push(source, samples);
  }
}
