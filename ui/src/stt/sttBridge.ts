import { ListenerSet } from "../events/listenerSet";
import type { CorteMotivo } from "../gateway/types";
import { invoke as shellInvoke, listen as shellListen, type Unlisten } from "../shell";
import type { StreamStatus } from "./cloudEngine";
import type { SttGateway } from "./meteredSession";
import { downmixToMono, floatToInt16, resampleLinear, sourceFromFrame, TARGET_SAMPLE_RATE_HZ, type FrameSamples } from "./conditioning";
import { CaptureLease, type CaptureCommand } from "./captureLease";
import { EchoGuard } from "./echo";
import { SttStartCancelledError } from "./errors";
import type { TranscriptionManager } from "./manager";
import { RollingTranscript } from "./rollingTranscript";
import { createSourceManager, type SourceManagerOptions } from "./sourceManager";
import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";
import { TranscriptView } from "./transcriptView";
import { DEFAULT_ENERGY_THRESHOLD, rmsOf } from "./vad";

export const SPEAKING_WINDOW_MS = 900;
const SOURCES: readonly TranscriptSource[] = ["mic", "system"];

export type Perfil = "voz" | "midia";

export interface SttStartOptions {
  sources?: TranscriptSource[];
  perfil?: Perfil;
}

export interface SttBridge {
  start(options?: SttStartOptions): Promise<void>;
  stop(): Promise<void>;
  setSourceEnabled(source: TranscriptSource, enabled: boolean): Promise<void>;
  rollingTranscript(): string;
  clearRollingTranscript(): void;
  hasRecentLowConfidence(): boolean;
  isSpeaking(source: TranscriptSource): boolean;
  switchMode(mode: string): Promise<void>;
  onCorte(listener: (motivo: CorteMotivo) => void): () => void;
  // A source's stream lost and being opened again, and its return; the
  // transcript view shows it as well.
  onStreamStatus(listener: StreamStatusListener): () => void;
  // Every transcript event the view shows (echoes are not), as it comes.
  onTranscript(listener: (event: TranscriptEvent) => void): () => void;
  // At each final text: the time since the last audio of that utterance
  // was captured, in milliseconds.
  onSttLatency(listener: (ms: number) => void): () => void;
}

export type StreamStatusListener = (source: TranscriptSource, status: StreamStatus) => void;

export interface AudioFramePayload {
  samples: FrameSamples;
  sampleRate: number;
  channels: number;
  source: string;
  timestampMs?: number;
}

export interface SttBridgeOptions extends Omit<SourceManagerOptions, "perfil" | "onStatus"> {
  invoke?: (command: CaptureCommand) => Promise<unknown>;
  // The page's one capture, shared with dictation; made over `invoke` when
  // not given.
  capture?: CaptureLease;
  listen?: (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;
  createManager?: (
    source: TranscriptSource,
    onCorte: (motivo: CorteMotivo) => void,
    perfil: () => string,
    onStatus: (status: StreamStatus) => void,
  ) => TranscriptionManager;
  document?: Document;
  now?: () => number;
}

let echoDetectedHandler: (() => void) | null = null;

// One callback for the page: the overlay shows its echo notice there.
export function setEchoDetectedHandler(handler: (() => void) | null): void {
  echoDetectedHandler = handler;
}

export function isFramePayload(payload: unknown): payload is AudioFramePayload {
  if (typeof payload !== "object" || payload === null) return false;
  const frame = payload as Record<string, unknown>;
  // A frame without a usable rate cannot be resampled; it is dropped.
  const rateUsable = typeof frame.sampleRate === "number" && Number.isFinite(frame.sampleRate) && frame.sampleRate > 0;
  const samples = Array.isArray(frame.samples) || frame.samples instanceof Float32Array;
  return samples && rateUsable && typeof frame.channels === "number" && typeof frame.source === "string";
}

export function createSttBridge(gateway: SttGateway, options: SttBridgeOptions = {}): SttBridge {
  return new Controller(gateway, options);
}

// The overlay's transcription controller. start, stop, setSourceEnabled and
// switchMode run one at a time, in call order, so none of them ever sees
// another half done. A stop or a newer start also cancels the start ahead of
// it: the engine that start is opening is stopped at once (socket closed,
// gateway session ended), the start gives up at its next step with
// SttStartCancelledError, and the full stop that follows it in the queue
// closes whatever it had already opened, capture included.
class Controller implements SttBridge {
  private readonly managers: ReadonlyMap<TranscriptSource, TranscriptionManager>;
  private readonly capture: CaptureLease;
  private readonly listen: (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;
  private readonly now: () => number;
  private readonly view: TranscriptView;
  private readonly echo = new EchoGuard();
  private readonly rolling = new RollingTranscript();
  private readonly active = new Set<TranscriptSource>();
  private readonly disabled = new Set<TranscriptSource>();
  private readonly subscriptions = new Map<TranscriptSource, () => void>();
  private readonly lastPartialAt = new Map<TranscriptSource, number>();
  private readonly corteListeners = new ListenerSet<[CorteMotivo]>("[veloro] falha ao avisar o corte da transcrição:");
  private readonly statusListeners = new ListenerSet<Parameters<StreamStatusListener>>("[veloro] falha ao avisar a reconexão da transcrição:");
  private readonly transcriptListeners = new ListenerSet<[TranscriptEvent]>("[veloro] falha ao entregar o texto da transcrição:");
  private readonly latencyListeners = new ListenerSet<[number]>("[veloro] falha ao avisar a latência da transcrição:");
  // When each source last captured audio loud enough to be speech.
  private readonly lastLoudAt = new Map<TranscriptSource, number>();
  private readonly starting = new Set<TranscriptionManager>();
  private running = false;
  private frameUnlisten: Unlisten | null = null;
  private corteReported = false;
  private echoReported = false;
  private perfil: Perfil = "voz";
  private queue: Promise<unknown> = Promise.resolve();
  private generation = 0;

  constructor(gateway: SttGateway, options: SttBridgeOptions) {
    this.capture = options.capture ?? new CaptureLease(options.invoke ?? ((command) => shellInvoke(command)));
    this.listen = options.listen ?? ((event, handler) => shellListen(event, handler));
    this.now = options.now ?? (() => Date.now());
    this.view = new TranscriptView(options.document ?? document);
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
    return this.rolling.text();
  }

  clearRollingTranscript(): void {
    this.rolling.clear();
    this.echo.clear();
    this.echoReported = false;
  }

  hasRecentLowConfidence(): boolean {
    return this.rolling.hasRecentLowConfidence();
  }

  isSpeaking(source: TranscriptSource): boolean {
    const at = this.lastPartialAt.get(source);
    return at !== undefined && this.now() - at <= SPEAKING_WINDOW_MS;
  }

  onCorte(listener: (motivo: CorteMotivo) => void): () => void {
    return this.corteListeners.add(listener);
  }

  onStreamStatus(listener: StreamStatusListener): () => void {
    return this.statusListeners.add(listener);
  }

  onTranscript(listener: (event: TranscriptEvent) => void): () => void {
    return this.transcriptListeners.add(listener);
  }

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
      manager.onTranscript((event) => this.handleEvent(event)),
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
    if (this.running || this.active.size > 0 || this.frameUnlisten) await this.fullStop();
    this.view.forgetLines();
    this.corteReported = false;
    const requested = options.sources ?? SOURCES.filter((source) => !this.disabled.has(source));
    for (const source of requested) this.active.add(source);
    this.perfil = options.perfil ?? "voz";
    for (const source of SOURCES) {
      if (this.active.has(source)) await this.startManager(generation, source);
    }
    this.running = true;
    this.frameUnlisten = await this.listen("audio://frame", (payload) => this.handleFrame(payload));
    await this.cancellable(generation, this.capture.acquire("rodada"));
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
    try {
      await this.capture.release("rodada");
    } catch (failure) {
      console.warn("[veloro] falha ao parar audio_bridge::stop_capture:", failure);
    }
    const unlisten = this.frameUnlisten;
    this.frameUnlisten = null;
    try {
      await unlisten?.();
    } catch (failure) {
      console.warn("[veloro] falha ao remover o ouvinte de audio://frame:", failure);
    }
    // Idle managers return at once; stopping every one also waits for an
    // engine a cancelled start is still closing, and for the last results
    // of the streams, which go into the transcript before it is closed.
    await Promise.all(SOURCES.map((source) => this.managerOf(source).stop()));
    for (const unsubscribe of this.subscriptions.values()) unsubscribe();
    this.subscriptions.clear();
    this.active.clear();
    for (const line of this.view.closeLines()) this.rolling.appendLine(line);
    this.view.forgetLines();
    this.view.closeNotices();
    this.lastPartialAt.clear();
    this.lastLoudAt.clear();
  }

  private managerOf(source: TranscriptSource): TranscriptionManager {
    return this.managers.get(source) as TranscriptionManager;
  }

  private handleFrame(payload: unknown): void {
    if (!isFramePayload(payload)) return;
    const source = sourceFromFrame(payload.source);
    if (!this.active.has(source)) return;
    const mono = downmixToMono(payload.samples, payload.channels);
    const samples = floatToInt16(resampleLinear(mono, payload.sampleRate, TARGET_SAMPLE_RATE_HZ));
    if (rmsOf(samples) >= DEFAULT_ENERGY_THRESHOLD) this.lastLoudAt.set(source, this.now());
    this.managerOf(source).pushAudio(samples, source, TARGET_SAMPLE_RATE_HZ);
  }

  private handleEvent(event: TranscriptEvent): void {
    this.renderTranscriptEvent(event);
    this.rolling.append(event, this.now());
  }

  private renderTranscriptEvent(event: TranscriptEvent): void {
    if (event.isEmpty()) return;
    const now = this.now();
    if (event.isFinal && event.source === "system") {
      this.echo.recordSystemFinal(event.text, now);
    } else if (event.source === "mic" && this.echo.isEcho(event.text, now)) {
      this.view.dropOpenLine("mic");
      if (!this.echoReported) {
        this.echoReported = true;
        try {
          echoDetectedHandler?.();
        } catch (failure) {
          console.warn("[veloro] falha no aviso de eco:", failure);
        }
      }
      return;
    }
    if (event.isFinal) this.lastPartialAt.delete(event.source);
    else this.lastPartialAt.set(event.source, now);
    this.view.show(event);
    if (event.isFinal) this.reportLatency(event.source, now);
    this.transcriptListeners.emit(event);
  }

  // Measured once per utterance: a second final with no audio since has
  // nothing to measure.
  private reportLatency(source: TranscriptSource, now: number): void {
    const at = this.lastLoudAt.get(source);
    if (at === undefined) return;
    this.lastLoudAt.delete(source);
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
