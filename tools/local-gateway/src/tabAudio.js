import { EventEmitter, once } from "node:events";
import { WebSocketServer } from "ws";

// The live tab-audio sockets. Desktop pages connect to /v1/tab-audio, greet
// with their access token and subscribe to all their account's groups or to
// some of them. Browser tabs connect to /v1/tab-audio/source, greet with a
// group's pairing code, and push what the tab said ("transcript") and the
// seconds of audio it used ("usage", answered with "uso": the group's budget
// after it); they hear "budget_exhausted" when the wallet runs out. Every
// message is one JSON text frame whose `t` names it.

export const PAGE_PATH = "/v1/tab-audio";
export const SOURCE_PATH = "/v1/tab-audio/source";
const PROTOCOL = 1;
const MAX_TEXT_LENGTH = 4000;

function parse(data, isBinary) {
  if (isBinary) return null;
  try {
    const message = JSON.parse(data.toString("utf8"));
    return typeof message === "object" && message !== null && typeof message.t === "string" ? message : null;
  } catch {
    return null;
  }
}

const send = (ws, message) => {
  if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(message));
};

// One desktop page's socket. Tests read `token`, `grupos` and `received`.
class PageSubscriber {
  constructor(ws) {
    this.ws = ws;
    this.token = null;
    this.account = null;
    // null: every group of the account; a list: those groups only.
    this.grupos = null;
    this.subscribed = false;
    this.received = [];
  }

  wants(group) {
    return this.subscribed && group.deviceId === this.account.deviceId && (this.grupos === null || this.grupos.includes(group.id));
  }

  send(message) {
    this.received.push(message);
    send(this.ws, message);
  }
}

export class TabAudioHub extends EventEmitter {
  constructor(state, groups) {
    super();
    this.setMaxListeners(0);
    this.state = state;
    this.groups = groups;
    this.pages = new Set();
    this.sources = new Set();
    this.wss = new WebSocketServer({ noServer: true });
    groups.on("budget", (group) => this.toGroup(group, { t: "budget", ...groups.budget(group) }));
    groups.on("exhausted", (group) => this.toGroup(group, { t: "budget_exhausted", grupoId: group.id }));
    groups.on("closed", (group, reason) => {
      for (const source of this.sources) if (source.group === group) source.ws.close(4404, reason);
    });
  }

  handles(pathname) {
    return pathname === PAGE_PATH || pathname === SOURCE_PATH;
  }

  handleUpgrade(req, socket, head, url) {
    const accept = url.pathname === PAGE_PATH ? (ws) => this.acceptPage(ws) : (ws) => this.acceptSource(ws);
    this.wss.handleUpgrade(req, socket, head, accept);
  }

  // The account behind a token now, or null once it lapsed or was never issued.
  accountOf(token) {
    try {
      return this.state.accountForBearer(`Bearer ${token}`);
    } catch {
      return null;
    }
  }

  acceptPage(ws) {
    const page = new PageSubscriber(ws);
    this.pages.add(page);
    ws.on("error", () => {});
    ws.on("close", () => {
      this.pages.delete(page);
      this.emit("change");
    });
    ws.on("message", (data, isBinary) => {
      const message = parse(data, isBinary);
      if (message) this.fromPage(page, message);
    });
  }

  fromPage(page, message) {
    if (message.t === "hello") {
      if (message.protocol !== PROTOCOL) return page.send({ t: "error", code: "protocolo_nao_suportado" });
      const account = typeof message.token === "string" ? this.accountOf(message.token) : null;
      if (!account) return page.send({ t: "error", code: "token_invalido" });
      Object.assign(page, { token: message.token, account });
      page.send({ t: "welcome" });
      return;
    }
    if (!page.account) return page.send({ t: "error", code: "hello_esperado" });
    if (message.t === "subscribe") {
      page.grupos = Array.isArray(message.grupos) ? message.grupos.filter((id) => typeof id === "string") : null;
      page.subscribed = true;
      page.send({ t: "subscribed" });
      this.emit("change");
    } else if (message.t === "result") {
      this.keepResult(page, message);
    }
  }

  // Results made on the desktop, kept for the web mirror of the group.
  keepResult(page, { grupoId, kind, titulo, texto }) {
    const group = this.groups.groups.get(grupoId);
    if (!group || group.deviceId !== page.account.deviceId || typeof texto !== "string") {
      return page.send({ t: "error", code: "resultado_invalido" });
    }
    group.resultados.push({ kind: String(kind ?? ""), titulo: String(titulo ?? ""), texto });
    this.emit("change");
  }

  // A page whose token lapsed hears it once, at the next message meant for
  // it, and nothing more on that socket.
  toGroup(group, message) {
    for (const page of this.pages) {
      if (!page.wants(group)) continue;
      if (!this.accountOf(page.token)) {
        page.subscribed = false;
        page.send({ t: "error", code: "token_invalido" });
        continue;
      }
      page.send(message);
    }
    if (message.t !== "budget_exhausted") return;
    for (const source of this.sources) if (source.group === group) send(source.ws, message);
  }

  acceptSource(ws) {
    const source = { ws, group: null, titulo: "" };
    ws.on("error", () => {});
    ws.on("close", () => {
      if (!this.sources.delete(source)) return;
      this.groups.sourceAttached(source.group, -1);
      this.emit("change");
    });
    ws.on("message", (data, isBinary) => {
      const message = parse(data, isBinary);
      if (message) this.fromSource(source, message);
    });
  }

  fromSource(source, message) {
    if (message.t === "hello") {
      if (source.group) return;
      const group = this.groups.groupForCode(message.codigo);
      if (message.protocol !== PROTOCOL || !group || group.arquivado) {
        send(source.ws, { t: "error", code: "codigo_invalido" });
        source.ws.close(4401, "codigo_invalido");
        return;
      }
      source.group = group;
      source.titulo = typeof message.titulo === "string" ? message.titulo.slice(0, 200) : "";
      this.sources.add(source);
      send(source.ws, { t: "welcome", grupoId: group.id });
      this.groups.sourceAttached(group, +1);
      this.emit("change");
      return;
    }
    if (!source.group) return send(source.ws, { t: "error", code: "hello_esperado" });
    if (message.t === "transcript") this.transcriptFrom(source, message);
    else if (message.t === "usage") this.usageFrom(source, message);
  }

  transcriptFrom(source, { text, isFinal }) {
    if (typeof text !== "string" || text.length > MAX_TEXT_LENGTH) return send(source.ws, { t: "error", code: "texto_invalido" });
    if (this.groups.secondsLeft(source.group) === 0) return send(source.ws, { t: "error", code: "sem_credito" });
    const message = { t: "transcript", grupoId: source.group.id, isFinal: isFinal === true, text };
    if (source.titulo) message.source = { title: source.titulo };
    this.toGroup(source.group, message);
  }

  usageFrom(source, { segundos }) {
    if (typeof segundos !== "number" || !(segundos > 0)) return send(source.ws, { t: "error", code: "uso_invalido" });
    if (this.groups.secondsLeft(source.group) === 0) return send(source.ws, { t: "error", code: "sem_credito" });
    this.groups.use(source.group, segundos);
    send(source.ws, { t: "uso", ...this.groups.budget(source.group) });
  }

  // Resolves once `check()` holds, checked after every subscription, result
  // and tab that comes or goes.
  async until(check) {
    while (!check()) await once(this, "change");
  }

  close() {
    for (const ws of this.wss.clients) ws.terminate();
    this.wss.close();
  }
}
