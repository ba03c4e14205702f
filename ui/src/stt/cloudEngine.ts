import { ListenerSet } from "../events/listenerSet";
import { NoCreditsError, RateLimitError } from "../gateway/errors";
import type { CorteMotivo, SttTokenResult } from "../gateway/types";
import { settings } from "../config/settings";
import { TARGET_SAMPLE_RATE_HZ } from "./conditioning";
import type { SttEngine, TranscriptListener } from "./engine";
import { pageTimers, type EngineTimers } from "./engineTimers";
import { detailOf, SttConnectionError, SttStartCancelledError, SttTokenError } from "./errors";
import { MeteredSessions, type SttGateway } from "./meteredSession";
import { newOpening, type Opening } from "./opening";
import { buildListenUrl } from "./providerMessages";
import { ProviderStream } from "./providerStream";
import { ReconnectPolicy } from "./reconnectPolicy";
import type { CreateSttSocket, SttSocket } from "./sttSocket";
import type { AudioChunk, TranscriptEvent, TranscriptSource } from "./transcriptEvent";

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

const read = <T>(value: ReadValue<T>): T => (typeof value === "function" ? (value as () => T)() : value);

// The stream being billed: its socket and the session its token opened.
interface LiveStream {
  provider: ProviderStream;
  sessionId: string | null;
  stopHeartbeat: () => void;
}

// What is said while a stream opens or is opened again (the token, the
// provider's handshake, a reconnection's wait) goes out once it is open, up
// to this much of the latest audio.
const OPENING_BUFFER_SEC = 5;

function motivoOf(error: NoCreditsError): CorteMotivo {
  return error.motivo === "trial_esgotado" ? "trial_esgotado" : "creditos_insuficientes";
}

// The provider's transcription for one source for as long as the engine
// runs: each stream opened on a gateway token (a metered session), and a
// stream the provider drops billed no further and opened again on a fresh
// token, as the reconnection policy says when.
export class CloudSttEngine implements SttEngine {
  private readonly options: Required<Omit<CloudSttEngineOptions, "source" | "gateway" | "createWebSocket">> & CloudSttEngineOptions;
  private readonly listeners = new ListenerSet<[TranscriptEvent]>();
  private readonly corteListeners = new ListenerSet<[CorteMotivo]>();
  private readonly statusListeners = new ListenerSet<[StreamStatus]>();
  private readonly sessions: MeteredSessions;
  private readonly policy: ReconnectPolicy;
  private live: LiveStream | null = null;
  private opening: Opening | null = null;
  // A dropped stream not yet open again.
  private reopening = false;
  private heldWhileOpening: Int16Array[] = [];
  private heldSamples = 0;
  // Set by stop and by a cut: no stream opens again.
  private finished = false;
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
    this.sessions = new MeteredSessions(options.gateway, this.options.timers);
    this.policy = new ReconnectPolicy(this.options.timers);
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
    if (this.live) this.live.provider.send(chunk.samples);
    else if (!this.finished && (this.opening || this.reopening) && chunk.samples.length > 0) this.holdWhileOpening(chunk.samples);
  }

  private holdWhileOpening(samples: Int16Array): void {
    this.heldWhileOpening.push(samples);
    this.heldSamples += samples.length;
    const limit = OPENING_BUFFER_SEC * this.options.sampleRateHz;
    while (this.heldSamples > limit && this.heldWhileOpening.length > 1) this.heldSamples -= this.heldWhileOpening.shift()!.length;
  }

  private releaseHeld(provider: ProviderStream | null): void {
    const held = this.heldWhileOpening;
    this.heldWhileOpening = [];
    this.heldSamples = 0;
    if (provider) for (const samples of held) provider.send(samples);
  }

  // Resolves once the stream has given its last results, at most
  // CLOSE_STREAM_WAIT_MS after the call: whoever closes the transcript
  // after a stop then has the last utterance's final in it. Billing stops
  // at once; the session's end is asked for once the stream is done, never
  // waited on, and a start or reconnection still waiting on the gateway is
  // abandoned.
  stop(): Promise<void> {
    this.finish();
    const live = this.live;
    if (live) return this.closeStream(live, { end: true, closeReason: "sessao_encerrada" });
    return this.closing;
  }

  private finish(): void {
    this.finished = true;
    this.reopening = false;
    this.releaseHeld(null);
    this.policy.cancel();
    this.opening?.cancel();
  }

  private async openStream(): Promise<void> {
    if (this.finished) throw new SttStartCancelledError();
    const opening = newOpening();
    this.opening = opening;
    try {
      const token = await this.sessions.requestToken(opening);
      const provider = this.connect(token, opening);
      try {
        await Promise.race([provider.opened, opening.whenCancelled]);
      } catch (failure) {
        if (failure instanceof SttStartCancelledError) provider.abandon("sessao_encerrada");
        throw failure;
      }
    } finally {
      if (this.opening === opening) {
        this.opening = null;
        // A start that failed sends nothing it held; a reconnection keeps
        // it for its next attempt.
        if (!this.reopening) this.releaseHeld(null);
      }
    }
  }

  private connect(token: SttTokenResult, opening: Opening): ProviderStream {
    const sessionId = token.sessionId ?? null;
    const socket = this.createSocket(token);
    const provider: ProviderStream = new ProviderStream(socket, this.options.source, this.options.timers, opening, {
      // Kept the moment it opens: the provider may answer before the caller resumes.
      opened: () => this.keep(provider, sessionId, token.heartbeatSec),
      // No stream came of this session: nothing of it is to be billed.
      unopened: () => this.sessions.end(sessionId),
      transcript: (event) => this.listeners.emit(event),
      closed: () => {
        if (this.live?.provider === provider) this.live = null;
      },
      dropped: () => this.handleDrop(provider),
    });
    return provider;
  }

  private createSocket(token: SttTokenResult): SttSocket {
    const url = buildListenUrl(this.options.deepgramUrl, read(this.options.language), this.options.sampleRateHz, read(this.options.perfil));
    try {
      return this.options.createWebSocket(url, ["bearer", token.sttToken]);
    } catch (failure) {
      // A token a subprotocol may not carry makes the constructor throw.
      this.sessions.end(token.sessionId ?? null);
      throw new SttConnectionError(failure);
    }
  }

  private keep(provider: ProviderStream, sessionId: string | null, heartbeatSec: number | undefined): void {
    const live: LiveStream = { provider, sessionId, stopHeartbeat: () => {} };
    this.live = live;
    this.reopening = false;
    this.releaseHeld(provider);
    this.policy.streamOpened();
    live.stopHeartbeat = this.sessions.heartbeat(sessionId, heartbeatSec, (motivo) => {
      // An answer that arrives after the stream ended changes nothing.
      if (this.live === live) this.aplicarCorte(motivo);
    });
  }

  private stopBilling(live: LiveStream): void {
    live.stopHeartbeat();
    this.policy.streamEnded();
  }

  // Billed no further from now on; the session's end is asked for once the
  // provider has given its last results.
  private closeStream(live: LiveStream, how: { end: boolean; closeReason: string }): Promise<void> {
    if (!live.provider.isClosing) this.stopBilling(live);
    this.closing = live.provider.close(how.closeReason, () => {
      if (how.end) this.sessions.end(live.sessionId);
    });
    return this.closing;
  }

  // No audio goes out from here on, and the user is told at once; what was
  // already said still comes back while the stream closes.
  private aplicarCorte(motivo: CorteMotivo): void {
    this.finish();
    const live = this.live;
    // The gateway ended the session itself when it cut it.
    if (live) void this.closeStream(live, { end: false, closeReason: "corte_creditos" });
    this.corteListeners.emit(motivo);
  }

  // A stream the provider closed on its own: billed no further, forgotten,
  // its session ended, and opened again.
  private handleDrop(provider: ProviderStream): void {
    const live = this.live;
    if (!live || live.provider !== provider) return;
    this.stopBilling(live);
    this.live = null;
    this.sessions.end(live.sessionId);
    provider.promoteUnfinished();
    this.reopening = true;
    this.reconnect(1, null, this.policy.nextWait(0));
  }

  private reconnect(attempt: number, failure: string | null, retryInMs: number): void {
    this.statusListeners.emit({ kind: "reconnecting", attempt, failure, retryInMs });
    this.policy.schedule(() => void this.reopen(attempt), retryInMs);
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
      this.reconnect(attempt + 1, detailOf(cause), this.policy.nextWait(asked));
      return;
    }
    this.statusListeners.emit({ kind: "reconnected" });
  }
}
