import { once } from "node:events";
import WebSocket from "ws";

// A clock for the stand-ins' timers that moves only when a test says so.
export function fakeTimers() {
  let now = 0;
  let next = 0;
  const due = new Map();
  return {
    setTimeout(handler, ms) {
      next += 1;
      due.set(next, { at: now + ms, handler });
      return next;
    },
    clearTimeout(handle) {
      due.delete(handle);
    },
    advance(ms) {
      const until = now + ms;
      for (;;) {
        const [id, timer] = [...due].filter(([, t]) => t.at <= until).sort(([, a], [, b]) => a.at - b.at)[0] ?? [];
        if (!timer) break;
        due.delete(id);
        now = timer.at;
        timer.handler();
      }
      now = until;
    },
  };
}

// A websocket client that keeps every text message it gets and can wait
// for one that matches, or for the close.
export async function openSocket(url, protocols, options) {
  const ws = new WebSocket(url, protocols, options);
  const messages = [];
  const closed = new Promise((resolve) => ws.on("close", (code, reason) => resolve({ code, reason: reason.toString("utf8") })));
  ws.on("message", (data, isBinary) => {
    if (!isBinary) messages.push(JSON.parse(data.toString("utf8")));
    ws.emit("recorded");
  });
  const refused = new Promise((resolve) => ws.on("unexpected-response", (_req, res) => resolve(res.statusCode)));
  const opened = once(ws, "open").then(() => null);
  const status = await Promise.race([opened, refused]);
  return {
    ws,
    status,
    messages,
    closed,
    async waitFor(match) {
      for (;;) {
        const found = messages.find(match);
        if (found) return found;
        await Promise.race([once(ws, "recorded"), closed]);
        if (ws.readyState === WebSocket.CLOSED && !messages.find(match)) throw new Error("socket fechado antes da mensagem");
      }
    },
  };
}

// 16-bit little-endian audio: a loud tone for `loudSec`, then silence,
// in 100 ms messages.
export function toneThenSilence(rate, loudSec, silentSec) {
  const chunk = rate / 10;
  const chunks = [];
  const total = Math.round((loudSec + silentSec) * 10);
  for (let c = 0; c < total; c++) {
    const buffer = Buffer.alloc(chunk * 2);
    if (c < loudSec * 10) for (let i = 0; i < chunk; i++) buffer.writeInt16LE(Math.round(4000 * Math.sin((2 * Math.PI * 440 * (c * chunk + i)) / rate)), 2 * i);
    chunks.push(buffer);
  }
  return chunks;
}
