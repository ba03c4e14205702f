import { EventEmitter, once } from "node:events";
import WebSocket from "ws";
import { speechMarker } from "../../standins/src/speech/messages.js";

// Plays the browser extension on one tab over the gateway's source socket,
// as the extension speaks it: it pairs with a group's code, then streams the
// tab's audio as binary 16-bit mono 16 kHz frames and tells the tab's new
// titles; it hears its welcome, its group's budgets and the wallet running
// out. The audio is synthetic: a loud tone where the tab "speaks" and zeros
// where it is silent, which the speech stand-in hears by energy and
// transcribes as its markers (`TabExtension.heard`).

const SOURCE_PATH = "/v1/tab-audio/source";
const SAMPLE_RATE = 16_000;
const FRAME_SAMPLES = SAMPLE_RATE / 10; // 100 ms, as the extension sends them
// Well above the stand-in's speech threshold, well below clipping.
const SPEECH_AMPLITUDE = 6000;
// Longer than the provider's end-pointing silence the gateway asks for (300 ms).
const END_OF_UTTERANCE_SEC = 0.5;

function frame(loud) {
  const bytes = Buffer.alloc(FRAME_SAMPLES * 2);
  if (loud) {
    for (let i = 0; i < FRAME_SAMPLES; i++) bytes.writeInt16LE(Math.round(SPEECH_AMPLITUDE * Math.sin((2 * Math.PI * 220 * i) / SAMPLE_RATE)), 2 * i);
  }
  return bytes;
}
const SPEECH_FRAME = frame(true);
const SILENT_FRAME = frame(false);
const framesIn = (seconds) => Math.round(seconds * 10);

export class PairingError extends Error {
  constructor(code) {
    super(`pareamento recusado: ${code}`);
    this.code = code;
  }
}

export class TabExtension extends EventEmitter {
  // What the speech stand-in transcribes for `seconds` of speech: the final
  // line, or the interim one it sends after each whole second.
  static heard(seconds, { interim = false } = {}) {
    return speechMarker(seconds, interim);
  }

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
    ws.on("message", (data, isBinary) => {
      if (isBinary) return;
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

  title(titulo) {
    this.send({ t: "title", titulo });
  }

  // `seconds` of speech; unless `end` is false, followed by the silence
  // that ends the utterance, so its final line follows. Everything sent is
  // audio the group's wallet pays for.
  speak(seconds, { end = true } = {}) {
    for (let i = framesIn(seconds); i > 0; i--) this.ws.send(SPEECH_FRAME);
    if (end) this.silence(END_OF_UTTERANCE_SEC);
  }

  // `seconds` of a silent tab: nothing to transcribe, still audio received.
  silence(seconds) {
    for (let i = framesIn(seconds); i > 0; i--) this.ws.send(SILENT_FRAME);
  }

  // The group's budget as this tab last heard it (welcome included).
  get budget() {
    return this.received.findLast((m) => m.t === "budget" || m.t === "welcome") ?? null;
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

  async close() {
    if (this.closed) return;
    const closed = once(this, "close");
    this.ws.close(1000, "aba fechada");
    await closed;
  }
}
