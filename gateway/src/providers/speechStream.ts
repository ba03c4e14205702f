import WebSocket, { type RawData } from "ws";
import type { SpeechProviderConfig } from "../config.ts";
import type { OperatorLog } from "./speech.ts";

// One live stream to the speech provider for one browser tab, opened with
// the operator's key: the tab's 16-bit mono 16 kHz audio goes in, final and
// interim transcripts come out. It keeps the stream alive through silence
// (a KeepAlive every few seconds, as the provider asks, well inside its 10 s
// idle close), reopens it on the next audio after the provider let it go,
// and on close asks for the last results (CloseStream) before letting go.

export interface Transcript {
  text: string;
  isFinal: boolean;
}

export const TAB_AUDIO = { sampleRate: 16_000, bytesPerSecond: 32_000 };
const KEEP_ALIVE_MS = 4_000;
// Audio held while the stream opens: a few seconds, then the oldest is dropped.
const MAX_PENDING_BYTES = 5 * TAB_AUDIO.bytesPerSecond;
const CLOSE_WAIT_MS = 2_000;

export function listenUrl(apiUrl: string, language: string): string {
  const url = new URL("/v1/listen", apiUrl);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  const query = {
    model: "nova-3",
    encoding: "linear16",
    sample_rate: String(TAB_AUDIO.sampleRate),
    channels: "1",
    language,
    interim_results: "true",
    punctuate: "true",
    smart_format: "true",
    endpointing: "300",
  };
  for (const [key, value] of Object.entries(query)) url.searchParams.set(key, value);
  return url.href;
}

interface ResultsMessage {
  type: "Results";
  is_final?: boolean;
  channel?: { alternatives?: { transcript?: string }[] };
}

export class TabSpeechStream {
  private ws: WebSocket | null = null;
  private pending: Buffer[] = [];
  private pendingBytes = 0;
  private keepAlive: NodeJS.Timeout | null = null;
  private closed = false;

  constructor(
    private readonly config: SpeechProviderConfig,
    private readonly onTranscript: (transcript: Transcript) => void,
    private readonly operatorLog: OperatorLog,
    private readonly language = "pt-BR",
  ) {}

  send(audio: Buffer): void {
    if (this.closed || audio.length === 0) return;
    const ws = this.ws ?? this.open();
    if (ws.readyState === WebSocket.OPEN) {
      ws.send(audio);
      this.armKeepAlive();
      return;
    }
    this.pending.push(audio);
    this.pendingBytes += audio.length;
    while (this.pendingBytes > MAX_PENDING_BYTES) this.pendingBytes -= this.pending.shift()!.length;
  }

  private open(): WebSocket {
    const ws = new WebSocket(listenUrl(this.config.apiUrl, this.language), { headers: { Authorization: `Token ${this.config.apiKey}` } });
    this.ws = ws;
    ws.on("open", () => {
      for (const audio of this.pending) ws.send(audio);
      this.pending = [];
      this.pendingBytes = 0;
      this.armKeepAlive();
    });
    ws.on("message", (data: RawData, isBinary: boolean) => {
      if (!isBinary) this.read(data.toString());
    });
    ws.on("unexpected-response", (_req, res) => {
      this.operatorLog("speech provider refused a tab stream", { status: res.statusCode });
      res.resume();
      ws.terminate();
    });
    ws.on("error", (error) => this.operatorLog("speech provider stream failed", { error: error.message }));
    ws.on("close", (code) => {
      if (this.ws === ws) this.ws = null;
      this.clearKeepAlive();
      if (!this.closed && code !== 1000) this.operatorLog("speech provider closed a tab stream", { code });
    });
    return ws;
  }

  private read(text: string): void {
    let message: ResultsMessage;
    try {
      message = JSON.parse(text) as ResultsMessage;
    } catch {
      return;
    }
    if (message.type !== "Results") return;
    const transcript = message.channel?.alternatives?.[0]?.transcript?.trim() ?? "";
    if (transcript !== "") this.onTranscript({ text: transcript, isFinal: message.is_final === true });
  }

  private armKeepAlive(): void {
    this.clearKeepAlive();
    this.keepAlive = setInterval(() => {
      if (this.ws?.readyState === WebSocket.OPEN) this.ws.send(JSON.stringify({ type: "KeepAlive" }));
    }, KEEP_ALIVE_MS);
    this.keepAlive.unref();
  }

  private clearKeepAlive(): void {
    if (this.keepAlive) clearInterval(this.keepAlive);
    this.keepAlive = null;
  }

  /** Asks for the last results and waits for the provider to close, bounded. */
  async close(): Promise<void> {
    this.closed = true;
    this.clearKeepAlive();
    const ws = this.ws;
    if (!ws) return;
    if (ws.readyState !== WebSocket.OPEN) {
      ws.terminate();
      return;
    }
    ws.send(JSON.stringify({ type: "CloseStream" }));
    await new Promise<void>((resolve) => {
      const timer = setTimeout(() => {
        ws.terminate();
        resolve();
      }, CLOSE_WAIT_MS);
      ws.once("close", () => {
        clearTimeout(timer);
        resolve();
      });
    });
  }
}
