import { once } from "node:events";
import WebSocket from "ws";

// The desktop's side of a tab group, spoken to the gateway as the groups
// windows speak it: a device's access token, a group created, funded and
// given a pairing code, and the live socket subscribed to that group.

export interface LiveMessage {
  t: string;
  [field: string]: unknown;
}

export interface LiveSocket {
  received: LiveMessage[];
  // The first message so far or to come that satisfies `match`; fails after
  // a bounded wait or when the socket closes.
  seen(match: (message: LiveMessage) => boolean, what: string, timeoutMs?: number): Promise<LiveMessage>;
  close(): Promise<void>;
}

export interface DesktopGroup {
  id: string;
  codigo: string;
}

export class Desktop {
  private constructor(
    private readonly baseUrl: string,
    private readonly token: string,
  ) {}

  static async signIn(baseUrl: string, credencialSessao: string): Promise<Desktop> {
    const answer = await call<{ accessToken: string }>(baseUrl, "POST", "/auth/token", null, { credencialSessao, deviceId: `extensao-${process.pid}-${Date.now()}` });
    return new Desktop(baseUrl, answer.accessToken);
  }

  async createGroup(nome: string, creditos: number): Promise<DesktopGroup> {
    const { grupo } = await call<{ grupo: { id: string } }>(this.baseUrl, "POST", "/groups", this.token, { nome });
    await call(this.baseUrl, "POST", `/groups/${grupo.id}/allocate`, this.token, { creditos });
    const { hash } = await call<{ hash: string }>(this.baseUrl, "POST", `/groups/${grupo.id}/pairing-hash`, this.token);
    return { id: grupo.id, codigo: hash };
  }

  // The group window's subscription: hello with the token, then the one group.
  async follow(grupoId: string): Promise<LiveSocket> {
    const url = new URL(this.baseUrl.replace(/\/v1$/, "/v1/tab-audio"));
    url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
    const ws = new WebSocket(url);
    const received: LiveMessage[] = [];
    let closed = false;
    const arrived = new EventTarget();
    ws.on("error", () => {});
    ws.on("message", (data) => {
      try {
        received.push(JSON.parse(data.toString()) as LiveMessage);
      } catch {
        return;
      }
      arrived.dispatchEvent(new Event("change"));
    });
    ws.on("close", () => {
      closed = true;
      arrived.dispatchEvent(new Event("change"));
    });
    const live: LiveSocket = {
      received,
      seen(match, what, timeoutMs = 30_000) {
        return new Promise((resolve, reject) => {
          let from = 0;
          const check = () => {
            for (; from < received.length; from++) {
              if (match(received[from])) return done(() => resolve(received[from]));
            }
            if (closed) done(() => reject(new Error(`o socket do app fechou antes de: ${what}`)));
          };
          const timer = setTimeout(() => done(() => reject(new Error(`tempo esgotado esperando no app: ${what}`))), timeoutMs);
          const done = (settle: () => void) => {
            clearTimeout(timer);
            arrived.removeEventListener("change", check);
            settle();
          };
          arrived.addEventListener("change", check);
          check();
        });
      },
      async close() {
        if (closed) return;
        ws.close(1000, "bye");
        await once(ws, "close");
      },
    };
    await once(ws, "open");
    ws.send(JSON.stringify({ t: "hello", protocol: 1, token: this.token }));
    await live.seen((m) => m.t === "welcome", "welcome");
    ws.send(JSON.stringify({ t: "subscribe", grupos: [grupoId] }));
    await live.seen((m) => m.t === "subscribed", "subscribed");
    return live;
  }
}

async function call<T = unknown>(baseUrl: string, method: string, path: string, token: string | null, body: unknown = undefined): Promise<T> {
  const response = await fetch(`${baseUrl}${path}`, {
    method,
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return (text ? JSON.parse(text) : {}) as T;
}
