import { SttConnectionError } from "./errors";
import type { EngineTimers } from "./engineTimers";
import type { Opening } from "./opening";
import { CLOSE_STREAM_MESSAGE, eventFromResult, KEEP_ALIVE_MESSAGE, type ProviderMessage } from "./providerMessages";
import type { SttSocket } from "./sttSocket";
import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";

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

export interface ProviderStreamEvents {
  // Told the moment the socket opens, before anything else can arrive.
  opened(): void;
  // The socket never became a stream: it failed, or an abandoned opening
  // closed.
  unopened(): void;
  transcript(event: TranscriptEvent): void;
  // The close we asked for is done: nothing more comes from this stream.
  closed(): void;
  // The provider closed the stream on its own.
  dropped(): void;
}

// One socket to the provider: its opening, keep-alives through silence, the
// provider's messages read as transcript events, the promotion of a partial
// the stream did not live to finish, and the CloseStream that ends it.
export class ProviderStream {
  private state: "opening" | "open" | "failed" | "done" = "opening";
  private keepAlive: unknown = null;
  private quietMs = 0;
  // Set once a CloseStream went out: the provider is finishing the stream.
  private closing: Promise<void> | null = null;
  // The provider's summary: no result comes after it.
  private summarised: () => void = () => {};
  private closedNow: () => void = () => {};
  private pendingPartial: TranscriptEvent | null = null;
  private lastPromotedText: string | null = null;
  readonly opened: Promise<void>;

  // Handlers go on before anything else can happen.
  constructor(
    private readonly socket: SttSocket,
    private readonly source: TranscriptSource,
    private readonly timers: EngineTimers,
    opening: Opening,
    private readonly events: ProviderStreamEvents,
  ) {
    this.opened = new Promise<void>((resolve, reject) => {
      const failed = (event: unknown) => {
        if (this.state !== "opening") return;
        this.state = "failed";
        events.unopened();
        reject(new SttConnectionError(event));
      };
      socket.onopen = () => {
        if (opening.cancelled) return;
        this.state = "open";
        events.opened();
        this.startKeepAlive();
        resolve();
      };
      socket.onerror = (event) => {
        if (!opening.cancelled) failed(event);
      };
      socket.onclose = (event) => {
        if (this.state === "open") this.handleClose(event);
        else if (this.state === "done") return;
        else if (opening.cancelled) events.unopened();
        else failed(event);
      };
      socket.onmessage = (event) => {
        if (this.state === "open") this.handleMessage(event.data);
      };
    });
  }

  get isClosing(): boolean {
    return this.closing !== null;
  }

  // The provider takes an empty message for the end of the audio, and
  // nothing may follow a CloseStream.
  send(samples: Int16Array): void {
    if (this.closing || samples.length === 0) return;
    try {
      this.socket.send(samples);
      this.quietMs = 0;
    } catch {
      // A socket that is closing refuses data; the close handler forgets it.
    }
  }

  // An opening given up before its stream was kept.
  abandon(reason: string): void {
    closeQuietly(this.socket, reason);
  }

  // The provider sends what it still holds until its summary or its close,
  // or until the wait runs out. Then what is still open is promoted and
  // `afterLastResults` runs. The socket is the provider's to close, unless
  // the wait runs out first.
  close(reason: string, afterLastResults: () => void): Promise<void> {
    if (this.closing) return this.closing;
    const { timers } = this;
    this.stopKeepAlive();
    this.closing = new Promise<void>((resolve) => {
      let heardAll = false;
      const lastResults = () => {
        if (heardAll) return;
        heardAll = true;
        this.promoteUnfinished();
        afterLastResults();
        resolve();
      };
      const bound = timers.setTimeout(() => {
        this.closedNow();
        closeQuietly(this.socket, reason);
      }, CLOSE_STREAM_WAIT_MS);
      this.summarised = lastResults;
      this.closedNow = () => {
        timers.clearTimeout(bound);
        this.state = "done";
        this.events.closed();
        lastResults();
      };
    });
    sendQuietly(this.socket, CLOSE_STREAM_MESSAGE);
    return this.closing;
  }

  // What was heard of an utterance the stream did not live to finish.
  promoteUnfinished(): void {
    this.promotePending();
    this.lastPromotedText = null;
  }

  private startKeepAlive(): void {
    this.keepAlive = this.timers.setInterval(() => {
      this.quietMs += KEEPALIVE_TICK_MS;
      if (this.quietMs < KEEPALIVE_AFTER_MS) return;
      sendQuietly(this.socket, KEEP_ALIVE_MESSAGE);
      this.quietMs = 0;
    }, KEEPALIVE_TICK_MS);
  }

  private stopKeepAlive(): void {
    this.timers.clearInterval(this.keepAlive);
  }

  private handleClose(event: unknown): void {
    // The provider's close after a CloseStream is the stream's end.
    if (this.closing) {
      this.closedNow();
      return;
    }
    const { code, reason } = (event ?? {}) as { code?: unknown; reason?: unknown };
    console.warn(`[veloro] o provedor fechou a transcrição (${this.source}):`, code, reason);
    this.state = "done";
    this.stopKeepAlive();
    this.events.dropped();
  }

  private promotePending(): void {
    const pending = this.pendingPartial;
    if (!pending) return;
    this.pendingPartial = null;
    this.lastPromotedText = pending.text;
    this.events.transcript(pending.asFinal(pending.text, pending.confidence, pending.endMs));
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
      if (this.closing) this.summarised();
      return;
    }
    if (message.type === "UtteranceEnd") {
      this.promotePending();
      return;
    }
    const event = eventFromResult(message, this.source);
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
    this.events.transcript(event);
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
