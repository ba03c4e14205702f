import assert from "node:assert/strict";
import { once } from "node:events";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startGateway } from "./helpers.js";

const clock = { now: Date.parse("2026-03-01T12:00:00Z") };
const { gateway, request, signIn } = await startGateway({ now: () => clock.now, initialCredits: 3 });
after(() => gateway.close());

function assertErrorShape(answer, status, codigo) {
  assert.equal(answer.status, status, answer.text);
  assert.equal(answer.json.codigo, codigo);
  assert.equal(typeof answer.json.mensagem, "string");
  assert.match(answer.json.correlationId, /^[0-9a-f-]{36}$/);
}

describe("authentication", () => {
  it("issues a token with an ISO expiry for the agreed credential", async () => {
    const answer = await request("/v1/auth/token", { method: "POST", body: { credencialSessao: "credencial-de-teste-local", deviceId: "d1" } });
    assert.equal(answer.status, 200);
    assert.equal(answer.json.expiraEm, new Date(clock.now + 3600_000).toISOString());
  });

  it("answers 401 in the error shape for a wrong credential and for missing, unknown or expired bearers", async () => {
    const wrong = await request("/v1/auth/token", { method: "POST", body: { credencialSessao: "outra", deviceId: "d1" } });
    assertErrorShape(wrong, 401, "nao_autenticado");
    const token = await signIn();
    const cases = [undefined, "desconhecido"];
    for (const bearer of cases) assertErrorShape(await request("/v1/credits", { token: bearer }), 401, "nao_autenticado");
    assertErrorShape(await request("/v1/assistants", { headers: { Authorization: token } }), 401, "nao_autenticado");
    clock.now += 3600_000;
    assertErrorShape(await request("/v1/credits", { token }), 401, "nao_autenticado");
  });

  it("keeps access tokens over a restart in a file of the user's alone, only when given a data directory", async () => {
    const dataDir = await mkdtemp(join(tmpdir(), "gateway-local-"));
    try {
      const options = { now: () => clock.now, accessTokenTtlSec: 60 };
      const first = await startGateway({ ...options, dataDir });
      const expiring = await first.signIn("d-velho");
      clock.now += 30_000;
      const token = await first.signIn("d-novo");
      await first.gateway.close();
      clock.now += 45_000;

      const again = await startGateway({ ...options, dataDir });
      const kept = await again.request("/v1/credits", { token });
      assert.equal(kept.status, 200, kept.text);
      assert.equal(kept.json.saldoAtual, 20, "the account opens afresh");
      assertErrorShape(await again.request("/v1/credits", { token: expiring }), 401, "nao_autenticado");
      const later = await again.signIn("d-depois");
      await again.gateway.close();
      const file = join(dataDir, "tokens.json");
      assert.equal((await stat(file)).mode & 0o777, 0o600);
      assert.deepEqual(Object.keys(JSON.parse(await readFile(file, "utf8")).accessTokens), [token, later], "expired tokens are dropped");

      const forgetful = await startGateway(options);
      const signedInElsewhere = await forgetful.request("/v1/credits", { token });
      await forgetful.gateway.close();
      assertErrorShape(signedInElsewhere, 401, "nao_autenticado");
    } finally {
      await rm(dataDir, { recursive: true, force: true });
    }
  });
});

describe("bad input", () => {
  let token;
  before(async () => {
    token = await signIn();
  });

  const cases = [
    ["a body that is not JSON", "/v1/auth/token", "{credencial", 400, "requisicao_invalida"],
    ["a JSON body that is not an object", "/v1/auth/token", "[1,2]", 400, "requisicao_invalida"],
    ["a token request without deviceId", "/v1/auth/token", { credencialSessao: "x" }, 400, "requisicao_invalida"],
    ["an action without input", "/v1/assistants/reuniao/acoes/resumir", { nivel: "economico" }, 400, "requisicao_invalida"],
    ["an action with an unknown level", "/v1/assistants/reuniao/acoes/resumir", { input: "x", nivel: "turbo" }, 400, "requisicao_invalida"],
    ["an unknown action", "/v1/assistants/reuniao/acoes/voar", { input: "x", nivel: "economico" }, 404, "acao_nao_encontrada"],
    ["a chat without messages", "/v1/chat/completions", { stream: true, messages: [] }, 400, "requisicao_invalida"],
    ["a chat message with another role", "/v1/chat/completions", { stream: true, messages: [{ role: "tool", content: "x" }] }, 400, "requisicao_invalida"],
    ["a chat that is not streamed", "/v1/chat/completions", { messages: [{ role: "user", content: "x" }] }, 400, "requisicao_invalida"],
    ["an unknown package", "/v1/checkout", { sku: "creditos-1" }, 400, "sku_invalido"],
    ["a script return address", "/v1/checkout", { sku: "creditos-2990", urlRetorno: "javascript:alert(1)" }, 400, "requisicao_invalida"],
    ["a broken path encoding", "/v1/assistants/%E0%A4%A/acoes/x", {}, 400, "requisicao_invalida"],
    ["a heartbeat for an unknown session", "/v1/stt/sessions/nada/heartbeat", {}, 404, "sessao_nao_encontrada"],
    ["a speech script with a step that does nothing", "/_local/stt/scripts", { steps: [{ afterAudio: 1 }] }, 400, "requisicao_invalida"],
    ["a fault with another status", "/_local/faults", { path: "/v1/credits", status: 418 }, 400, "requisicao_invalida"],
    ["a fault without a path", "/_local/faults", { status: 503 }, 400, "requisicao_invalida"],
    ["a fault that hangs with a status", "/_local/faults", { path: "/v1/credits", hang: true, status: 503 }, 400, "requisicao_invalida"],
    ["a stall of no time", "/_local/faults", { path: "/v1/credits", stallMs: 0 }, 400, "requisicao_invalida"],
    ["a stall with a status", "/_local/faults", { path: "/v1/credits", stallMs: 50, status: 503 }, 400, "requisicao_invalida"],
    ["a fault for no call", "/_local/faults", { path: "/v1/credits", status: 503, count: 0 }, 400, "requisicao_invalida"],
    ["an unknown route", "/v1/nada", {}, 404, "rota_desconhecida"],
    ["a known route with another method", "/v1/credits", {}, 405, "metodo_nao_permitido"],
    ["a body over 1 MB", "/v1/chat/completions", "x".repeat(1024 * 1024 + 1), 413, "requisicao_grande_demais"],
  ];
  for (const [name, path, body, status, codigo] of cases) {
    it(`answers ${name} with ${status} in the error shape`, async () => {
      assertErrorShape(await request(path, { method: "POST", body, token }), status, codigo);
    });
  }

  it("keeps serving after all of them", async () => {
    assert.equal((await request("/_local/health")).status, 200);
  });
});

describe("CORS", () => {
  for (const origin of ["veloro://app", "http://localhost:1420"]) {
    it(`lets the app's pages at ${origin} call with a bearer token`, async () => {
      const preflight = await request("/v1/credits", {
        method: "OPTIONS",
        headers: {
          Origin: origin,
          "Access-Control-Request-Method": "GET",
          "Access-Control-Request-Headers": "authorization",
          "Access-Control-Request-Private-Network": "true",
        },
      });
      assert.equal(preflight.status, 204);
      assert.equal(preflight.headers.get("access-control-allow-origin"), origin);
      assert.match(preflight.headers.get("access-control-allow-headers"), /Authorization/);
      assert.equal(preflight.headers.get("access-control-allow-private-network"), "true");
      const refused = await request("/v1/credits", { headers: { Origin: origin } });
      assert.equal(refused.headers.get("access-control-allow-origin"), origin, "error answers are readable too");
    });
  }

  it("grants nothing to another origin", async () => {
    const answer = await request("/v1/credits", { method: "OPTIONS", headers: { Origin: "https://outro.example" } });
    assert.equal(answer.headers.get("access-control-allow-origin"), null);
  });
});

describe("credits", () => {
  it("debits paid actions and answers 402 with the shortfall when the balance cannot pay", async () => {
    const token = await signIn();
    const body = { input: "eles: vamos fechar", nivel: "maximo" };
    const spent = await request("/v1/assistants/reuniao/acoes/dica-rapida", { method: "POST", body, token });
    assert.equal(spent.json.uso.creditosDebitados, 0, "free actions cost nothing");
    const refused = await request("/v1/assistants/reuniao/acoes/resumir", { method: "POST", body, token });
    assertErrorShape(refused, 402, "saldo_insuficiente");
    assert.deepEqual(
      { saldoAtual: refused.json.saldoAtual, creditosNecessarios: refused.json.creditosNecessarios, motivo: refused.json.motivo },
      { saldoAtual: 3, creditosNecessarios: 4, motivo: "creditos_insuficientes" },
    );
    const paid = await request("/v1/assistants/reuniao/acoes/resumir", { method: "POST", body: { ...body, nivel: "avancado" }, token });
    assert.deepEqual(paid.json.uso, { creditosDebitados: 2, saldoAtual: 1 });
  });

  it("credits a paid checkout once, however often the pay button is pressed", async () => {
    const token = await signIn();
    const created = await request("/v1/checkout", {
      method: "POST",
      body: { sku: "creditos-2990", urlRetorno: "https://veloro.app/obrigado?a=1&b=<2>" },
      token,
    });
    const page = await fetch(created.json.url).then((r) => r.text());
    assert.match(page, /Pagar R\$ 29,90/);
    const payUrl = new URL(/action="([^"]+)"/.exec(page)[1], created.json.url);
    const paidPage = await fetch(payUrl, { method: "POST" }).then((r) => r.text());
    await fetch(payUrl, { method: "POST" });
    assert.match(paidPage, /href="https:\/\/veloro.app\/obrigado\?a=1&#38;b=%3C2%3E"/);
    assert.equal((await request("/v1/credits", { token })).json.saldoAtual, 103);
  });
});

describe("speech-to-text sessions", () => {
  it("meters the trial, then credits, and cuts with the reason once neither can pay", async () => {
    const { gateway: metered, request: call, signIn: enter } = await startGateway({
      now: () => clock.now,
      trialSeconds: 120,
      initialCredits: 1,
    });
    try {
      const token = await enter();
      const { json: stt } = await call("/v1/stt/token", { method: "POST", body: {}, token });
      assert.equal(stt.heartbeatSec, 15);
      const beat = () => call(`/v1/stt/sessions/${stt.sessionId}/heartbeat`, { method: "POST", body: {}, token });
      clock.now += 90_000;
      assert.deepEqual((await beat()).json, { status: "ok", secondsConsumed: 90, trialSttSegundosRestantes: 30, saldoAtual: 1 });
      assert.equal((await call("/v1/credits", { token })).json.trialStt.estado, "parcial");
      clock.now += 60_000;
      assert.deepEqual((await beat()).json, { status: "ok", secondsConsumed: 150, trialSttSegundosRestantes: 0, saldoAtual: 0 });
      clock.now += 60_000;
      const cut = await beat();
      assertErrorShape(cut, 402, "saldo_insuficiente");
      assert.equal(cut.json.motivo, "trial_esgotado");
      assert.equal((await beat()).status, 410);
      assert.equal((await call(`/v1/stt/sessions/${stt.sessionId}/end`, { method: "POST", body: {}, token })).status, 410);
      const refused = await call("/v1/stt/token", { method: "POST", body: {}, token });
      assertErrorShape(refused, 402, "saldo_insuficiente");
      assert.equal((await call("/v1/credits", { token })).json.trialStt.estado, "esgotado");
    } finally {
      await metered.close();
    }
  });

  it("ends a session once, with what it consumed", async () => {
    const token = await signIn();
    const { json: stt } = await request("/v1/stt/token", { method: "POST", body: {}, token });
    clock.now += 5_000;
    const end = () => request(`/v1/stt/sessions/${stt.sessionId}/end`, { method: "POST", body: {}, token });
    assert.deepEqual((await end()).json, { status: "encerrada", secondsConsumed: 5 });
    assert.equal((await end()).status, 410);
  });
});

describe("chat completions", () => {
  it("streams data lines of delta chunks, a finishing chunk and [DONE]", async () => {
    const token = await signIn();
    const answer = await request("/v1/chat/completions", {
      method: "POST",
      token,
      body: { stream: true, contexto: "resposta_ao_vivo", messages: [{ role: "user", content: "Resuma, por favor." }] },
    });
    assert.match(answer.headers.get("content-type"), /^text\/event-stream/);
    const payloads = answer.text
      .split("\n")
      .filter((line) => line.startsWith("data: "))
      .map((line) => line.slice(6));
    assert.equal(payloads.at(-1), "[DONE]");
    const chunks = payloads.slice(0, -1).map((p) => JSON.parse(p));
    assert.deepEqual(chunks.at(-1), { delta: {}, finishReason: "stop" });
    const text = chunks.map((c) => c.delta.content ?? "").join("");
    assert.match(text, /“Resuma, por favor\.”/);
    assert.match(text, /resposta_ao_vivo/);
  });

  it("sends a given answer in chunks of the words asked for, or whole", async () => {
    const token = await signIn();
    const contents = async () => {
      const answer = await request("/v1/chat/completions", { method: "POST", token, body: { stream: true, messages: [{ role: "user", content: "x" }] } });
      return answer.text
        .split("\n")
        .filter((line) => line.startsWith("data: {"))
        .map((line) => JSON.parse(line.slice(6)).delta.content)
        .filter((content) => content !== undefined);
    };
    const saved = { ...gateway.options };
    try {
      gateway.options.chatAnswer = "um dois três quatro cinco";
      gateway.options.chatWordsPerChunk = 2;
      assert.deepEqual(await contents(), ["um dois ", "três quatro ", "cinco"]);
      gateway.options.chatWordsPerChunk = Infinity;
      assert.deepEqual(await contents(), ["um dois três quatro cinco"]);
    } finally {
      Object.assign(gateway.options, saved);
    }
  });
});

describe("faults asked for by tests", () => {
  const sttToken = (token, headers = {}) => request("/v1/stt/token", { method: "POST", body: {}, token, headers });

  it("answers a chosen call 429 with its wait, readable by the app's pages, and then serves again", async () => {
    const token = await signIn();
    const asked = await request("/_local/faults", { method: "POST", body: { path: "/v1/stt/token", status: 429, skip: 1, retryAfter: 7 } });
    assert.deepEqual(asked.json, { pendentes: 1 });
    assert.equal((await sttToken(token)).status, 200);
    const limited = await sttToken(token, { Origin: "veloro://app" });
    assertErrorShape(limited, 429, "rate_limit_excedido");
    assert.equal(limited.headers.get("retry-after"), "7");
    assert.equal(limited.headers.get("access-control-allow-origin"), "veloro://app");
    assert.match(limited.headers.get("access-control-expose-headers"), /Retry-After/);
    assert.equal((await sttToken(token)).status, 200);
  });

  it("answers 503 on as many calls of a path pattern as asked", async () => {
    const token = await signIn();
    const { json: stt } = await sttToken(token);
    gateway.faults.add({ path: "/v1/stt/sessions/:id/heartbeat", status: 503, count: 2 });
    const beat = () => request(`/v1/stt/sessions/${stt.sessionId}/heartbeat`, { method: "POST", body: {}, token });
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push(await beat());
    assertErrorShape(statuses[0], 503, "servico_indisponivel");
    assert.deepEqual(statuses.map((a) => a.status), [503, 503, 200]);
  });

  it("holds a call without an answer when asked to hang", async () => {
    const token = await signIn();
    gateway.faults.add({ method: "GET", path: "/v1/credits", hang: true });
    const held = once(gateway.faults.events, "held");
    const abort = new AbortController();
    const call = fetch(`${gateway.baseUrl}/credits`, { headers: { Authorization: `Bearer ${token}` }, signal: abort.signal });
    assert.deepEqual(await held, [{ method: "GET", path: "/v1/credits" }]);
    abort.abort();
    await assert.rejects(call, { name: "AbortError" });
    assert.equal((await request("/v1/credits", { token })).status, 200);
  });

  it("holds a call for stallMs and then answers it as usual", async () => {
    const token = await signIn();
    gateway.faults.add({ method: "GET", path: "/v1/credits", stallMs: 300 });
    const asked = performance.now();
    const stalled = await request("/v1/credits", { token });
    const waited = performance.now() - asked;
    assert.equal(stalled.status, 200);
    assert.ok(waited >= 290, `respondeu em ${waited.toFixed(0)} ms`);
    assert.equal((await request("/v1/credits", { token })).status, 200);
  });
});
