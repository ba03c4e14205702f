import assert from "node:assert/strict";
import { once } from "node:events";
import { request as httpRequest } from "node:http";
import { after, before, describe, it } from "node:test";
import { backends, gatewayOn, openDatabase } from "./support/gateway.ts";
import { fakeChat, LLM_KEY, type ChatPlan } from "./support/providers.ts";

let plan: ChatPlan = { words: [] };
let model: Awaited<ReturnType<typeof fakeChat>>;
before(async () => {
  model = await fakeChat(() => plan);
});
after(() => model.close());

const ask = { stream: true, contexto: "resposta_ao_vivo", messages: [{ role: "user", content: "Qual o prazo?" }] };

const dataLines = (text: string) =>
  text
    .split("\n")
    .filter((line) => line.startsWith("data: "))
    .map((line) => line.slice(6));

for (const backend of backends()) {
  describe(`the language model behind the gateway on ${backend.name}`, () => {
    let g: Awaited<ReturnType<typeof gatewayOn>>;
    let databaseUrl: string;
    before(async () => {
      databaseUrl = await backend.databaseUrl();
      g = await gatewayOn(databaseUrl, { VELORO_LLM_BASE_URL: `${model.url}/v1`, VELORO_LLM_API_KEY: LLM_KEY, VELORO_LLM_MODEL: "modelo-teste" }, (config) => {
        config.limits.firstTokenTimeoutMs = 300;
        config.limits.interTokenTimeoutMs = 300;
      });
    });
    after(() => g.gateway.close());

    it("relays the model's streamed deltas as the contract's data lines, a finishing chunk and [DONE]", async () => {
      plan = { words: ["O prazo ", "é ", "sexta."] };
      const answer = await g.request("/v1/chat/completions", { method: "POST", body: ask, token: await g.signIn() });
      assert.equal(answer.status, 200);
      assert.match(answer.headers.get("content-type") ?? "", /text\/event-stream/);
      const lines = dataLines(answer.text);
      assert.equal(lines.at(-1), "[DONE]");
      const chunks = lines.slice(0, -1).map((l) => JSON.parse(l));
      assert.equal(chunks.map((c) => c.delta.content ?? "").join(""), "O prazo é sexta.");
      assert.deepEqual(chunks.at(-1), { delta: {}, finishReason: "stop" });
      assert.equal(model.state.bodies.at(-1).model, "modelo-teste");
      assert.equal(model.state.bodies.at(-1).stream, true);
    });

    const failures: [string, ChatPlan, number, string][] = [
      ["its rate limit", { status: 429, headers: { "retry-after": "7" } }, 429, "rate_limit_excedido"],
      ["a 5xx", { status: 502 }, 503, "servico_indisponivel"],
      ["a refusal of our key", { status: 401 }, 503, "servico_indisponivel"],
      ["no first token in time", { hold: true }, 503, "servico_indisponivel"],
    ];
    for (const [name, failure, status, codigo] of failures) {
      it(`maps ${name} to ${status}`, async () => {
        plan = failure;
        const answer = await g.request("/v1/chat/completions", { method: "POST", body: ask, token: await g.signIn() });
        assert.equal(answer.status, status, answer.text);
        assert.equal(answer.json.codigo, codigo);
        if (status === 429) assert.equal(answer.headers.get("retry-after"), "7");
      });
    }

    it("cuts the page's stream without [DONE] when the model stalls between tokens", async () => {
      plan = { words: ["um ", "dois"], everyMs: 1000 };
      const answer = await g.request("/v1/chat/completions", { method: "POST", body: ask, token: await g.signIn() }).catch((error: Error) => error);
      if (!(answer instanceof Error)) assert.ok(!answer.text.includes("[DONE]"));
    });

    it("stops the upstream request when the page goes away", async () => {
      plan = { words: Array.from({ length: 50 }, (_, i) => `p${i} `), everyMs: 100 };
      const cancelled = model.state.cancelled;
      const token = await g.signIn();
      const url = new URL("/v1/chat/completions", g.gateway.url);
      const req = httpRequest(url, { method: "POST", headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" } });
      req.end(JSON.stringify(ask));
      const [res] = await once(req, "response");
      await once(res, "data");
      req.destroy();
      const started = Date.now();
      while (model.state.cancelled === cancelled) {
        assert.ok(Date.now() - started < 5000, "upstream still streaming 5 s after the page left");
        await new Promise((resolve) => setImmediate(resolve));
      }
    });

    it("debits a paid action only once the model answered, once per request, with the prompt of its action and level", async () => {
      const token = await g.signIn();
      plan = { status: 503 };
      const failed = await g.request("/v1/assistants/reuniao/acoes/resumir", { method: "POST", body: { input: "falamos do prazo", nivel: "avancado" }, token });
      assert.equal(failed.status, 503);
      assert.equal((await g.request("/v1/credits", { token })).json.saldoAtual, 20);
      plan = { words: ["Resumo: ", "prazo na sexta."] };
      const headers = { "Idempotency-Key": "resumo-1" };
      const first = await g.request("/v1/assistants/reuniao/acoes/resumir", { method: "POST", body: { input: "falamos do prazo", nivel: "avancado" }, token, headers });
      assert.deepEqual(first.json, { conteudo: "Resumo: prazo na sexta.", uso: { creditosDebitados: 2, saldoAtual: 18 } });
      const system = model.state.bodies.at(-1).messages[0];
      assert.equal(system.role, "system");
      assert.match(system.content, /Resuma a reunião/);
      assert.match(system.content, /300 palavras/);
      const again = await g.request("/v1/assistants/reuniao/acoes/resumir", { method: "POST", body: { input: "falamos do prazo", nivel: "avancado" }, token, headers });
      assert.equal(again.json.uso.creditosDebitados, 0);
      assert.equal((await g.request("/v1/credits", { token })).json.saldoAtual, 18);
      const db = openDatabase(databaseUrl);
      try {
        const rows = await db.query<{ reference: string }>("SELECT reference FROM ledger WHERE kind = 'paid_action'");
        assert.ok(rows.some((r) => /^reuniao\/resumir\/avancado@\d{4}-\d{2}-\d{2}\.\d+$/.test(r.reference)));
      } finally {
        await db.close();
      }
    });

    it("answers 402 with the shortfall before asking the model when the balance cannot pay", async () => {
      const token = await g.signIn();
      plan = { words: ["ok"] };
      for (let i = 0; i < 4; i++) await g.request("/v1/assistants/reuniao/acoes/email-followup", { method: "POST", body: { input: "x", nivel: "maximo" }, token });
      const asked = model.state.bodies.length;
      const refused = await g.request("/v1/assistants/reuniao/acoes/email-followup", { method: "POST", body: { input: "x", nivel: "maximo" }, token });
      assert.equal(refused.status, 402);
      assert.equal(refused.json.codigo, "saldo_insuficiente");
      assert.equal(refused.json.creditosNecessarios, 5);
      assert.equal(refused.json.saldoAtual, 0);
      assert.equal(model.state.bodies.length, asked);
    });
  });
}
