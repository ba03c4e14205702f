import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { backends, client, gatewayOn, openDatabase } from "./support/gateway.ts";
import { spawnGateway } from "./support/process.ts";
import { fakeSpeechGrant, SPEECH_KEY, type FakeServer } from "./support/providers.ts";

// Time passes for a session by moving its last reading back in the
// database: the same thing the gateway sees when a page streams for that long.
async function elapse(databaseUrl: string, sessionId: string, seconds: number) {
  const db = openDatabase(databaseUrl);
  try {
    await db.run("UPDATE stt_sessions SET metered_until = metered_until - $1 WHERE id = $2", [seconds * 1000, sessionId]);
  } finally {
    await db.close();
  }
}

async function sessionRow(databaseUrl: string, sessionId: string) {
  const db = openDatabase(databaseUrl);
  try {
    const [session] = await db.query<{ credit_ms: number; credits_charged: number; consumed_ms: number }>("SELECT * FROM stt_sessions WHERE id = $1", [sessionId]);
    const [debits] = await db.query<{ n: number; total: number }>(
      "SELECT COUNT(*) AS n, SUM(amount) AS total FROM ledger WHERE kind = 'speech' AND reference = $1",
      [sessionId],
    );
    return { ...session!, debits: Number(debits!.n), debited: -Number(debits!.total ?? 0) };
  } finally {
    await db.close();
  }
}

let grant: FakeServer;
before(async () => {
  grant = await fakeSpeechGrant();
});
after(() => grant.close());

const speechEnv = () => ({ VELORO_STT_API_URL: grant.url, VELORO_STT_API_KEY: SPEECH_KEY });

for (const backend of backends()) {
  describe(`speech sessions on ${backend.name}`, () => {
    it("hands out the provider's short-lived token, never the operator's key, and opens a metered session", async () => {
      const g = await gatewayOn(await backend.databaseUrl(), speechEnv());
      try {
        const token = await g.signIn();
        const { status, json, text } = await g.request("/v1/stt/token", { method: "POST", body: {}, token });
        assert.equal(status, 200);
        assert.match(json.token, /^grant-\d+$/);
        assert.equal(json.sttToken, json.token);
        const ttl = Date.parse(json.expiresAt) - Date.now();
        assert.ok(ttl > 25_000 && ttl <= 30_000, `expiresAt ${json.expiresAt}`);
        assert.equal(json.heartbeatSec, 15);
        assert.match(json.sessionId, /^[0-9a-f-]{36}$/);
        assert.ok(!text.includes(SPEECH_KEY));
        assert.equal(grant.requests.at(-1)!.headers.authorization, `Token ${SPEECH_KEY}`);
      } finally {
        await g.gateway.close();
      }
    });

    it("answers 503 when the provider refuses the operator's key, and leaves the balance alone", async () => {
      const g = await gatewayOn(await backend.databaseUrl(), { VELORO_STT_API_URL: grant.url, VELORO_STT_API_KEY: "outra-chave" });
      try {
        const token = await g.signIn();
        const answer = await g.request("/v1/stt/token", { method: "POST", body: {}, token });
        assert.equal(answer.status, 503);
        assert.equal(answer.json.codigo, "servico_indisponivel");
        assert.equal((await g.request("/v1/credits", { token })).json.saldoAtual, 20);
      } finally {
        await g.gateway.close();
      }
    });

    it("meters the trial, then a credit per started minute, and cuts with the reason once neither can pay", async () => {
      const databaseUrl = await backend.databaseUrl();
      const g = await gatewayOn(databaseUrl, { ...speechEnv(), VELORO_GATEWAY_TRIAL_SECONDS: "60" });
      try {
        const token = await g.signIn();
        const { sessionId } = (await g.request("/v1/stt/token", { method: "POST", body: {}, token })).json;
        const beat = () => g.request(`/v1/stt/sessions/${sessionId}/heartbeat`, { method: "POST", body: {}, token });
        // Away from the minutes' edges, so the real time between requests does not move a charge.
        const steps: [number, number, number][] = [
          // seconds elapsed, trial left, balance
          [30, 30, 20],
          [80, 0, 19],
          [40, 0, 18],
          [20, 0, 18],
        ];
        for (const [seconds, trialLeft, saldo] of steps) {
          await elapse(databaseUrl, sessionId, seconds);
          const { json } = await beat();
          assert.equal(json.status, "ok");
          assert.ok(json.trialSttSegundosRestantes <= trialLeft && json.trialSttSegundosRestantes >= trialLeft - 5, `after ${seconds} s`);
          assert.equal(json.saldoAtual, saldo, `after ${seconds} s`);
        }
        assert.deepEqual((await g.request("/v1/credits", { token })).json.trialStt, { estado: "esgotado", segundosRestantes: 0, segundosTotais: 60 });
        await elapse(databaseUrl, sessionId, 30 * 60);
        const cut = await beat();
        assert.equal(cut.status, 402);
        assert.equal(cut.json.motivo, "trial_esgotado");
        assert.equal(cut.json.saldoAtual, 0);
        assert.equal((await beat()).status, 410);
        assert.equal((await g.request("/v1/stt/token", { method: "POST", body: {}, token })).status, 402);
        const row = await sessionRow(databaseUrl, sessionId);
        assert.equal(row.debits, 20);
      } finally {
        await g.gateway.close();
      }
    });

    it("ends a session once, with what it consumed", async () => {
      const databaseUrl = await backend.databaseUrl();
      const g = await gatewayOn(databaseUrl, speechEnv());
      try {
        const token = await g.signIn();
        const { sessionId } = (await g.request("/v1/stt/token", { method: "POST", body: {}, token })).json;
        await elapse(databaseUrl, sessionId, 42);
        const end = await g.request(`/v1/stt/sessions/${sessionId}/end`, { method: "POST", body: {}, token });
        assert.deepEqual(end.json, { status: "encerrada", secondsConsumed: 42 });
        assert.equal((await g.request(`/v1/stt/sessions/${sessionId}/end`, { method: "POST", body: {}, token })).status, 410);
        const other = await g.signIn();
        assert.equal((await g.request(`/v1/stt/sessions/${sessionId}/heartbeat`, { method: "POST", body: {}, token: other })).status, 404);
      } finally {
        await g.gateway.close();
      }
    });

    it("killed with SIGKILL in the middle of a round and started again, neither loses a paid minute nor charges one twice", async () => {
      const databaseUrl = await backend.databaseUrl();
      const env = { ...speechEnv(), VELORO_GATEWAY_DATABASE_URL: databaseUrl, VELORO_SESSION_CREDENTIAL: "credencial-de-teste", VELORO_GATEWAY_TRIAL_SECONDS: "0" };
      const first = await spawnGateway(env);
      const c1 = client(first.url);
      const token = await c1.signIn("device-kill");
      const { sessionId } = (await c1.request("/v1/stt/token", { method: "POST", body: {}, token })).json;
      await elapse(databaseUrl, sessionId, 150);
      assert.equal((await c1.request(`/v1/stt/sessions/${sessionId}/heartbeat`, { method: "POST", body: {}, token })).json.saldoAtual, 17);
      // A burst of heartbeats is in flight when the process dies.
      await elapse(databaseUrl, sessionId, 70);
      const inFlight = Array.from({ length: 8 }, () =>
        c1.request(`/v1/stt/sessions/${sessionId}/heartbeat`, { method: "POST", body: {}, token }).catch(() => null),
      );
      first.child.kill("SIGKILL");
      assert.equal((await first.exited).signal, "SIGKILL");
      await Promise.all(inFlight);

      const second = await spawnGateway(env);
      try {
        const c2 = client(second.url);
        await elapse(databaseUrl, sessionId, 100);
        const beat = await c2.request(`/v1/stt/sessions/${sessionId}/heartbeat`, { method: "POST", body: {}, token });
        assert.equal(beat.json.status, "ok", beat.text);
        const row = await sessionRow(databaseUrl, sessionId);
        // 320 s and the little real time in between: six started minutes, each debited once.
        assert.ok(row.credit_ms >= 320_000 && row.credit_ms < 360_000, `credit_ms ${row.credit_ms}`);
        assert.equal(row.credits_charged, 6);
        assert.equal(row.debits, 6);
        assert.equal(row.debited, 6);
        assert.equal(beat.json.saldoAtual, 14);
        assert.equal((await c2.request("/v1/credits", { token })).json.saldoAtual, 14);
      } finally {
        second.child.kill("SIGTERM");
        assert.equal((await second.exited).code, 0);
      }
    });
  });
}
