import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket, type RawData } from "ws";
import type { GatewayToPage, GatewayToSource } from "../../contract/gateway.ts";
import type { GroupBus, GroupEvent } from "./bus.ts";
import type { Logger } from "./log.ts";
import type { GatewayMetrics } from "./metrics.ts";
import type { Repository } from "./repository.ts";
import type { SpeechProviderConfig } from "./config.ts";
import { TAB_AUDIO, TabSpeechStream } from "./providers/speechStream.ts";
import { isPageMessage, isSourceMessage, LIMITS } from "./schemas.ts";

// The live tab-audio sockets. Desktop pages connect to /v1/tab-audio, greet
// with their access token and subscribe to all their account's groups or to
// some of them. Browser tabs connect to /v1/tab-audio/source, greet with a
// group's pairing code and are welcomed with the group's name and budget;
// they push the tab's audio as binary frames (16-bit mono 16 kHz), which the
// gateway transcribes through the speech provider and meters from the wallet
// by the seconds received, and the tab's new title ("title"), which the
// transcripts carry from then on. Tabs hear every budget of their group and
// "budget_exhausted" when the wallet runs out. Every message is one JSON
// text frame whose `t` names it. What one instance learns about a group
// reaches the others through the bus.

export const PAGE_PATH = "/v1/tab-audio";
export const SOURCE_PATH = "/v1/tab-audio/source";
const PROTOCOL = 1;
const MAX_MESSAGE_BYTES = 256 * 1024;
// A socket that has not greeted in time is closed: an idle stranger holds nothing.
const HELLO_TIMEOUT_MS = 10_000;

// The error code a malformed message of each kind gets.
const INVALID: Record<string, string> = {
  result: "resultado_invalido",
  subscribe: "mensagem_invalida",
};

function parse(data: RawData, isBinary: boolean): { t?: unknown } | null {
  if (isBinary) return null;
  try {
    const message: unknown = JSON.parse(data.toString());
    return typeof message === "object" && message !== null ? (message as { t?: unknown }) : null;
  } catch {
    return null;
  }
}

// The tab's title as the pages show it: the start of a long one.
const titleOf = (titulo: string | undefined) => (titulo ?? "").slice(0, 200);

const send = (ws: WebSocket, message: GatewayToPage | GatewayToSource) => {
  if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(message));
};

interface Page {
  ws: WebSocket;
  accountId: string | null;
  tokenExpiresAt: number;
  /** null: every group of the account; a list: those groups only. */
  grupos: string[] | null;
  subscribed: boolean;
}

interface Source {
  ws: WebSocket;
  groupId: string | null;
  accountId: string;
  titulo: string;
  /** Messages wait for the one before: the wallet is charged in order. */
  queue: Promise<void>;
  stream: TabSpeechStream | null;
  /** Audio received and not yet charged to the wallet. */
  unbilledBytes: number;
  /** The wallet ran out: audio is no longer transcribed. */
  exhausted: boolean;
}

export class TabAudioHub {
  private readonly wss: WebSocketServer;
  private readonly pages = new Set<Page>();
  private readonly sources = new Set<Source>();

  constructor(
    private readonly repository: Repository,
    private readonly bus: GroupBus,
    private readonly metrics: GatewayMetrics,
    private readonly log: Logger,
    private readonly maxSockets: number,
    private readonly speech?: SpeechProviderConfig,
  ) {
    this.wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
    bus.on((event) => this.deliver(event));
  }

  handles(pathname: string): boolean {
    return pathname === PAGE_PATH || pathname === SOURCE_PATH;
  }

  get openSockets(): number {
    return this.wss.clients.size;
  }

  handleUpgrade(req: IncomingMessage, socket: Duplex, head: Buffer, pathname: string): void {
    if (this.wss.clients.size >= this.maxSockets) {
      socket.end("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 5\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => (pathname === PAGE_PATH ? this.acceptPage(ws) : this.acceptSource(ws)));
  }

  private greetWithin(ws: WebSocket, greeted: () => boolean): void {
    const timer = setTimeout(() => {
      if (!greeted()) ws.close(4408, "hello_esperado");
    }, HELLO_TIMEOUT_MS);
    timer.unref();
    ws.once("close", () => clearTimeout(timer));
  }

  private acceptPage(ws: WebSocket): void {
    const page: Page = { ws, accountId: null, tokenExpiresAt: 0, grupos: null, subscribed: false };
    this.pages.add(page);
    this.metrics.openSockets.inc({ kind: "page" });
    this.greetWithin(ws, () => page.accountId !== null);
    ws.on("error", () => {});
    ws.on("close", () => {
      this.pages.delete(page);
      this.metrics.openSockets.dec({ kind: "page" });
    });
    ws.on("message", (data, isBinary) => {
      this.fromPage(page, parse(data, isBinary)).catch((error: Error) => {
        this.log("error", "tab-audio page message failed", { error: error.message });
        send(ws, { t: "error", code: "erro_interno" });
      });
    });
  }

  private async fromPage(page: Page, raw: { t?: unknown } | null): Promise<void> {
    // Frames that are no message at all are ignored, as the pages expect.
    if (typeof raw?.t !== "string") return;
    if (!isPageMessage(raw)) {
      send(page.ws, { t: "error", code: raw.t === "hello" ? "token_invalido" : (INVALID[raw.t] ?? "mensagem_invalida") });
      return;
    }
    const message = raw;
    if (message.t === "hello") {
      if (message.protocol !== PROTOCOL) return send(page.ws, { t: "error", code: "protocolo_nao_suportado" });
      const account = await this.repository.accountForToken(message.token);
      if (!account) return send(page.ws, { t: "error", code: "token_invalido" });
      page.accountId = account.id;
      page.tokenExpiresAt = account.tokenExpiresAt;
      send(page.ws, { t: "welcome" });
      return;
    }
    if (!page.accountId) return send(page.ws, { t: "error", code: "hello_esperado" });
    if (message.t === "subscribe") {
      page.grupos = message.grupos ?? null;
      page.subscribed = true;
      send(page.ws, { t: "subscribed" });
      return;
    }
    const group = await this.repository.groupById(message.grupoId);
    if (!group || group.account_id !== page.accountId) return send(page.ws, { t: "error", code: "resultado_invalido" });
    await this.repository.keepResult(group.id, { kind: message.kind ?? "", titulo: message.titulo ?? "", texto: message.texto });
  }

  private acceptSource(ws: WebSocket): void {
    const source: Source = { ws, groupId: null, accountId: "", titulo: "", queue: Promise.resolve(), stream: null, unbilledBytes: 0, exhausted: false };
    this.metrics.openSockets.inc({ kind: "source" });
    this.greetWithin(ws, () => source.groupId !== null);
    ws.on("error", () => {});
    ws.on("close", () => {
      this.metrics.openSockets.dec({ kind: "source" });
      if (!this.sources.delete(source) || !source.groupId) return;
      const groupId = source.groupId;
      source.queue = source.queue
        .then(async () => {
          await source.stream?.close();
          await this.bill(source, false);
          await this.attached(groupId, -1);
        })
        .catch((error: Error) => this.log("error", "tab detach failed", { error: error.message }));
    });
    ws.on("message", (data, isBinary) => {
      if (isBinary) {
        this.audioFrom(source, data as Buffer);
        return;
      }
      const message = parse(data, isBinary);
      source.queue = source.queue
        .then(() => this.fromSource(source, message))
        .catch((error: Error) => {
          this.log("error", "tab-audio source message failed", { error: error.message });
          send(ws, { t: "error", code: "erro_interno" });
        });
    });
  }

  private async attached(groupId: string, delta: 1 | -1): Promise<void> {
    const group = await this.repository.sourceAttached(groupId, delta);
    if (group) await this.bus.publish({ kind: "page", accountId: group.account_id, grupoId: group.id, message: { t: "budget", ...this.repository.budget(group) } });
  }

  private async fromSource(source: Source, raw: { t?: unknown } | null): Promise<void> {
    const { ws } = source;
    if (typeof raw?.t !== "string") return;
    if (!isSourceMessage(raw)) {
      const t = raw.t;
      if (t === "hello" && !source.groupId) {
        send(ws, { t: "error", code: "codigo_invalido" });
        ws.close(4401, "codigo_invalido");
        return;
      }
      send(ws, { t: "error", code: source.groupId ? (INVALID[t] ?? "mensagem_invalida") : "hello_esperado" });
      return;
    }
    const message = raw;
    if (message.t === "hello") {
      if (source.groupId) return;
      const group = message.protocol === PROTOCOL ? await this.repository.groupForCode(message.codigo) : null;
      if (!group) {
        send(ws, { t: "error", code: "codigo_invalido" });
        ws.close(4401, "codigo_invalido");
        return;
      }
      if (ws.readyState !== ws.OPEN) return;
      Object.assign(source, { groupId: group.id, accountId: group.account_id, titulo: titleOf(message.titulo) });
      const attached = await this.repository.sourceAttached(group.id, +1);
      // The welcome comes first: only then does the tab hear its group's news.
      this.sources.add(source);
      if (!attached) return;
      const budget = this.repository.budget(attached);
      send(ws, { t: "welcome", nome: attached.nome, ...budget });
      await this.bus.publish({ kind: "page", accountId: attached.account_id, grupoId: attached.id, message: { t: "budget", ...budget } });
      return;
    }
    if (!source.groupId) return send(ws, { t: "error", code: "hello_esperado" });
    // A title costs nothing: it is kept whatever the wallet holds.
    source.titulo = titleOf(message.titulo);
  }

  private audioFrom(source: Source, audio: Buffer): void {
    if (!source.groupId) return send(source.ws, { t: "error", code: "hello_esperado" });
    if (!this.speech) return send(source.ws, { t: "error", code: "transcricao_indisponivel" });
    if (source.exhausted) return;
    if (!source.stream) {
      const grupoId = source.groupId;
      source.stream = new TabSpeechStream(
        this.speech,
        ({ text, isFinal }) => {
          const message: GatewayToPage = { t: "transcript", grupoId, isFinal, text: text.slice(0, LIMITS.transcriptText) };
          if (source.titulo) message.source = { title: source.titulo };
          this.bus.publish({ kind: "page", accountId: source.accountId, grupoId, message }).catch((error: Error) => this.log("error", "transcript not published", { error: error.message }));
        },
        (msg, fields) => this.log("error", msg, { operator: true, ...fields }),
      );
    }
    source.stream.send(audio);
    source.unbilledBytes += audio.length;
    // Charged by whole seconds as they arrive, in order with the tab's other messages.
    if (source.unbilledBytes >= TAB_AUDIO.bytesPerSecond) {
      source.queue = source.queue.then(() => this.bill(source, true)).catch((error: Error) => this.log("error", "tab audio not metered", { error: error.message }));
    }
  }

  /** Charges the wallet for the audio received (its whole seconds, or all of it); stops the tab's transcription once it ran out. */
  private async bill(source: Source, wholeSeconds: boolean): Promise<void> {
    const bytes = wholeSeconds ? source.unbilledBytes - (source.unbilledBytes % TAB_AUDIO.bytesPerSecond) : source.unbilledBytes;
    if (!source.groupId || bytes <= 0) return;
    source.unbilledBytes -= bytes;
    const use = await this.repository.useGroupSeconds(source.groupId, bytes / TAB_AUDIO.bytesPerSecond);
    if (!use) return;
    const after = use.group;
    if (use.charged) {
      const budget = this.repository.budget(after);
      await this.bus.publish({ kind: "page", accountId: after.account_id, grupoId: after.id, message: { t: "budget", ...budget } });
    }
    if (after.wallet_ms === 0) await this.stopTranscribing(source);
    // Told once, by the charge that emptied the wallet; every instance then
    // stops its tabs of the group as the news reaches it.
    if (use.drained) {
      await this.bus.publish({ kind: "page", accountId: after.account_id, grupoId: after.id, message: { t: "budget_exhausted", grupoId: after.id } });
    }
  }

  private async stopTranscribing(source: Source): Promise<void> {
    source.exhausted = true;
    const stream = source.stream;
    source.stream = null;
    await stream?.close();
  }

  // A page whose token lapsed hears it once, at the next message meant for
  // it, and nothing more on that socket.
  private deliver(event: GroupEvent): void {
    if (event.kind === "closed") {
      for (const source of this.sources) if (source.groupId === event.grupoId) source.ws.close(4404, event.reason);
      return;
    }
    const now = this.repository.now();
    for (const page of this.pages) {
      if (!page.subscribed || page.accountId !== event.accountId) continue;
      if (page.grupos !== null && !page.grupos.includes(event.grupoId)) continue;
      if (page.tokenExpiresAt <= now) {
        page.subscribed = false;
        send(page.ws, { t: "error", code: "token_invalido" });
        continue;
      }
      send(page.ws, event.message);
    }
    // Credits put back in the wallet let its tabs' audio be transcribed again;
    // an empty wallet stops them all, whichever tab emptied it.
    if (event.message.t === "budget" && event.message.segundosRestantes > 0) {
      for (const source of this.sources) if (source.groupId === event.grupoId) source.exhausted = false;
    }
    if (event.message.t === "budget_exhausted") {
      for (const source of this.sources) {
        if (source.groupId === event.grupoId && !source.exhausted) {
          this.stopTranscribing(source).catch((error: Error) => this.log("error", "tab transcription not stopped", { error: error.message }));
        }
      }
    }
    if (event.message.t !== "budget" && event.message.t !== "budget_exhausted") return;
    for (const source of this.sources) if (source.groupId === event.grupoId) send(source.ws, event.message);
  }

  /** Closes every socket with a reason, for a shutdown. */
  close(code = 1001, reason = "gateway_encerrando"): void {
    for (const ws of this.wss.clients) ws.close(code, reason);
  }

  terminate(): void {
    for (const ws of this.wss.clients) ws.terminate();
    this.wss.close();
  }
}
