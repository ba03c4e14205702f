import type { CorteMotivo, HeartbeatResult, SttTokenResult } from "../gateway/types";
import { settings } from "../config/settings";
import type { SttEngine, TranscriptListener } from "./engine";
import { SttConnectionError, SttStartCancelledError, SttTokenError } from "./errors";
import { TARGET_SAMPLE_RATE_HZ } from "./conditioning";
import { TranscriptEvent, type AudioChunk, type TranscriptLang, type TranscriptSource } from "./transcriptEvent";

export interface SttGateway {
  sttToken(): Promise<SttTokenResult>;
  sttSessionHeartbeat?(sessionId: string): Promise<HeartbeatResult>;
  sttSessionEnd?(sessionId: string): Promise<void>;
}

export interface SttSocket {
  send(data: ArrayBufferView): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export type CreateSttSocket = (url: string, protocols: string[]) => SttSocket;

export interface IntervalTimers {
  setInterval(handler: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

type ReadValue<T> = T | (() => T);

export interface CloudSttEngineOptions {
  source: TranscriptSource;
  gateway: SttGateway;
  createWebSocket: CreateSttSocket;
  deepgramUrl?: string;
  sampleRateHz?: number;
  perfil?: ReadValue<string>;
  language?: ReadValue<string>;
  timers?: IntervalTimers;
}

export type CorteListener = (motivo: CorteMotivo) => void;

// The page's standard websocket behind the engine's narrow socket shape.
export const browserWebSocket: CreateSttSocket = (url, protocols) => {
  const ws = new WebSocket(url, protocols);
  ws.binaryType = "arraybuffer";
  const socket: SttSocket = {
    send: (data) => ws.send(data),
    close: (code, reason) => ws.close(code, reason),
    onopen: null,
    onerror: null,
    onclose: null,
    onmessage: null,
  };
  ws.onopen = (event) => socket.onopen?.(event);
  ws.onerror = (event) => socket.onerror?.(event);
  ws.onclose = (event) => socket.onclose?.(event);
  ws.onmessage = (event) => socket.onmessage?.(event);
  return socket;
};

const pageTimers: IntervalTimers = {
  setInterval: (handler, ms) => setInterval(handler, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

const read = <T>(value: ReadValue<T>): T => (typeof value === "function" ? (value as () => T)() : value);

export function buildListenUrl(endpoint: string, language: string, sampleRateHz: number, perfil: string): string {
  const query = new URLSearchParams([
    ["model", "nova-3"],
    ["language", language],
    ["encoding", "linear16"],
    ["sample_rate", String(sampleRateHz)],
    ["interim_results", "true"],
    ["smart_format", "true"],
    // Media keeps talking over short gaps; waiting longer gives whole sentences.
    ["endpointing", perfil === "midia" ? "500" : "300"],
    ["no_delay", "true"],
    ["utterance_end_ms", "1000"],
  ]);
  return `${endpoint}?${query.toString()}`;
}

interface ProviderAlternative {
  transcript?: unknown;
  confidence?: unknown;
  languages?: unknown;
}

interface ProviderMessage {
  type?: unknown;
  start?: unknown;
  duration?: unknown;
  is_final?: unknown;
  channel?: { alternatives?: ProviderAlternative[] };
}

const numberOr0 = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

function langOf(languages: unknown): TranscriptLang | undefined {
  const first: unknown = Array.isArray(languages) ? languages[0] : undefined;
  if (typeof first !== "string") return undefined;
  const lower = first.toLowerCase();
  if (lower.startsWith("pt")) return "pt";
  if (lower.startsWith("en")) return "en";
  return undefined;
}

export function eventFromResult(message: ProviderMessage, source: TranscriptSource): TranscriptEvent | null {
  const alternative = message.channel?.alternatives?.[0];
  const text = alternative?.transcript;
  if (typeof text !== "string" || text.trim() === "") return null;
  const start = numberOr0(message.start);
  const end = start + numberOr0(message.duration);
  const make = message.is_final === true ? TranscriptEvent.final : TranscriptEvent.partial;
  return make(text, source, numberOr0(alternative?.confidence), Math.round(start * 1000), Math.round(end * 1000), langOf(alternative?.languages));
}

// One provider stream for one source: a gateway token (which also opens a
// metered session), the socket, heartbeats for the session, and the
// provider's results turned into transcript events.
export class CloudSttEngine implements SttEngine {
  private readonly options: Required<Omit<CloudSttEngineOptions, "source" | "gateway" | "createWebSocket">> & CloudSttEngineOptions;
  private readonly listeners = new Set<TranscriptListener>();
  private readonly corteListeners = new Set<CorteListener>();
  private socket: SttSocket | null = null;
  private sessionId: string | null = null;
  private heartbeatHandle: unknown = null;
  private pendingPartial: TranscriptEvent | null = null;
  private lastPromotedText: string | null = null;
  // Set by stop; a start still in flight sees it and undoes what it opened.
  private stopRequested = false;
  private cancelOpening: (() => void) | null = null;
  private startSettled: Promise<void> = Promise.resolve();

  constructor(options: CloudSttEngineOptions) {
    this.options = {
      deepgramUrl: settings.sttStreamingUrl,
      sampleRateHz: TARGET_SAMPLE_RATE_HZ,
      perfil: "voz",
      language: "multi",
      timers: pageTimers,
      ...options,
    };
  }

  onTranscript(listener: TranscriptListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  onCorte(listener: CorteListener): () => void {
    this.corteListeners.add(listener);
    return () => this.corteListeners.delete(listener);
  }

  start(): Promise<void> {
    const opening = this.open();
    this.startSettled = opening.then(
      () => {},
      () => {},
    );
    return opening;
  }

  private async open(): Promise<void> {
    const { gateway } = this.options;
    let token: SttTokenResult;
    try {
      token = await gateway.sttToken();
    } catch (failure) {
      throw new SttTokenError(failure);
    }
    if (this.stopRequested) {
      await this.endSession(token.sessionId ?? null);
      throw new SttStartCancelledError();
    }
    const url = buildListenUrl(this.options.deepgramUrl, read(this.options.language), this.options.sampleRateHz, read(this.options.perfil));
    let socket: SttSocket;
    try {
      socket = this.options.createWebSocket(url, ["bearer", token.sttToken]);
    } catch (failure) {
      // A token a subprotocol may not carry makes the constructor throw.
      await this.endSession(token.sessionId ?? null);
      throw new SttConnectionError(failure);
    }
    try {
      await new Promise<void>((resolve, reject) => {
        let opened = false;
        socket.onopen = () => {
          if (this.stopRequested) return;
          opened = true;
          // Kept at once: the provider may answer before the start resumes.
          this.socket = socket;
          this.sessionId = token.sessionId ?? null;
          this.scheduleHeartbeat(token);
          resolve();
        };
        socket.onerror = (event) => {
          if (!opened) reject(new SttConnectionError(event));
        };
        socket.onclose = (event) => {
          if (opened) this.handleClose(socket);
          else reject(new SttConnectionError(event));
        };
        socket.onmessage = (event) => {
          if (this.socket === socket) this.handleMessage(event.data);
        };
        this.cancelOpening = () => reject(new SttStartCancelledError());
        if (this.stopRequested) this.cancelOpening();
      });
    } catch (failure) {
      if (failure instanceof SttStartCancelledError) closeQuietly(socket, "sessao_encerrada");
      // No stream came of this session: nothing of it is to be billed.
      await this.endSession(token.sessionId ?? null);
      throw failure;
    } finally {
      this.cancelOpening = null;
    }
  }

  pushAudio(chunk: AudioChunk): void {
    const socket = this.socket;
    if (!socket) return;
    try {
      socket.send(chunk.samples);
    } catch {
      // A socket that is closing refuses data; the close handler forgets it.
    }
  }

  async stop(): Promise<void> {
    this.stopRequested = true;
    this.stopHeartbeat();
    this.cancelOpening?.();
    await this.startSettled;
    const sessionId = this.sessionId;
    this.sessionId = null;
    // The end is asked for first; the stream closes without waiting for it.
    const ending = this.endSession(sessionId);
    const socket = this.socket;
    this.socket = null;
    if (socket) closeQuietly(socket, "sessao_encerrada");
    await ending;
  }

  private async endSession(sessionId: string | null): Promise<void> {
    const { gateway } = this.options;
    if (sessionId === null || !gateway.sttSessionEnd) return;
    try {
      await gateway.sttSessionEnd(sessionId);
    } catch {
      // The gateway meters by heartbeats as well; a lost end costs nothing more.
    }
  }

  private scheduleHeartbeat(token: SttTokenResult): void {
    const { gateway, timers } = this.options;
    const sessionId = token.sessionId;
    const heartbeatSec = token.heartbeatSec;
    if (!sessionId || !heartbeatSec || !gateway.sttSessionHeartbeat) return;
    const beat = gateway.sttSessionHeartbeat.bind(gateway);
    const handle = timers.setInterval(() => {
      beat(sessionId).then(
        (answer) => {
          // An answer that arrives after stop or after a cut changes nothing.
          if (answer.status === "cortada" && this.heartbeatHandle === handle) this.aplicarCorte(answer.motivo);
        },
        () => {},
      );
    }, heartbeatSec * 1000);
    this.heartbeatHandle = handle;
  }

  private stopHeartbeat(): void {
    if (this.heartbeatHandle === null) return;
    this.options.timers.clearInterval(this.heartbeatHandle);
    this.heartbeatHandle = null;
  }

  private aplicarCorte(motivo: CorteMotivo): void {
    this.stopHeartbeat();
    const socket = this.socket;
    this.socket = null;
    if (socket) closeQuietly(socket, "corte_creditos");
    this.sessionId = null;
    this.pendingPartial = null;
    for (const listener of [...this.corteListeners]) listener(motivo);
  }

  private handleClose(socket: SttSocket): void {
    if (this.socket === socket) this.socket = null;
  }

  private handleMessage(data: unknown): void {
    if (typeof data !== "string") return;
    let message: ProviderMessage;
    try {
      message = JSON.parse(data) as ProviderMessage;
    } catch {
      return;
    }
    if (typeof message !== "object" || message === null) return;
    if (message.type === "UtteranceEnd") {
      const pending = this.pendingPartial;
      if (!pending) return;
      this.pendingPartial = null;
      this.lastPromotedText = pending.text;
      this.emit(pending.asFinal(pending.text, pending.confidence, pending.endMs));
      return;
    }
    const event = eventFromResult(message, this.options.source);
    if (!event) return;
    if (event.isFinal) {
      this.pendingPartial = null;
      const promoted = this.lastPromotedText;
      this.lastPromotedText = null;
      // The provider's own final for an utterance we already promoted.
      if (promoted !== null && promoted === event.text) return;
    } else {
      this.pendingPartial = event;
    }
    this.emit(event);
  }

  private emit(event: TranscriptEvent): void {
    for (const listener of [...this.listeners]) listener(event);
  }
}

function closeQuietly(socket: SttSocket, reason: string): void {
  try {
    socket.close(1000, reason);
  } catch {
    // Already closed.
  }
}
