import { ListenerSet } from "../events/listenerSet";
import type { SttEngine, TranscriptListener } from "./engine";
import { SttStartCancelledError } from "./errors";
import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";
import { EnergyVad, type EnergyVadOptions } from "./vad";

// One source's engine, gated by that source's voice activity detector.
export class TranscriptionManager {
  private readonly engineFactory: (mode: string) => SttEngine;
  private readonly vadOptionsTemplate: EnergyVadOptions;
  private readonly vadBySource = new Map<TranscriptSource, EnergyVad>();
  private readonly listeners = new ListenerSet<[TranscriptEvent]>();
  private mode: string = "cloud";
  private engine: SttEngine | null = null;
  private unsubscribeEngine: (() => void) | null = null;
  private started = false;
  // Engines being stopped; every stop waits for all of them, so a stop that
  // overlaps another returns only once both engines have closed.
  private readonly stopping = new Set<Promise<void>>();

  constructor(engineFactory: (mode: string) => SttEngine, vadOptionsTemplate: EnergyVadOptions = {}) {
    this.engineFactory = engineFactory;
    this.vadOptionsTemplate = vadOptionsTemplate;
  }

  currentMode(): string {
    return this.mode;
  }

  onTranscript(listener: TranscriptListener): () => void {
    return this.listeners.add(listener);
  }

  async start(): Promise<void> {
    if (this.engine) await this.stop();
    const engine = this.attach(this.engineFactory(this.mode));
    await engine.start();
    // A stop while the engine was opening has already let go of it.
    if (this.engine !== engine) throw new SttStartCancelledError();
    this.started = true;
  }

  pushAudio(samples: Int16Array, source: TranscriptSource, sampleRateHz: number): void {
    const engine = this.engine;
    if (!this.started || !engine) return;
    const chunk = { samples, sampleRateHz };
    let vad = this.vadBySource.get(source);
    if (!vad) {
      vad = new EnergyVad(this.vadOptionsTemplate);
      this.vadBySource.set(source, vad);
    }
    if (vad.hasSpeech(chunk)) engine.pushAudio(chunk);
  }

  async switchMode(mode: string): Promise<void> {
    if (mode === this.mode && this.engine) return;
    if (!this.started) {
      this.mode = mode;
      return;
    }
    await this.release();
    this.mode = mode;
    this.started = false;
    const engine = this.attach(this.engineFactory(mode));
    await engine.start();
    if (this.engine !== engine) throw new SttStartCancelledError();
    this.started = true;
  }

  async stop(): Promise<void> {
    this.started = false;
    await this.release();
  }

  private attach(engine: SttEngine): SttEngine {
    this.unsubscribeEngine?.();
    this.engine = engine;
    this.unsubscribeEngine = engine.onTranscript((event) => {
      this.listeners.emit(event);
    });
    return engine;
  }

  private async release(): Promise<void> {
    const engine = this.engine;
    const unsubscribe = this.unsubscribeEngine;
    this.unsubscribeEngine = null;
    this.engine = null;
    if (engine) {
      // A closing stream's last results are still heard; a new engine may
      // start meanwhile.
      const stopped = engine
        .stop()
        .catch(() => {})
        .then(() => unsubscribe?.());
      this.stopping.add(stopped);
      void stopped.then(() => this.stopping.delete(stopped));
    }
    await Promise.all([...this.stopping]);
  }
}
