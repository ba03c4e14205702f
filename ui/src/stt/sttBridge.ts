import { ListenerSet } from "../events/listenerSet";
import type { CorteMotivo } from "../gateway/types";
import { invoke as shellInvoke, listen as shellListen } from "../shell";
import { CaptureFeed, type ListenToHost } from "./captureFeed";
import { CaptureLease, type CaptureCommand } from "./captureLease";
import type { StreamStatus } from "./cloudEngine";
import { TARGET_SAMPLE_RATE_HZ } from "./conditioning";
import { SttStartCancelledError } from "./errors";
import type { TranscriptionManager } from "./manager";
import type { SttGateway } from "./meteredSession";
import { RoundTranscript } from "./roundTranscript";
import { createSourceManager, type SourceManagerOptions } from "./sourceManager";
import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";
import { TranscriptView } from "./transcriptView";

const SOURCES: readonly TranscriptSource[] = ["mic", "system"];

export type Perfil = "voz" | "midia";

export interface SttStartOptions {
  sources?: TranscriptSource[];
  perfil?: Perfil;
}

export type StreamStatusListener = (source: TranscriptSource, status: StreamStatus) => void;

export interface SttBridgeOptions extends Omit<SourceManagerOptions, "perfil" | "onStatus"> {
  invoke?: (command: CaptureCommand) => Promise<unknown>;
  // The page's one capture, shared with dictation; made over `invoke` when
  // not given.
  capture?: CaptureLease;
  listen?: ListenToHost;
  createManager?: (
    source: TranscriptSource,
    onCorte: (motivo: CorteMotivo) => void,
    perfil: () => string,
    onStatus: (status: StreamStatus) => void,
  ) => TranscriptionManager;
  // The main panel's transcript body, where the lines are drawn.
  transcriptBody?: HTMLElement | null;
  now?: () => number;
}

let echoDetectedHandler: (() => void) | null = null;

// One callback for the page: the overlay shows its echo notice there.
export function setEchoDetectedHandler(handler: (() => void) | null): void {
  echoDetectedHandler = handler;
}

export function createSttBridge(gateway: SttGateway, options: SttBridgeOptions = {}): SttBridge {
  return new SttBridge(gateway, options);
}

function tellEchoDetected(): void {
  try {
    echoDetectedHandler?.();
  } catch (failure) {
    console.warn("[veloro] falha no aviso de eco:", failure);
  }
}

// The overlay's transcription controller. start, stop, setSourceEnabled and
// switchMode run one at a time, in call order, so none of them ever sees
// another half done. A stop or a newer start also cancels the start ahead of
// it: the engine that start is opening is stopped at once (socket closed,
// gateway session ended), the start gives up at its next step with
// SttStartCancelledError, and the full stop that follows it in the queue
// closes whatever it had already opened, capture included.
export class SttBridge {
  private readonly managers: ReadonlyMap<TranscriptSource, TranscriptionManager>;
  private readonly feed: CaptureFeed;
  private readonly view: TranscriptView;
  private readonly transcript: RoundTranscript;
  private readonly active = new Set<TranscriptSource>();
  private readonly disabled = new Set<TranscriptSource>();
  private readonly subscriptions = new Map<TranscriptSource, () => void>();
  private readonly corteListeners = new ListenerSet<[CorteMotivo]>("[veloro] falha ao avisar o corte da transcrição:");
  private readonly statusListeners = new ListenerSet<Parameters<StreamStatusListener>>("[veloro] falha ao avisar a reconexão da transcrição:");
  private readonly transcriptListeners = new ListenerSet<[TranscriptEvent]>("[veloro] falha ao entregar o texto da transcrição:");
  private readonly latencyListeners = new ListenerSet<[number]>("[veloro] falha ao avisar a latência da transcrição:");
  private readonly starting = new Set<TranscriptionManager>();
  private running = false;
  private corteReported = false;
  private perfil: Perfil = "voz";
  private queue: Promise<unknown> = Promise.resolve();
  private generation = 0;

  constructor(gateway: SttGateway, options: SttBridgeOptions) {
    const capture = options.capture ?? new CaptureLease(options.invoke ?? ((command) => shellInvoke(command)));
    const listen = options.listen ?? ((event, handler) => shellListen(event, handler));
    const now = options.now ?? (() => Date.now());
    this.feed = new CaptureFeed(capture, listen, now, {
      accepts: (source) => this.active.has(source),
      push: (source, samples) => this.managerOf(source).pushAudio(samples, source, TARGET_SAMPLE_RATE_HZ),
    });
    this.view = new TranscriptView(options.transcriptBody ?? null);
    this.transcript = new RoundTranscript(this.view, now, {
      echoDetected: tellEchoDetected,
      shown: (event, at) => this.reportShown(event, at),
    });
    const perfil = () => this.perfil;
    const onCorte = (motivo: CorteMotivo) => this.reportCorte(motivo);
    const { createWebSocket, deepgramUrl, invokeLocal, timers } = options;
    const create =
      options.createManager ??
      ((source, cut, read, onStatus) => createSourceManager(gateway, source, cut, { createWebSocket, deepgramUrl, invokeLocal, timers, perfil: read, onStatus }));
    this.managers = new Map(SOURCES.map((source) => [source, create(source, onCorte, perfil, (status) => this.reportStatus(source, status))]));
  }

  start(options: SttStartOptions = {}): Promise<void> {
    const generation = this.supersede();
    return this.enqueue(() => this.runStart(generation, options));
  }

  stop(): Promise<void> {
    this.supersede();
    return this.enqueue(() => this.fullStop());
  }

  setSourceEnabled(source: TranscriptSource, enabled: boolean): Promise<void> {
    const generation = this.generation;
    return this.enqueue(() => this.runSetSource(generation, source, enabled));
  }

  switchMode(mode: string): Promise<void> {
    const generation = this.generation;
    return this.enqueue(async () => {
      await this.cancellable(generation, Promise.all(SOURCES.map((source) => this.managerOf(source).switchMode(mode))));
    });
  }

  rollingTranscript(): string {
    return this.transcript.rollingText();
  }

  clearRollingTranscript(): void {
    this.transcript.clearRolling();
  }

  hasRecentLowConfidence(): boolean {
    return this.transcript.hasRecentLowConfidence();
  }

  isSpeaking(source: TranscriptSource): boolean {
    return this.transcript.isSpeaking(source);
  }

  onCorte(listener: (motivo: CorteMotivo) => void): () => void {
    return this.corteListeners.add(listener);
  }

  // A source's stream lost and being opened again, and its return; the
  // transcript view shows it as well.
  onStreamStatus(listener: StreamStatusListener): () => void {
    return this.statusListeners.add(listener);
  }

  // Every transcript event the view shows (echoes are not), as it comes.
  onTranscript(listener: (event: TranscriptEvent) => void): () => void {
    return this.transcriptListeners.add(listener);
  }

  // At each final text: the time since the last audio of that utterance
  // was captured, in milliseconds.
  onSttLatency(listener: (ms: number) => void): () => void {
    return this.latencyListeners.add(listener);
  }

  private enqueue<T>(operation: () => Promise<T>): Promise<T> {
    const result = this.queue.then(operation);
    this.queue = result.catch(() => {});
    return result;
  }

  // Called by stop and start: whatever start is still waiting becomes stale,
  // and the engines it is opening are stopped now rather than after they open.
  private supersede(): number {
    this.generation += 1;
    for (const manager of this.starting) void manager.stop();
    return this.generation;
  }

  private async cancellable<T>(generation: number, step: Promise<T>): Promise<T> {
    let result: T;
    try {
      result = await step;
    } catch (failure) {
      if (generation !== this.generation) throw new SttStartCancelledError();
      throw failure;
    }
    if (generation !== this.generation) throw new SttStartCancelledError();
    return result;
  }

  private async startManager(generation: number, source: TranscriptSource): Promise<void> {
    const manager = this.managerOf(source);
    this.subscriptions.get(source)?.();
    this.subscriptions.set(
      source,
      manager.onTranscript((event) => this.transcript.take(event)),
    );
    this.starting.add(manager);
    try {
      await this.cancellable(generation, manager.start());
    } finally {
      this.starting.delete(manager);
    }
  }

  private async runStart(generation: number, options: SttStartOptions): Promise<void> {
    if (generation !== this.generation) throw new SttStartCancelledError();
    if (this.running || this.active.size > 0 || this.feed.listening) await this.fullStop();
    this.transcript.beginRound();
    this.corteReported = false;
    const requested = options.sources ?? SOURCES.filter((source) => !this.disabled.has(source));
    for (const source of requested) this.active.add(source);
    this.perfil = options.perfil ?? "voz";
    for (const source of SOURCES) {
      if (this.active.has(source)) await this.startManager(generation, source);
    }
    this.running = true;
    await this.feed.listenToFrames();
    await this.cancellable(generation, this.feed.acquire());
  }

  private async runSetSource(generation: number, source: TranscriptSource, enabled: boolean): Promise<void> {
    if (enabled) {
      this.disabled.delete(source);
      if (!this.running || this.active.has(source)) return;
      this.active.add(source);
      await this.startManager(generation, source);
      return;
    }
    this.disabled.add(source);
    if (!this.running || !this.active.has(source)) return;
    this.active.delete(source);
    // What the source said last still arrives while its stream closes.
    await this.managerOf(source).stop();
    this.subscriptions.get(source)?.();
    this.subscriptions.delete(source);
  }

  private async fullStop(): Promise<void> {
    this.running = false;
    await this.feed.close();
    // Idle managers return at once; stopping every one also waits for an
    // engine a cancelled start is still closing, and for the last results
    // of the streams, which go into the transcript before it is closed.
    await Promise.all(SOURCES.map((source) => this.managerOf(source).stop()));
    for (const unsubscribe of this.subscriptions.values()) unsubscribe();
    this.subscriptions.clear();
    this.active.clear();
    this.transcript.endRound();
    this.feed.forgetLoudness();
  }

  private managerOf(source: TranscriptSource): TranscriptionManager {
    return this.managers.get(source) as TranscriptionManager;
  }

  private reportShown(event: TranscriptEvent, now: number): void {
    if (event.isFinal) this.reportLatency(event.source, now);
    this.transcriptListeners.emit(event);
  }

  // Measured once per utterance: a second final with no audio since has
  // nothing to measure.
  private reportLatency(source: TranscriptSource, now: number): void {
    const at = this.feed.takeLoudAt(source);
    if (at === undefined) return;
    this.latencyListeners.emit(Math.max(0, now - at));
  }

  private reportStatus(source: TranscriptSource, status: StreamStatus): void {
    if (!this.active.has(source)) return;
    this.view.showStatus(source, status);
    this.statusListeners.emit(source, status);
  }

  private reportCorte(motivo: CorteMotivo): void {
    if (this.corteReported) return;
    this.corteReported = true;
    this.corteListeners.emit(motivo);
  }
}
