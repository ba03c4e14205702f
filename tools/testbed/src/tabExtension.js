import { EventEmitter, once } from "node:events";
import WebSocket from "ws";

// Plays the browser extension on one tab over the gateway's source socket,
// in the socket's text form: it pairs with a group's code and then pushes
// what the tab said and the seconds of audio it used, as an extension that
// transcribes the tab itself does.

const SOURCE_PATH = "/v1/tab-audio/source";

export class PairingError extends Error {
  constructor(code) {
    super(`pareamento recusado: ${code}`);
    this.code = code;
  }
}

export class TabExtension extends EventEmitter {
  // `origin` is the gateway's, as in http://127.0.0.1:8787.
  static async pair(origin, codigo, { titulo = "" } = {}) {
    const url = new URL(SOURCE_PATH, origin);
    url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
    const tab = new TabExtension(new WebSocket(url));
    await once(tab.ws, "open");
    tab.send({ t: "hello", protocol: 1, codigo, titulo });
    const answer = await tab.next((m) => m.t === "welcome" || m.t === "error");
    if (answer.t === "error") {
      tab.ws.close();
      throw new PairingError(answer.code);
    }
    tab.grupoId = answer.grupoId;
    return tab;
  }

  constructor(ws) {
    super();
    this.ws = ws;
    this.grupoId = null;
    this.received = [];
    this.closed = null;
    ws.on("error", () => {});
    ws.on("message", (data) => {
      let message;
      try {
        message = JSON.parse(data.toString("utf8"));
      } catch {
        return;
      }
      this.received.push(message);
      this.emit("message", message);
    });
    ws.on("close", (code, reason) => {
      this.closed = { code, reason: reason.toString("utf8") };
      this.emit("close", this.closed);
    });
  }

  send(message) {
    this.ws.send(JSON.stringify(message));
  }

  // The first message, already received or still to come, that satisfies
  // `match`.
  seen(match) {
    const found = this.received.find(match);
    return found ? Promise.resolve(found) : this.next(match);
  }

  // The first message from now on that satisfies `match`; rejects if the
  // socket closes first.
  next(match) {
    return new Promise((resolve, reject) => {
      const onMessage = (message) => {
        if (!match(message)) return;
        this.off("close", onClose);
        this.off("message", onMessage);
        resolve(message);
      };
      const onClose = (closed) => {
        this.off("message", onMessage);
        reject(new Error(`a conexão da aba fechou (${closed.code} ${closed.reason})`));
      };
      this.on("message", onMessage);
      this.once("close", onClose);
    });
  }

  transcript(text, { isFinal = true } = {}) {
    this.send({ t: "transcript", text, isFinal });
  }

  // Reports seconds of the tab's audio; resolves with the gateway's answer:
  // "uso" with the group's budget after it, or an error such as "sem_credito".
  use(segundos) {
    const answer = this.next((m) => m.t === "uso" || m.t === "error");
    this.send({ t: "usage", segundos });
    return answer;
  }

  async close() {
    if (this.closed) return;
    const closed = once(this, "close");
    this.ws.close(1000, "aba fechada");
    await closed;
  }
}
