import assert from "node:assert/strict";
import { once } from "node:events";
import { createServer } from "node:http";
import { after, before, beforeEach, describe, it } from "node:test";
import WebSocket, { WebSocketServer } from "ws";
import { startFaultProxy } from "../src/proxy.js";

// What stands behind the proxy here: a few routes shaped like the
// gateway's, a stream of three events that waits for the test's go, and a
// websocket that echoes.
async function startBackend() {
  const seen = [];
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    seen.push({ method: req.method, url: req.url, body: Buffer.concat(chunks).toString("utf8"), headers: req.headers });
    server.emit("seen");
    if (req.url === "/v1/chat/completions?sem-fim") {
      res.writeHead(200, { "Content-Type": "text/event-stream" });
      res.on("close", () => server.emit("stream-closed", !res.writableFinished));
      res.write('data: {"delta":{"content":"um"}}\n\n');
      return;
    }
    if (req.url === "/v1/chat/completions") {
      res.writeHead(200, { "Content-Type": "text/event-stream" });
      for (const word of ["um", "dois", "três"]) res.write(`data: {"delta":{"content":"${word}"}}\n\n`);
      res.end("data: [DONE]\n\n");
      return;
    }
    res.writeHead(req.url.startsWith("/v1/") ? 200 : 404, { "Content-Type": "application/json", "X-Correlation-Id": "do-gateway" });
    res.end(JSON.stringify({ saldoAtual: 20, rota: req.url }));
  });
  const wss = new WebSocketServer({ server });
  wss.on("connection", (ws, req) => ws.on("message", (data) => ws.send(`${req.url}: ${data}`)));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, wss, seen, origin: `http://127.0.0.1:${server.address().port}` };
}

let backend;
let proxy;
before(async () => {
  backend = await startBackend();
  proxy = await startFaultProxy({ target: backend.origin });
});
after(async () => {
  await proxy.close();
  backend.wss.close();
  backend.server.close();
});
beforeEach(() => proxy.faults.clear());

const call = (path, { method = "POST", body = "{}", headers = {}, signal } = {}) =>
  fetch(`${proxy.origin}${path}`, { method, body: method === "GET" ? undefined : body, headers: { "Content-Type": "application/json", ...headers }, signal });

describe("passing calls through", () => {
  it("forwards method, path, body and headers, and answers what the gateway answered", async () => {
    const response = await call("/v1/credits?x=1", { method: "GET", headers: { Authorization: "Bearer abc" } });
    assert.equal(response.status, 200);
    assert.equal(response.headers.get("x-correlation-id"), "do-gateway");
    assert.deepEqual(await response.json(), { saldoAtual: 20, rota: "/v1/credits?x=1" });
    await call("/v1/stt/token", { body: '{"a":1}' });
    const [credits, token] = backend.seen.slice(-2);
    assert.equal(credits.headers.authorization, "Bearer abc");
    assert.equal(credits.headers["x-forwarded-host"], new URL(proxy.origin).host);
    assert.equal(token.body, '{"a":1}');
  });

  it("ends the call behind a caller that goes", async () => {
    const abort = new AbortController();
    const response = await call("/v1/chat/completions?sem-fim", { signal: abort.signal });
    const reader = response.body.getReader();
    await reader.read();
    const closed = once(backend.server, "stream-closed");
    abort.abort();
    assert.deepEqual(await closed, [true]);
  });

  it("carries a websocket both ways", async () => {
    const ws = new WebSocket(`${proxy.wsOrigin}/v1/tab-audio`);
    await once(ws, "open");
    ws.send("olá");
    const [reply] = await once(ws, "message");
    assert.equal(reply.toString(), "/v1/tab-audio: olá");
    ws.close();
  });

  it("lets the test watch JSON answers and both sides of a websocket, long and split messages included", async () => {
    const answers = [];
    const messages = [];
    const onAnswer = (answer) => answers.push(answer);
    const onMessage = (message) => messages.push(message);
    proxy.traffic.on("answer", onAnswer).on("message", onMessage);
    try {
      await (await call("/v1/credits", { method: "GET" })).text();
      await (await call("/v1/chat/completions")).text();
      const ws = new WebSocket(`${proxy.wsOrigin}/v1/tab-audio/source`);
      const [opened] = await Promise.all([once(proxy.traffic, "socket"), once(ws, "open")]);
      const long = "x".repeat(70_000);
      ws.send("curta");
      await once(ws, "message");
      // The backend echoes a binary message as text: only the echo is seen.
      ws.send(Buffer.from([1, 2, 3]));
      await once(ws, "message");
      ws.send(long);
      await once(ws, "message");
      const closed = once(proxy.traffic, "close");
      ws.close();
      assert.deepEqual(await closed, opened);
      assert.deepEqual(answers, [{ method: "GET", path: "/v1/credits", status: 200, body: { saldoAtual: 20, rota: "/v1/credits" } }]);
      const path = "/v1/tab-audio/source";
      assert.deepEqual(
        messages.map(({ from, data }) => [from, data.length > 100 ? data.length : data]),
        [["client", "curta"], ["server", `${path}: curta`], ["server", `${path}: \u0001\u0002\u0003`], ["client", 70_000], ["server", `${path}: ${long}`.length]],
      );
      assert.ok(messages.every((m) => m.id === opened[0].id && m.path === path));
    } finally {
      proxy.traffic.off("answer", onAnswer).off("message", onMessage);
    }
  });
});

describe("faults on chosen calls", () => {
  it("answers the asked statuses in the gateway's shape, after skip, for count calls, with CORS for the app", async () => {
    proxy.faults.add({ path: "/v1/stt/sessions/:id/heartbeat", status: 429, retryAfter: 3, skip: 1, count: 2 });
    const statuses = [];
    for (let i = 0; i < 4; i++) statuses.push((await call(`/v1/stt/sessions/s${i}/heartbeat`)).status);
    assert.deepEqual(statuses, [200, 429, 429, 200]);
    for (const [status, codigo] of [[401, "token_invalido"], [402, "saldo_insuficiente"], [429, "rate_limit_excedido"], [503, "servico_indisponivel"]]) {
      proxy.faults.add({ method: "GET", path: "/v1/credits", status, ...(status === 429 ? { retryAfter: 2 } : {}) });
      const response = await call("/v1/credits", { method: "GET", headers: { Origin: "veloro://app" } });
      assert.equal(response.status, status);
      assert.equal(response.headers.get("access-control-allow-origin"), "veloro://app");
      const body = await response.json();
      assert.equal(body.codigo, codigo);
      assert.equal(typeof body.correlationId, "string");
      if (status === 429) {
        assert.equal(response.headers.get("retry-after"), "2");
        assert.equal(body.retryAfterSegundos, 2);
      }
      if (status === 402) assert.equal(body.saldoAtual, 0);
    }
  });

  it("holds a hung or stalled call without reaching the gateway while it is held", async () => {
    for (const fault of [{ hang: true }, { stallMs: 60_000 }]) {
      proxy.faults.add({ path: "/v1/stt/token", ...fault });
      const before = backend.seen.length;
      const abort = new AbortController();
      const answer = call("/v1/stt/token", { signal: abort.signal });
      if (fault.hang) await once(proxy.faults.events, "held");
      else await new Promise((resolve) => setImmediate(resolve));
      abort.abort();
      await assert.rejects(answer);
      assert.equal(backend.seen.length, before, JSON.stringify(fault));
    }
    proxy.faults.add({ path: "/v1/stt/token", stallMs: 20 });
    assert.equal((await call("/v1/stt/token")).status, 200);
  });

  it("stalls a stream after some events, until the caller goes or for stallMs", async () => {
    proxy.faults.add({ path: "/v1/chat/completions", stallAfterEvents: 1 });
    const abort = new AbortController();
    const held = once(proxy.faults.events, "held");
    const response = await call("/v1/chat/completions", { signal: abort.signal });
    const reader = response.body.getReader();
    let text = "";
    while (!text.includes("\n\n")) text += new TextDecoder().decode((await reader.read()).value);
    await held;
    assert.equal(text, 'data: {"delta":{"content":"um"}}\n\n');
    abort.abort();
    await assert.rejects(reader.read());

    proxy.faults.add({ path: "/v1/chat/completions", stallAfterEvents: 2, stallMs: 20 });
    const whole = await (await call("/v1/chat/completions")).text();
    assert.ok(whole.endsWith("data: [DONE]\n\n"));
    assert.equal(whole.split("\n\n").length, 5);
  });

  it("refuses or holds a websocket's upgrade", async () => {
    proxy.faults.add({ method: "GET", path: "/v1/tab-audio", status: 503 });
    const refused = new WebSocket(`${proxy.wsOrigin}/v1/tab-audio`);
    refused.on("error", () => {});
    const [, response] = await once(refused, "unexpected-response");
    assert.equal(response.statusCode, 503);
    refused.terminate();

    proxy.faults.add({ method: "GET", path: "/v1/tab-audio", hang: true });
    const held = once(proxy.faults.events, "held");
    const hung = new WebSocket(`${proxy.wsOrigin}/v1/tab-audio`);
    hung.on("error", () => {});
    await held;
    hung.terminate();
  });

  it("cuts the websockets open on a path as a lost network would, and only those", async () => {
    const open = async (path) => {
      const ws = new WebSocket(`${proxy.wsOrigin}${path}`);
      ws.on("error", () => {});
      await once(ws, "open");
      return ws;
    };
    const [first, second, other] = await Promise.all([open("/v1/tab-audio/source"), open("/v1/tab-audio/source"), open("/v1/tab-audio")]);
    const closes = Promise.all([first, second].map((ws) => once(ws, "close")));
    assert.equal(proxy.sever("/v1/tab-audio/source"), 2);
    // No close frame came from the other side: the browser calls that 1006.
    assert.deepEqual((await closes).map(([code]) => code), [1006, 1006]);
    other.send("ainda aqui");
    const [reply] = await once(other, "message");
    assert.equal(reply.toString(), "/v1/tab-audio: ainda aqui");
    assert.equal(proxy.sever("/v1/tab-audio/source"), 0);
    other.close();
  });

  it("takes faults over HTTP on /_faults and refuses ones that do nothing", async () => {
    for (const bad of [{ path: "/v1/credits" }, { path: "v1", status: 503 }, { path: "/v1/x", status: 500 }, { path: "/v1/x", status: 503, hang: true }, { path: "/v1/x", hang: true, count: 0 }]) {
      const response = await call("/_faults", { body: JSON.stringify(bad) });
      assert.equal(response.status, 400, JSON.stringify(bad));
    }
    assert.equal((await call("/_faults", { body: JSON.stringify({ method: "GET", path: "/v1/credits", status: 503 }) })).status, 200);
    assert.equal((await call("/v1/credits", { method: "GET" })).status, 503);
    await call("/_faults", { body: JSON.stringify({ method: "GET", path: "/v1/credits", status: 503 }) });
    await call("/_faults", { method: "DELETE" });
    assert.equal((await call("/v1/credits", { method: "GET" })).status, 200);
  });
});
