import { once } from "node:events";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { WebSocketServer, type WebSocket } from "ws";

// The far end of the extension's tab audio, as the gateway documents its
// source route: the hello with protocol 1 and a group's code, a welcome with
// the group, budgets as the audio is used, "budget_exhausted" when the
// wallet is empty; binary messages of 16-bit mono 16 kHz, 100 ms each.

export const FRAME_BYTES = 3200;

export interface ReceivedFrame {
  bytes: number;
  rms: number;
}

export interface TabAudioReceiver {
  // The gateway base URL to build the extension against.
  baseUrl: string;
  hellos: Record<string, unknown>[];
  titles: string[];
  frames: ReceivedFrame[];
  // Text messages that broke the protocol, and binary ones before a hello.
  faults: string[];
  closes: number[];
  // Resolves once `check()` holds, checked on every message and close.
  until(check: () => boolean, what: string, timeoutMs?: number): Promise<void>;
  exhaust(): void;
  // Cuts every tab's connection as a network failure would (no close frame).
  drop(): void;
  close(): Promise<void>;
}

export interface ReceiverOptions {
  codigo: string;
  grupo: { id: string; nome: string };
  // Seconds in the wallet; each second of audio received uses one.
  segundos: number;
}

function rmsOf(data: Buffer): number {
  let sum = 0;
  const n = Math.floor(data.length / 2);
  for (let i = 0; i < n; i++) {
    const s = data.readInt16LE(2 * i) / 32768;
    sum += s * s;
  }
  return Math.sqrt(sum / Math.max(1, n));
}

// The one place the test's far end is started: today a receiver of the
// documented source protocol, later the gateway itself.
export async function startTabAudioReceiver(options: ReceiverOptions): Promise<TabAudioReceiver> {
  const server: Server = createServer((_req, res) => res.writeHead(404).end());
  const wss = new WebSocketServer({ server, path: "/v1/tab-audio/source" });
  const waiters = new Set<() => void>();
  const changed = () => {
    for (const wake of waiters) wake();
  };
  const sockets = new Set<WebSocket>();
  let segundos = options.segundos;
  const budget = () => ({ grupoId: options.grupo.id, segundosRestantes: segundos, fontesAtivas: sockets.size, creditosCarteira: Math.ceil(segundos / 60) });

  const receiver: TabAudioReceiver = {
    baseUrl: "",
    hellos: [],
    titles: [],
    frames: [],
    faults: [],
    closes: [],
    until(check, what, timeoutMs = 30_000) {
      if (check()) return Promise.resolve();
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          waiters.delete(wake);
          reject(new Error(`tempo esgotado esperando: ${what}`));
        }, timeoutMs);
        const wake = () => {
          if (!check()) return;
          clearTimeout(timer);
          waiters.delete(wake);
          resolve();
        };
        waiters.add(wake);
      });
    },
    exhaust() {
      segundos = 0;
      for (const ws of sockets) ws.send(JSON.stringify({ t: "budget_exhausted", grupoId: options.grupo.id }));
    },
    drop() {
      for (const ws of sockets) ws.terminate();
    },
    async close() {
      for (const ws of wss.clients) ws.terminate();
      wss.close();
      server.close();
      await once(server, "close");
    },
  };

  wss.on("connection", (ws) => {
    let paired = false;
    let framesSinceUso = 0;
    ws.on("close", (code) => {
      sockets.delete(ws);
      receiver.closes.push(code);
      changed();
    });
    ws.on("message", (data: Buffer, isBinary) => {
      if (isBinary) {
        if (!paired) receiver.faults.push("áudio antes do hello");
        receiver.frames.push({ bytes: data.length, rms: rmsOf(data) });
        // A second of audio every ten frames: the wallet pays for it.
        if (++framesSinceUso === 10 && segundos > 0) {
          framesSinceUso = 0;
          segundos -= 1;
          ws.send(JSON.stringify({ t: "uso", ...budget() }));
        }
        changed();
        return;
      }
      let message: Record<string, unknown>;
      try {
        message = JSON.parse(data.toString("utf8")) as Record<string, unknown>;
      } catch {
        receiver.faults.push(`texto que não é JSON: ${data.toString("utf8").slice(0, 80)}`);
        return changed();
      }
      if (message.t === "hello") {
        receiver.hellos.push(message);
        if (message.protocol !== 1 || message.codigo !== options.codigo) {
          ws.send(JSON.stringify({ t: "error", code: "codigo_invalido" }));
          ws.close(4401, "codigo_invalido");
        } else {
          paired = true;
          sockets.add(ws);
          ws.send(JSON.stringify({ t: "welcome", nome: options.grupo.nome, ...budget() }));
        }
      } else if (message.t === "title" && paired && typeof message.titulo === "string") {
        receiver.titles.push(message.titulo);
      } else {
        receiver.faults.push(`mensagem inesperada: ${JSON.stringify(message).slice(0, 80)}`);
      }
      changed();
    });
  });

  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  receiver.baseUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/v1`;
  return receiver;
}
