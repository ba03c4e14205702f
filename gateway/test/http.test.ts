import assert from "node:assert/strict";
import { connect } from "node:net";
import { once } from "node:events";
import { after, before, describe, it } from "node:test";
import { ConfigError, loadConfig } from "../src/index.ts";
import { backends, CREDENTIAL, gatewayOn, openDatabase, type Answer } from "./support/gateway.ts";

function assertErrorShape(answer: Answer, status: number, codigo: string) {
  assert.equal(answer.status, status, answer.text);
  assert.equal(answer.json.codigo, codigo);
  assert.equal(typeof answer.json.mensagem, "string");
  assert.match(answer.json.correlationId, /^[0-9a-f-]{36}$/);
}

describe("configuration", () => {
  const cases: [string, NodeJS.ProcessEnv, string][] = [
    ["a listen address without a port", { VELORO_GATEWAY_LISTEN: "127.0.0.1" }, "VELORO_GATEWAY_LISTEN"],
    ["a port out of range", { VELORO_GATEWAY_LISTEN: "127.0.0.1:70000" }, "VELORO_GATEWAY_LISTEN"],
    ["a database of another kind", { VELORO_GATEWAY_DATABASE_URL: "mysql://x" }, "VELORO_GATEWAY_DATABASE_URL"],
    ["a public address that is no address", { VELORO_GATEWAY_PUBLIC_URL: "veloro" }, "VELORO_GATEWAY_PUBLIC_URL"],
    ["a trial that is not whole seconds", { VELORO_GATEWAY_TRIAL_SECONDS: "15m" }, "VELORO_GATEWAY_TRIAL_SECONDS"],
    ["a heartbeat of no seconds", { VELORO_GATEWAY_HEARTBEAT_SECONDS: "0" }, "VELORO_GATEWAY_HEARTBEAT_SECONDS"],
    ["initial credits below zero", { VELORO_GATEWAY_INITIAL_CREDITS: "-1" }, "VELORO_GATEWAY_INITIAL_CREDITS"],
    ["a payment provider without its webhook secret", { VELORO_PAYMENT_API_URL: "http://127.0.0.1:1", VELORO_PAYMENT_SECRET_KEY: "sk" }, "VELORO_PAYMENT_WEBHOOK_SECRET"],
    ["a speech provider whose address is no address", { VELORO_STT_API_URL: "deepgram", VELORO_STT_API_KEY: "k" }, "VELORO_STT_API_URL"],
  ];
  for (const [name, env, variable] of cases) {
    it(`stops on ${name}, naming ${variable} in one line`, () => {
      assert.throws(
        () => loadConfig({ VELORO_SESSION_CREDENTIAL: CREDENTIAL, ...env }),
        (error: unknown) => error instanceof ConfigError && error.variable === variable && !error.message.includes("\n"),
      );
    });
  }

  it("defaults to 127.0.0.1:8787, a SQLite file under the user's data directory and no providers", () => {
    const config = loadConfig({ HOME: "/home/alguem", VELORO_SESSION_CREDENTIAL: CREDENTIAL });
    assert.equal(config.publicUrl, "http://127.0.0.1:8787");
    assert.deepEqual(config.database, { kind: "sqlite", path: "/home/alguem/.local/share/veloro-gateway/gateway.sqlite" });
    assert.deepEqual(
      [config.trialSeconds, config.initialCredits, config.accessTokenTtlSec, config.heartbeatSec, config.maxActiveGroups],
      [900, 20, 3600, 15, 3],
    );
    assert.equal(config.speech ?? config.llm ?? config.payment, undefined);
  });
});

for (const backend of backends()) {
  describe(`the HTTP contract on ${backend.name}`, () => {
    let g: Awaited<ReturnType<typeof gatewayOn>>;
    let databaseUrl: string;
    before(async () => {
      databaseUrl = await backend.databaseUrl();
      g = await gatewayOn(databaseUrl, {}, (config) => {
        config.limits.headersTimeoutMs = 500;
        config.limits.requestTimeoutMs = 1000;
        config.limits.rateBurst = 30;
        config.limits.ratePerSecond = 1;
      });
    });
    after(() => g.gateway.close());

    it("issues a token with an ISO expiry, opens the account with 20 credits and the trial, and keeps only the token's hash", async () => {
      const { json, status } = await g.request("/v1/auth/token", { method: "POST", body: { credencialSessao: CREDENTIAL, deviceId: "d-hash" } });
      assert.equal(status, 200);
      assert.ok(!Number.isNaN(Date.parse(json.expiraEm)));
      const credits = await g.request("/v1/credits", { token: json.accessToken });
      assert.deepEqual(credits.json, { saldoAtual: 20, trialStt: { estado: "disponivel", segundosRestantes: 900, segundosTotais: 900 } });
      // Signing in again opens no second account and grants nothing more.
      const again = await g.signIn("d-hash");
      assert.equal((await g.request("/v1/credits", { token: again })).json.saldoAtual, 20);
      const db = openDatabase(databaseUrl);
      try {
        const tokens = await db.query<{ token_hash: string }>("SELECT token_hash FROM access_tokens");
        assert.ok(tokens.length >= 2);
        assert.ok(tokens.every((t) => /^[0-9a-f]{64}$/.test(t.token_hash) && t.token_hash !== json.accessToken));
      } finally {
        await db.close();
      }
    });

    it("answers 401 for a wrong credential and for missing or unknown bearers", async () => {
      assertErrorShape(await g.request("/v1/auth/token", { method: "POST", body: { credencialSessao: "outra", deviceId: "d" } }), 401, "nao_autenticado");
      assertErrorShape(await g.request("/v1/credits"), 401, "nao_autenticado");
      assertErrorShape(await g.request("/v1/credits", { token: "vgw_desconhecido" }), 401, "nao_autenticado");
    });

    describe("bad input", () => {
      let token = "";
      before(async () => {
        token = await g.signIn();
      });
      const cases: [string, string, unknown, number, string][] = [
        ["a body that is not JSON", "/v1/auth/token", "{credencial", 400, "requisicao_invalida"],
        ["a JSON body that is not an object", "/v1/auth/token", "[1,2]", 400, "requisicao_invalida"],
        ["a token request without deviceId", "/v1/auth/token", { credencialSessao: "x" }, 400, "requisicao_invalida"],
        ["a blank device id", "/v1/auth/token", { credencialSessao: CREDENTIAL, deviceId: "   " }, 400, "requisicao_invalida"],
        ["a device id of 201 characters", "/v1/auth/token", { credencialSessao: CREDENTIAL, deviceId: "d".repeat(201) }, 400, "requisicao_invalida"],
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
        ["a group name of 81 characters", "/v1/groups", { nome: "n".repeat(81) }, 400, "requisicao_invalida"],
        ["an allocation of half a credit", "/v1/groups/g-x/allocate", { creditos: 0.5 }, 400, "requisicao_invalida"],
        ["an unknown route", "/v1/nada", {}, 404, "rota_desconhecida"],
        ["a test hook of the old local gateway", "/_local/faults", {}, 404, "rota_desconhecida"],
        ["a known route with another method", "/v1/credits", {}, 405, "metodo_nao_permitido"],
        ["a small route's body over 16 KB", "/v1/groups", JSON.stringify({ nome: "x".repeat(17 * 1024) }), 413, "requisicao_grande_demais"],
        ["a body over 1 MB", "/v1/chat/completions", "x".repeat(1024 * 1024 + 1), 413, "requisicao_grande_demais"],
      ];
      for (const [name, path, body, status, codigo] of cases) {
        it(`answers ${name} with ${status} in the error shape`, async () => {
          assertErrorShape(await g.request(path, { method: "POST", body, token }), status, codigo);
        });
      }
      it("keeps serving after all of them", async () => {
        assert.equal((await g.request("/healthz")).status, 200);
        assert.equal((await g.request("/v1/credits", { token })).status, 200);
      });
    });

    describe("CORS", () => {
      for (const origin of ["veloro://app", "http://localhost:1420"]) {
        it(`lets the app's pages at ${origin} call with a bearer token`, async () => {
          const preflight = await g.request("/v1/credits", {
            method: "OPTIONS",
            headers: { Origin: origin, "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "authorization" },
          });
          assert.equal(preflight.status, 204);
          assert.equal(preflight.headers.get("access-control-allow-origin"), origin);
          assert.match(preflight.headers.get("access-control-allow-headers") ?? "", /Authorization/);
          assert.match(preflight.headers.get("access-control-expose-headers") ?? "", /Retry-After/);
        });
      }
      it("grants nothing to another origin", async () => {
        const answer = await g.request("/v1/credits", { method: "OPTIONS", headers: { Origin: "https://exemplo.com" } });
        assert.equal(answer.headers.get("access-control-allow-origin"), null);
      });
    });

    it("answers a device past its burst 429 with Retry-After, and other devices still get through", async () => {
      const token = await g.signIn();
      let limited: Answer | undefined;
      for (let i = 0; i < 40 && !limited; i++) {
        const answer = await g.request("/v1/credits", { token });
        if (answer.status === 429) limited = answer;
      }
      assert.ok(limited, "no 429 within 40 requests of a burst of 30");
      assertErrorShape(limited, 429, "rate_limit_excedido");
      const wait = Number(limited.headers.get("retry-after"));
      assert.ok(wait >= 1 && wait === limited.json.retryAfterSegundos);
      assert.equal((await g.request("/v1/credits", { token: await g.signIn() })).status, 200);
    });

    it("lets go of a client that sends its headers too slowly or never finishes its body, and stays up", async () => {
      const port = new URL(g.gateway.url).port;
      const slow = async (first: string) => {
        const socket = connect(Number(port), "127.0.0.1");
        await once(socket, "connect");
        socket.write(first);
        let received = "";
        socket.on("data", (chunk) => (received += chunk.toString()));
        await once(socket, "close");
        return received;
      };
      const [headers, body] = await Promise.all([
        slow("GET /v1/credits HTTP/1.1\r\nHost: x\r\n"),
        slow("POST /v1/groups HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"nome\""),
      ]);
      assert.match(headers, /^(HTTP\/1\.1 408|)/);
      assert.doesNotMatch(body, /HTTP\/1\.1 20\d/);
      assert.equal((await g.request("/healthz")).status, 200);
    });

    it("reports alive, ready and its figures in the Prometheus format", async () => {
      assert.equal((await g.request("/healthz")).status, 200);
      assert.deepEqual((await g.request("/readyz")).json, { status: "pronto" });
      const metrics = await g.request("/metrics");
      assert.match(metrics.headers.get("content-type") ?? "", /text\/plain/);
      assert.match(metrics.text, /veloro_http_requests_total\{route="GET \/v1\/credits",status="200"\} \d+/);
      assert.match(metrics.text, /veloro_http_request_duration_seconds_bucket\{le="0.005",route="GET \/healthz"\}/);
      assert.match(metrics.text, /veloro_ledger_total_credits\{kind="trial_grant"\} \d+/);
      assert.match(metrics.text, /veloro_open_speech_sessions 0/);
      assert.doesNotMatch(metrics.text, /vgw_/);
    });

    it("answers 503 in the error shape where a provider is not configured, never a fake answer", async () => {
      const token = await g.signIn();
      for (const [path, body] of [
        ["/v1/stt/token", {}],
        ["/v1/checkout", { sku: "creditos-2990" }],
        ["/v1/chat/completions", { stream: true, messages: [{ role: "user", content: "oi" }] }],
        ["/v1/assistants/reuniao/acoes/resumir", { input: "x", nivel: "economico" }],
      ] as const) {
        assertErrorShape(await g.request(path, { method: "POST", body, token }), 503, "servico_indisponivel");
      }
      assert.equal((await g.request("/v1/credits", { token })).json.saldoAtual, 20);
    });

    it("serves the assistants' catalogue from its file", async () => {
      const { json } = await g.request("/v1/assistants", { token: await g.signIn() });
      assert.deepEqual(json.niveis.map((n: { id: string }) => n.id), ["economico", "avancado", "maximo"]);
      assert.ok(json.assistants.some((a: { id: string }) => a.id === "reuniao"));
    });
  });
}
