import type { CorteMotivo } from "../gateway/types";
import { listen as shellListen, type Unlisten } from "../shell";
import type { CaptureLease } from "./captureLease";
import { downmixToMono, floatToInt16, resampleLinear, sourceFromFrame, TARGET_SAMPLE_RATE_HZ } from "./conditioning";
import type { SttEngine } from "./engine";
import { isFramePayload } from "./captureFeed";
import type { AudioChunk } from "./transcriptEvent";
import { DEFAULT_ENERGY_THRESHOLD, EnergyVad, rmsOf } from "./vad";

// Dictation ends by itself after this much silence, in audio time.
export const DICTATION_SILENCE_MS = 4000;

export type DictationEnd = "silence" | "stopped" | "cut";

export interface DictationListener {
  // Everything recognised so far: the final text kept, and the partial
  // text that the next result replaces.
  text(finalText: string, partialText: string): void;
  ended(why: DictationEnd): void;
}

// An engine for the microphone alone, with the cut it reports when the
// account cannot pay.
export interface DictationEngine extends SttEngine {
  onCorte?(listener: (motivo: CorteMotivo) => void): () => void;
}

export interface DictationStreamOptions {
  capture: CaptureLease;
  // A fresh engine for every dictation: a stream and a metered session of
  // its own, apart from the round's.
  createEngine: () => DictationEngine;
  listen?: (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;
  silenceMs?: number;
}

const durationMs = (chunk: AudioChunk) => (chunk.samples.length * 1000) / chunk.sampleRateHz;

// Voice typing where the system has none: the microphone streamed through
// the speech service while the user dictates. It shares the host's capture
// with a round, so a round's microphone goes on untouched.
export class DictationStream {
  private engine: DictationEngine | null = null;
  // Whose results fill the text: the running engine, or the one whose
  // stream is closing, until the next dictation starts.
  private heard: DictationEngine | null = null;
  private unlisten: Unlisten | null = null;
  private unsubscribe: (() => void)[] = [];
  private listener: DictationListener | null = null;
  private readonly listen: (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;
  private readonly silenceMs: number;
  private vad = new EnergyVad();
  private silentMs = 0;
  private finals: string[] = [];
  private stopping: Promise<void> | null = null;

  constructor(private readonly options: DictationStreamOptions) {
    this.listen = options.listen ?? ((event, handler) => shellListen(event, handler));
    this.silenceMs = options.silenceMs ?? DICTATION_SILENCE_MS;
  }

  get running(): boolean {
    return this.engine !== null;
  }

  // Resolves once the stream is open and the microphone flows; a failure
  // leaves nothing running.
  async start(listener: DictationListener): Promise<void> {
    if (this.engine) return;
    const engine = this.options.createEngine();
    this.engine = engine;
    this.heard = engine;
    this.listener = listener;
    this.finals = [];
    this.silentMs = 0;
    this.vad = new EnergyVad();
    this.stopping = null;
    this.unsubscribe = [
      engine.onTranscript((event) => {
        if (this.heard !== engine || event.source !== "mic") return;
        const text = event.text.trim();
        if (event.isFinal && text) this.finals.push(text);
        listener.text(this.finals.join(" "), event.isFinal ? "" : text);
      }),
      engine.onCorte?.(() => void this.finish("cut")) ?? (() => {}),
    ];
    try {
      await engine.start();
      if (this.engine !== engine) return;
      this.unlisten = await this.listen("audio://frame", (payload) => this.handleFrame(engine, payload));
      if (this.engine !== engine) return;
      await this.options.capture.acquire("ditado");
    } catch (failure) {
      if (this.engine === engine) await this.release(engine);
      throw failure;
    }
  }

  stop(): Promise<void> {
    return this.finish("stopped");
  }

  private finish(why: DictationEnd): Promise<void> {
    const engine = this.engine;
    if (!engine) return this.stopping ?? Promise.resolve();
    const listener = this.listener;
    this.stopping = this.release(engine).then(() => listener?.ended(why));
    return this.stopping;
  }

  // The microphone is let go at once; the stream's last results still
  // reach the text before the dictation is said to have ended.
  private async release(engine: DictationEngine): Promise<void> {
    this.engine = null;
    this.listener = null;
    const unsubscribe = this.unsubscribe;
    this.unsubscribe = [];
    const unlisten = this.unlisten;
    this.unlisten = null;
    const stopped = engine.stop().catch(() => {});
    try {
      await unlisten?.();
    } catch (failure) {
      console.warn("[veloro] falha ao remover o ouvinte de audio://frame do ditado:", failure);
    }
    try {
      await this.options.capture.release("ditado");
    } catch (failure) {
      console.warn("[veloro] falha ao liberar a captura do ditado:", failure);
    }
    await stopped;
    for (const drop of unsubscribe) drop();
  }

  private handleFrame(engine: DictationEngine, payload: unknown): void {
    if (this.engine !== engine || !isFramePayload(payload) || sourceFromFrame(payload.source) !== "mic") return;
    const mono = downmixToMono(payload.samples, payload.channels);
    const chunk = { samples: floatToInt16(resampleLinear(mono, payload.sampleRate, TARGET_SAMPLE_RATE_HZ)), sampleRateHz: TARGET_SAMPLE_RATE_HZ };
    if (this.vad.hasSpeech(chunk)) engine.pushAudio(chunk);
    this.silentMs = rmsOf(chunk.samples) >= DEFAULT_ENERGY_THRESHOLD ? 0 : this.silentMs + durationMs(chunk);
    if (this.silentMs >= this.silenceMs) void this.finish("silence");
  }
}
