import { ListenerSet } from "../events/listenerSet";
import type { CallOptions } from "../gateway/client";
import { NoCreditsError, RateLimitError } from "../gateway/errors";
import { withTimeLimit, type TimeoutTimers } from "../gateway/timeLimit";
import type { CorteMotivo, HeartbeatResult, SttTokenResult } from "../gateway/types";
import { settings } from "../config/settings";
import { TARGET_SAMPLE_RATE_HZ } from "./conditioning";
import type { SttEngine, TranscriptListener } from "./engine";
import { detailOf, SttConnectionError, SttStartCancelledError, SttTokenError } from "./errors";
import { buildListenUrl, CLOSE_STREAM_MESSAGE, eventFromResult, KEEP_ALIVE_MESSAGE, type ProviderMessage } from "./providerMessages";
import type { CreateSttSocket, SttSocket } from "./sttSocket";
import type { AudioChunk, TranscriptEvent, TranscriptSource } from "./transcriptEvent";

export interface SttGateway {
  sttToken(options?: CallOptions): Promise<SttTokenResult>;
  sttSessionHeartbeat?(sessionId: string, options?: CallOptions): Promise<HeartbeatResult>;
  sttSessionEnd?(sessionId: string, options?: CallOptions): Promise<void>;
}

export interface EngineTimers extends TimeoutTimers {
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
  timers?: EngineTimers;
}

export type CorteListener = (motivo: CorteMotivo) => void;

// A stream lost and being opened again, told to whoever shows the
// transcript: each attempt with the failure of the one before it.
export type StreamStatus =
  | { kind: "reconnecting"; attempt: number; failure: string | null; retryInMs: number }
  | { kind: "reconnected" };

export type StatusListener = (status: StreamStatus) => void;

// While the detector holds audio back, the provider wants a keep-alive every
// 3 to 5 s, well inside the 10 s after which it closes a silent stream. A
// tick each second counts the silence, so the first keep-alive goes out
// between 3 and 4 s after the last audio, and then one every 4 s.
export const KEEPALIVE_TICK_MS = 1000;
export const KEEPALIVE_AFTER_MS = 4000;

// After a CloseStream, how long the provider has to send the results it
// still holds and its summary before the socket is closed on it. It usually
// answers at once; the bound is for one that does not.
export const CLOSE_STREAM_WAIT_MS = 2000;

// No gateway call may hold the engine for ever. The token request covers a
// sign-in as well.
export const GATEWAY_TIME_LIMITS_MS = { token: 15_000, heartbeat: 10_000, end: 10_000 } as const;

// Waits between attempts to open a lost stream again; the first attempt is
// immediate, and a rate limit's own wait is honoured when longer. A stream
// that drops before it has run for STABLE_STREAM_MS does not start the
// waits over, so a provider that closes every new stream at once is not
// asked again and again without pause.
export const RECONNECT_DELAYS_MS = [1000, 2000, 4000, 8000, 16_000, 30_000] as const;
export const STABLE_STREAM_MS = 30_000;

const pageTimers: EngineTimers = {
  setInterval: (handler, ms) => setInterval(handler, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
  setTimeout: (handler, ms) => setTimeout(handler, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

const read = <T>(value: ReadValue<T>): T => (typeof value === "function" ? (value as () => T)() : value);

interface Stream {
  socket: SttSocket;
  sessionId: string | null;
  heartbeat: unknown;
  keepAlive: unknown;
  quietMs: number;
  stable: unknown;
  // Set once a CloseStream went out: the provider is finishing the stream.
  closing: Promise<void> | null;
  // The provider's summary: no result comes after it.
  summarised: () => void;
  closed: () => void;
}

// One opening of a stream (the start's, or a reconnection's) that a stop or
// a cut can abandon while it waits.
interface Opening {
  cancelled: boolean;
  cancel(): void;
  whenCancelled: Promise<never>;
}

function newOpening(): Opening {
  let reject: (reason: unknown) => void = () => {};
  const whenCancelled = new Promise<never>((_resolve, fail) => (reject = fail));
  whenCancelled.catch(() => {});
  const opening: Opening = {
    cancelled: false,
    cancel: () => {
      opening.cancelled = true;
      reject(new SttStartCancelledError());
    },
    whenCancelled,
  };
  return opening;
}

function motivoOf(error: NoCreditsError): CorteMotivo {
  return error.motivo === "trial_esgotado" ? "trial_esgotado" : "creditos_insuficientes";
}

// The provider's transcription for one source for as long as the engine
// runs: a gateway token (which also opens a metered session), the socket,
// heartbeats for the session, keep-alives through silence, and the
// provider's results turned into transcript events. A stream the provider
// drops is billed no further and opened again on a fresh token.
export class CloudSttEngine implements SttEngine {
  private readonly options: Required<Omit<CloudSttEngineOptions, "source" | "gateway" | "createWebSocket">> & CloudSttEngineOptions;
  private readonly listeners = new ListenerSet<[TranscriptEvent]>();
  private readonly corteListeners = new ListenerSet<[CorteMotivo]>();
  private readonly statusListeners = new ListenerSet<[StreamStatus]>();
  private stream: Stream | null = null;
  private opening: Opening | null = null;
  private retryHandle: unknown = null;
  // How far into RECONNECT_DELAYS_MS the next wait is; 0 while streams last.
  private backoffStep = 0;
  // Set by stop and by a cut: no stream opens again.
  private finished = false;
  private pendingPartial: TranscriptEvent | null = null;
  private lastPromotedText: string | null = null;
  // The last stream's close, for a stop that comes while it finishes.
  private closing: Promise<void> = Promise.resolve();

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
    return this.listeners.add(listener);
  }

  onCorte(listener: CorteListener): () => void {
    return this.corteListeners.add(listener);
  }

  onStatus(listener: StatusListener): () => void {
    return this.statusListeners.add(listener);
  }

  start(): Promise<void> {
    return this.openStream();
  }

  pushAudio(chunk: AudioChunk): void {
    const stream = this.stream;
    // The provider takes an empty message for the end of the audio, and
    // nothing may follow a CloseStream.
    if (!stream || stream.closing || chunk.samples.length === 0) return;
    try {
      stream.socket.send(chunk.samples);
      stream.quietMs = 0;
    } catch {
      // A socket that is closing refuses data; the close handler forgets it.
    }
  }

  // Resolves once the stream has given its last results, at most
  // CLOSE_STREAM_WAIT_MS after the call: whoever closes the transcript
  // after a stop then has the last utterance's final in it. Billing stops
  // at once; the session's end is asked for once the stream is done, never
  // waited on, and a start or reconnection still waiting on the gateway is
  // abandoned.
  stop(): Promise<void> {
    this.finish();
    const stream = this.stream;
    if (stream) return this.closeStream(stream, { end: true, closeReason: "sessao_encerrada" });
    return this.closing;
  }

  private finish(): void {
    this.finished = true;
    if (this.retryHandle !== null) this.options.timers.clearTimeout(this.retryHandle);
    this.retryHandle = null;
    this.opening?.cancel();
  }

  private async openStream(): Promise<void> {
    if (this.finished) throw new SttStartCancelledError();
    const opening = newOpening();
    this.opening = opening;
    try {
      const token = await this.requestToken(opening);
      const socket = this.createSocket(token);
      try {
        await Promise.race([this.whenOpen(socket, token, opening), opening.whenCancelled]);
      } catch (failure) {
        if (failure instanceof SttStartCancelledError) closeQuietly(socket, "sessao_encerrada");
        throw failure;
      }
    } finally {
      if (this.opening === opening) this.opening = null;
    }
  }

  private async requestToken(opening: Opening): Promise<SttTokenResult> {
    const { gateway, timers } = this.options;
    const request = withTimeLimit(GATEWAY_TIME_LIMITS_MS.token, timers, (signal) => gateway.sttToken({ signal }));
    let token: SttTokenResult;
    try {
      token = await Promise.race([request, opening.whenCancelled]);
    } catch (failure) {
      if (!(failure instanceof SttStartCancelledError)) throw new SttTokenError(failure);
      // The request runs on; the session it opens is ended once known.
      request.then((late) => this.endSession(late.sessionId ?? null), () => {});
      throw failure;
    }
    if (opening.cancelled) {
      this.endSession(token.sessionId ?? null);
      throw new SttStartCancelledError();
    }
    return token;
  }

  private createSocket(token: SttTokenResult): SttSocket {
    const url = buildListenUrl(this.options.deepgramUrl, read(this.options.language), this.options.sampleRateHz, read(this.options.perfil));
    try {
      return this.options.createWebSocket(url, ["bearer", token.sttToken]);
    } catch (failure) {
      // A token a subprotocol may not carry makes the constructor throw.
      this.endSession(token.sessionId ?? null);
      throw new SttConnectionError(failure);
    }
  }

  // Handlers go on before anything else can happen. The stream is kept the
  // moment it opens: the provider may answer before the caller resumes.
  private whenOpen(socket: SttSocket, token: SttTokenResult, opening: Opening): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      let state: "opening" | "open" | "failed" = "opening";
      const failed = (event: unknown) => {
        if (state !== "opening") return;
        state = "failed";
        // No stream came of this session: nothing of it is to be billed.
        this.endSession(token.sessionId ?? null);
        reject(new SttConnectionError(event));
      };
      socket.onopen = () => {
        if (opening.cancelled) return;
        state = "open";
        this.keep(socket, token);
        resolve();
      };
      socket.onerror = (event) => {
        if (!opening.cancelled) failed(event);
      };
      socket.onclose = (event) => {
        if (state === "open") this.handleClose(socket, event);
        else if (opening.cancelled) this.endSession(token.sessionId ?? null);
        else failed(event);
      };
      socket.onmessage = (event) => {
        if (this.stream?.socket === socket) this.handleMessage(event.data);
      };
    });
  }

  private keep(socket: SttSocket, token: SttTokenResult): void {
    const { timers } = this.options;
    const stream: Stream = {
      socket,
      sessionId: token.sessionId ?? null,
      heartbeat: null,
      keepAlive: null,
      quietMs: 0,
      stable: null,
      closing: null,
      summarised: () => {},
      closed: () => {},
    };
    this.stream = stream;
    stream.stable = timers.setTimeout(() => (this.backoffStep = 0), STABLE_STREAM_MS);
    stream.heartbeat = this.scheduleHeartbeat(stream, token.heartbeatSec);
    stream.keepAlive = timers.setInterval(() => {
      stream.quietMs += KEEPALIVE_TICK_MS;
      if (stream.quietMs < KEEPALIVE_AFTER_MS) return;
      sendQuietly(stream.socket, KEEP_ALIVE_MESSAGE);
      stream.quietMs = 0;
    }, KEEPALIVE_TICK_MS);
  }

  private scheduleHeartbeat(stream: Stream, heartbeatSec: number | undefined): unknown {
    const { gateway, timers } = this.options;
    const sessionId = stream.sessionId;
    if (!sessionId || !heartbeatSec || !gateway.sttSessionHeartbeat) return null;
    const beat = gateway.sttSessionHeartbeat.bind(gateway);
    return timers.setInterval(() => {
      withTimeLimit(GATEWAY_TIME_LIMITS_MS.heartbeat, timers, (signal) => beat(sessionId, { signal })).then(
        (answer) => {
          // An answer that arrives after the stream ended changes nothing.
          if (answer.status === "cortada" && this.stream === stream) this.aplicarCorte(answer.motivo);
        },
        () => {},
      );
    }, heartbeatSec * 1000);
  }

  // Billed no further from now on; the provider sends what it still holds
  // until its summary or its close, or until the wait runs out. Then what is
  // still open is promoted and the session's end asked for. The socket is
  // the provider's to close, unless the wait runs out first.
  private closeStream(stream: Stream, how: { end: boolean; closeReason: string }): Promise<void> {
    if (stream.closing) return stream.closing;
    const { timers } = this.options;
    this.stopTimers(stream);
    stream.closing = new Promise<void>((resolve) => {
      let heardAll = false;
      const lastResults = () => {
        if (heardAll) return;
        heardAll = true;
        this.promotePending();
        this.lastPromotedText = null;
        if (how.end) this.endSession(stream.sessionId);
        resolve();
      };
      const bound = timers.setTimeout(() => {
        stream.closed();
        closeQuietly(stream.socket, how.closeReason);
      }, CLOSE_STREAM_WAIT_MS);
      stream.summarised = lastResults;
      stream.closed = () => {
        timers.clearTimeout(bound);
        if (this.stream === stream) this.stream = null;
        lastResults();
      };
    });
    this.closing = stream.closing;
    sendQuietly(stream.socket, CLOSE_STREAM_MESSAGE);
    return stream.closing;
  }

  private stopTimers(stream: Stream): void {
    const { timers } = this.options;
    if (stream.heartbeat !== null) timers.clearInterval(stream.heartbeat);
    timers.clearInterval(stream.keepAlive);
    timers.clearTimeout(stream.stable);
  }

  // A stream the provider closed on its own: billed no further, forgotten,
  // and its session ended.
  private release(stream: Stream): void {
    this.stopTimers(stream);
    if (this.stream === stream) this.stream = null;
    this.endSession(stream.sessionId);
  }

  private endSession(sessionId: string | null): void {
    const { gateway, timers } = this.options;
    if (sessionId === null || !gateway.sttSessionEnd) return;
    const end = gateway.sttSessionEnd.bind(gateway);
    // The gateway meters by heartbeats as well; a lost end costs little.
    withTimeLimit(GATEWAY_TIME_LIMITS_MS.end, timers, (signal) => end(sessionId, { signal })).catch(() => {});
  }

  // No audio goes out from here on, and the user is told at once; what was
  // already said still comes back while the stream closes.
  private aplicarCorte(motivo: CorteMotivo): void {
    this.finish();
    const stream = this.stream;
    // The gateway ended the session itself when it cut it.
    if (stream) void this.closeStream(stream, { end: false, closeReason: "corte_creditos" });
    this.corteListeners.emit(motivo);
  }

  private handleClose(socket: SttSocket, event: unknown): void {
    const stream = this.stream;
    // Our own closes forget the stream first.
    if (!stream || stream.socket !== socket) return;
    // The provider's close after a CloseStream is the stream's end.
    if (stream.closing) {
      stream.closed();
      return;
    }
    const { code, reason } = (event ?? {}) as { code?: unknown; reason?: unknown };
    console.warn(`[veloro] o provedor fechou a transcrição (${this.options.source}):`, code, reason);
    this.release(stream);
    this.promotePending();
    this.lastPromotedText = null;
    this.reconnect(1, null, this.nextWait(0));
  }

  private nextWait(asked: number): number {
    const step = this.backoffStep;
    this.backoffStep += 1;
    const backoff = step === 0 ? 0 : RECONNECT_DELAYS_MS[Math.min(step - 1, RECONNECT_DELAYS_MS.length - 1)];
    return Math.max(backoff, asked);
  }

  private reconnect(attempt: number, failure: string | null, retryInMs: number): void {
    this.emitStatus({ kind: "reconnecting", attempt, failure, retryInMs });
    const run = () => {
      this.retryHandle = null;
      void this.reopen(attempt);
    };
    if (retryInMs === 0) run();
    else this.retryHandle = this.options.timers.setTimeout(run, retryInMs);
  }

  private async reopen(attempt: number): Promise<void> {
    try {
      await this.openStream();
    } catch (failure) {
      if (this.finished) return;
      const cause = failure instanceof SttTokenError ? failure.causa : failure;
      if (cause instanceof NoCreditsError) {
        this.aplicarCorte(motivoOf(cause));
        return;
      }
      const asked = cause instanceof RateLimitError ? cause.retryAfter * 1000 : 0;
      this.reconnect(attempt + 1, detailOf(cause), this.nextWait(asked));
      return;
    }
    this.emitStatus({ kind: "reconnected" });
  }

  private emitStatus(status: StreamStatus): void {
    this.statusListeners.emit(status);
  }

  // What was heard of an utterance the stream did not live to finish.
  private promotePending(): void {
    const pending = this.pendingPartial;
    if (!pending) return;
    this.pendingPartial = null;
    this.lastPromotedText = pending.text;
    this.emit(pending.asFinal(pending.text, pending.confidence, pending.endMs));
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
    // The provider's summary comes after its last results.
    if (message.type === "Metadata") {
      if (this.stream?.closing) this.stream.summarised();
      return;
    }
    if (message.type === "UtteranceEnd") {
      this.promotePending();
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
    this.listeners.emit(event);
  }
}

function sendQuietly(socket: SttSocket, text: string): void {
  try {
    socket.send(text);
  } catch {
    // A socket that is closing refuses data; the close handler forgets it.
  }
}

function closeQuietly(socket: SttSocket, reason: string): void {
  try {
    socket.close(1000, reason);
  } catch {
    // Already closed.
  }
}
