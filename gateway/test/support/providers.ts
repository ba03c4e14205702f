import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { WebSocketServer } from "ws";

// Small fakes of the providers' HTTP APIs, each answering as the provider's
// reference documents it, on a port of their own (0: any free one).

export interface FakeServer {
  http: Server;
  url: string;
  requests: { method: string; path: string; headers: IncomingMessage["headers"]; body: string }[];
  close(): Promise<void>;
}

export async function serve(handler: (req: IncomingMessage, body: string, res: ServerResponse) => void): Promise<FakeServer> {
  const requests: FakeServer["requests"] = [];
  const server: Server = createServer(async (req, res) => {
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const body = Buffer.concat(chunks).toString("utf8");
    requests.push({ method: req.method ?? "", path: req.url ?? "", headers: req.headers, body });
    handler(req, body, res);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    http: server,
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

const json = (res: ServerResponse, status: number, value: unknown) => {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(value));
};

export const SPEECH_KEY = "chave-de-fala-do-operador";

// The speech provider's token grant: POST /v1/auth/grant with
// `Authorization: Token <key>` answers {access_token, expires_in}.
export function fakeSpeechGrant(): Promise<FakeServer> {
  let n = 0;
  return serve((req, _body, res) => {
    if (req.method !== "POST" || req.url !== "/v1/auth/grant") return json(res, 404, { err_code: "NOT_FOUND" });
    if (req.headers.authorization !== `Token ${SPEECH_KEY}`) return json(res, 401, { err_code: "INVALID_AUTH", err_msg: "Invalid credentials." });
    json(res, 200, { access_token: `grant-${++n}`, expires_in: 30 });
  });
}

export const PAYMENT_KEY = "sk_test_chave";
export const WEBHOOK_SECRET = "whsec_segredo_de_teste";

const sessionObject = (id: string, form: Record<string, string>) => ({
  id,
  object: "checkout.session",
  mode: form.mode,
  payment_status: "unpaid",
  status: "open",
  client_reference_id: form.client_reference_id,
  metadata: { checkoutId: form["metadata[checkoutId]"], accountId: form["metadata[accountId]"], sku: form["metadata[sku]"] },
  success_url: form.success_url,
  url: `https://checkout.stripe.com/c/pay/${id}`,
});

// Stripe's Checkout Sessions API: POST /v1/checkout/sessions, form-encoded,
// answering a checkout.session object with its hosted `url`; GET
// /v1/checkout/sessions/:id retrieves one.
export function fakeStripe(): Promise<FakeServer & { sessions: Map<string, Record<string, string>> }> {
  const sessions = new Map<string, Record<string, string>>();
  let n = 0;
  return serve((req, body, res) => {
    if (req.headers.authorization !== `Bearer ${PAYMENT_KEY}`) return json(res, 401, { error: { type: "invalid_request_error", message: "Invalid API Key provided" } });
    const retrieve = /^\/v1\/checkout\/sessions\/([^/?]+)$/.exec(req.url ?? "");
    if (req.method === "GET" && retrieve) {
      const form = sessions.get(retrieve[1]!);
      if (!form) return json(res, 404, { error: { type: "invalid_request_error", message: "No such checkout.session" } });
      return json(res, 200, sessionObject(retrieve[1]!, form));
    }
    if (req.method !== "POST" || req.url !== "/v1/checkout/sessions") return json(res, 404, { error: { type: "invalid_request_error", message: "Unrecognized request URL" } });
    const form = Object.fromEntries(new URLSearchParams(body));
    const id = `cs_test_${++n}`;
    sessions.set(id, form);
    json(res, 200, sessionObject(id, form));
  }).then((server) => Object.assign(server, { sessions }));
}

// The Chat Completions API, streamed: `data: {chat.completion.chunk}` lines,
// a chunk with `finish_reason`, then `data: [DONE]`; failures in its error
// body. The plan decides each request's fate: words sent `everyMs` apart,
// `hold` (answer nothing until the caller goes), or an error status.
export type ChatPlan =
  | { words: string[]; everyMs?: number; cutAfter?: number }
  | { hold: true }
  | { status: number; headers?: Record<string, string> };

export const LLM_KEY = "chave-do-modelo";

export async function fakeChat(plan: () => ChatPlan) {
  const state = { cancelled: 0, bodies: [] as any[] };
  const server = await serve((req, body, res) => {
    if (req.headers.authorization !== `Bearer ${LLM_KEY}`) {
      return json(res, 401, { error: { message: "Incorrect API key provided", type: "invalid_request_error", code: "invalid_api_key" } });
    }
    state.bodies.push(JSON.parse(body));
    const step = plan();
    if ("status" in step) {
      res.writeHead(step.status, { "Content-Type": "application/json", ...step.headers });
      res.end(JSON.stringify({ error: { message: "fake failure", type: step.status === 429 ? "rate_limit_exceeded" : "server_error", code: null } }));
      return;
    }
    res.on("close", () => {
      if (!res.writableEnded) state.cancelled += 1;
    });
    if ("hold" in step) return;
    res.writeHead(200, { "Content-Type": "text/event-stream" });
    const chunk = (delta: Record<string, string>, finish: string | null) =>
      `data: ${JSON.stringify({ id: "chatcmpl-1", object: "chat.completion.chunk", created: 1, model: "modelo-teste", choices: [{ index: 0, delta, finish_reason: finish }] })}\n\n`;
    res.write(chunk({ role: "assistant", content: "" }, null));
    let i = 0;
    const next = (): void => {
      if (res.destroyed) return;
      if (step.cutAfter !== undefined && i === step.cutAfter) {
        res.destroy();
        return;
      }
      if (i < step.words.length) {
        res.write(chunk({ content: step.words[i++]! }, null));
        if (step.everyMs) setTimeout(next, step.everyMs);
        else next();
        return;
      }
      res.write(chunk({}, "stop"));
      res.end("data: [DONE]\n\n");
    };
    next();
  });
  return Object.assign(server, { state });
}

// The speech provider's live endpoint, `ws /v1/listen`, as its reference
// documents it for a server with its key: `Authorization: Token <key>` at
// the handshake (401 otherwise), the query's encoding checked (400), binary
// linear16 audio in, a final `Results` message per second of audio heard
// (what it says, `say` decides),
// `KeepAlive` taken, `CloseStream` answered with the last results, a
// `Metadata` message and a close with 1000.
export async function fakeSpeechListen(say: (second: number) => string = (second) => `segundo ${second}`) {
  const state = { streams: 0, keepAlives: 0, closeStreams: 0, queries: [] as URLSearchParams[] };
  const wss = new WebSocketServer({ noServer: true });
  const server = await serve((_req, _body, res) => json(res, 404, { err_code: "NOT_FOUND" }));
  server.http.on("upgrade", (req, socket, head) => {
    const url = new URL(req.url ?? "/", "http://x");
    const refuse = (status: string) => socket.end(`HTTP/1.1 ${status}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
    if (url.pathname !== "/v1/listen") return refuse("404 Not Found");
    if (req.headers.authorization !== `Token ${SPEECH_KEY}`) return refuse("401 Unauthorized");
    if (url.searchParams.get("encoding") !== "linear16" || url.searchParams.get("sample_rate") !== "16000") return refuse("400 Bad Request");
    state.queries.push(url.searchParams);
    wss.handleUpgrade(req, socket, head, (ws) => {
      state.streams += 1;
      let bytes = 0;
      let second = 0;
      const results = (transcript: string, start: number, duration: number) =>
        JSON.stringify({ type: "Results", channel_index: [0, 1], duration, start, is_final: true, speech_final: true, channel: { alternatives: [{ transcript, confidence: 0.98, words: [] }] } });
      ws.on("message", (data, isBinary) => {
        if (isBinary) {
          bytes += (data as Buffer).length;
          while (bytes >= (second + 1) * 32_000) {
            second += 1;
            ws.send(results(say(second), second - 1, 1));
          }
          return;
        }
        const message = JSON.parse(data.toString()) as { type?: string };
        if (message.type === "KeepAlive") state.keepAlives += 1;
        if (message.type === "CloseStream") {
          state.closeStreams += 1;
          const rest = bytes / 32_000 - second;
          if (rest > 0) ws.send(results(`resto de ${rest.toFixed(2)} s`, second, rest));
          ws.send(JSON.stringify({ type: "Metadata", transaction_key: "deprecated", request_id: "req-1", duration: bytes / 32_000, channels: 1 }));
          ws.close(1000);
        }
      });
    });
  });
  return Object.assign(server, { state });
}
