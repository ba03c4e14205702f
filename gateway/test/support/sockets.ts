import { EventEmitter, once } from "node:events";
import WebSocket from "ws";

// One end of a tab-audio socket as a test holds it: every JSON message it
// received, and waits for the next ones.
export class SocketEnd {
  readonly received: any[] = [];
  closed: { code: number; reason: string } | null = null;
  private readonly arrived = new EventEmitter();

  static async open(url: string): Promise<SocketEnd> {
    const end = new SocketEnd(new WebSocket(url));
    await once(end.ws, "open");
    return end;
  }

  constructor(readonly ws: WebSocket) {
    ws.on("error", () => {});
    ws.on("message", (data) => {
      this.received.push(JSON.parse(data.toString()));
      this.arrived.emit("change");
    });
    ws.on("close", (code, reason) => {
      this.closed = { code, reason: reason.toString() };
      this.arrived.emit("change");
    });
  }

  send(message: unknown): void {
    this.ws.send(typeof message === "string" ? message : JSON.stringify(message));
  }

  /** Message number `i` (from 0), once it has arrived. */
  async at(i: number): Promise<any> {
    while (this.received.length <= i) {
      if (this.closed) throw new Error(`socket closed (${this.closed.code} ${this.closed.reason}) before message ${i}`);
      await once(this.arrived, "change");
    }
    return this.received[i];
  }

  next(): Promise<any> {
    return this.at(this.received.length);
  }

  /** The first message from `from` on that satisfies `check`. */
  async find(check: (m: any) => boolean, from = 0): Promise<any> {
    for (let i = from; ; i++) {
      const message = await this.at(i);
      if (check(message)) return message;
    }
  }

  async whenClosed(): Promise<{ code: number; reason: string }> {
    while (!this.closed) await once(this.arrived, "change");
    return this.closed;
  }

  async close(): Promise<void> {
    if (this.closed) return;
    this.ws.close();
    await this.whenClosed();
  }
}

export const wsUrl = (origin: string, path: string) => `${origin.replace(/^http/, "ws")}${path}`;

export async function subscribedPage(origin: string, token: string, grupos?: string[]): Promise<SocketEnd> {
  const page = await SocketEnd.open(wsUrl(origin, "/v1/tab-audio"));
  page.send({ t: "hello", protocol: 1, token });
  if ((await page.next()).t !== "welcome") throw new Error("page not welcomed");
  page.send(grupos ? { t: "subscribe", grupos } : { t: "subscribe" });
  if ((await page.next()).t !== "subscribed") throw new Error("page not subscribed");
  return page;
}

export async function pairTab(origin: string, codigo: string, titulo = ""): Promise<SocketEnd & { grupoId?: string }> {
  const tab = await SocketEnd.open(wsUrl(origin, "/v1/tab-audio/source"));
  tab.send({ t: "hello", protocol: 1, codigo, titulo });
  const answer = await tab.next();
  if (answer.t !== "welcome") throw Object.assign(new Error(`pairing refused: ${answer.code}`), { code: answer.code });
  return Object.assign(tab, { grupoId: answer.grupoId as string });
}

const AUDIO_FRAME = Buffer.alloc(3200); // 100 ms of 16-bit mono 16 kHz audio

/** Sends whole tenths of a second of the tab's audio. */
export function sendAudio(tab: SocketEnd, seconds: number): void {
  for (let i = Math.round(seconds * 10); i > 0; i--) tab.ws.send(AUDIO_FRAME);
}

/**
 * Resolves once the gateway has taken in everything the tab sent so far:
 * it answers a malformed message after the frames before it.
 */
export async function takenIn(tab: SocketEnd): Promise<void> {
  const from = tab.received.length;
  tab.send({ t: "title" });
  await tab.find((m) => m.t === "error" && m.code === "mensagem_invalida", from);
}
